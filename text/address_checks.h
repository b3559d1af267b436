// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Why an entry of the mail list (or a pane line) is unlikely to be a
// deliverable address; nothing when it looks like one.
#include <optional>
#include <string>
#include <string_view>

#include "code_page.h"

namespace verdalix::text {

// The first reason that applies, in this order: "longer than 254 bytes",
// "separator line", "no @", "several @", then for an entry that is not its
// address alone "trailing punctuation" (the address, then only
// punctuation), "domain without a dot" or "text around the address", and
// for one that is, "file name, not a domain" (a last label such as png,
// jpg, gif, css or js).
std::optional<std::string> suspicionOf(std::string_view entry, CodePage cp);

}  // namespace verdalix::text
