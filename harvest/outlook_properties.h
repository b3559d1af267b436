// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What Outlook's properties hold, known to the readers of its items (.msg)
// and of its stores (PST, OST) alike.
#include <algorithm>
#include <array>
#include <cstdint>

namespace verdalix::harvest {

// Whether a property (by its tag) holds no mailbox though its text may
// look like one: identifiers of messages (Message-ID, In-Reply-To,
// References) and of their bodies and attachments (Content-ID), and the
// search keys, upper-case copies of addresses given in their own spelling
// elsewhere.
inline bool holdsNoMailbox(std::uint32_t tag)
{
    static constexpr std::array<std::uint32_t, 10> kTags = {0x1035, 0x1042, 0x1039, 0x1015, 0x3712,
                                                            0x003B, 0x0051, 0x0052, 0x0C1D, 0x300B};
    return std::find(kTags.begin(), kTags.end(), tag) != kTags.end();
}

}  // namespace verdalix::harvest
