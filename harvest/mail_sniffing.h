// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string_view>

namespace verdalix::harvest {

// Whether the bytes begin as a mail message or an mbox file does.
bool looksLikeMail(std::string_view bytes);

}  // namespace verdalix::harvest
