// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Addresses written so that harvesters miss them, made plain again:
// full-width forms ("ｌｉｓｉ＠１６３．ｃｏｍ", Unicode compatibility
// folding of U+FF01..U+FF5E and the ideographic space), the bracketed
// words "(at)", "[at]", "{at}", "(dot)", "[dot]", "{dot}" in any case with
// the spaces around them, HTML character references ("&#64;", "&commat;",
// "&lt;") and Perl's POD escapes ("E<lt>", "E<gt>"). A bare word ("meet at
// home") is never taken for a sign.
#include <string>
#include <string_view>

namespace verdalix::text {

// Whether revealing could change which addresses the UTF-8 text holds.
bool mayHideAddresses(std::string_view utf8);

std::string revealAddresses(std::string_view utf8);

}  // namespace verdalix::text
