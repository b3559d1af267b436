// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The RTF body of an Outlook item, stored compressed (LZFu) or as it is
// (MELA), as the RTF it holds. Throws Skip when the bytes are damaged.
// The output is never longer than the size the header gives, nor than
// `most`.
#include <cstddef>
#include <string>
#include <string_view>

namespace verdalix::harvest {

std::string uncompressedRtf(std::string_view stored, std::size_t most);

}  // namespace verdalix::harvest
