// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Addresses written so that harvesters miss them, made plain again:
// full-width forms ("ｌｉｓｉ＠１６３．ｃｏｍ", Unicode compatibility
// folding of U+FF01..U+FF5E and the ideographic space), the bracketed
// words "(at)", "[at]", "{at}", "(dot)", "[dot]", "{dot}" in any case with
// the spaces around them, HTML character references ("&#64;", "&commat;",
// "&lt;") and Perl's POD escapes ("E<lt>", "E<gt>"), and the words written
// out ("thomas at apestaart dot org", "jdhedden AT cpan DOT org", "paula
// -at- paulacska -dot- com") where the whole stands apart from other words
// (in brackets, or between punctuation and the line's ends) and its domain
// ends in a known public suffix. A bare word ("meet at home") is never taken
// for a sign.
#include <string>
#include <string_view>

namespace verdalix::text {

// What a UTF-8 text may hold: an "@" (or its percent escape), and a sign
// that hides an address, so that revealing could change what it holds.
struct AddressSigns {
    bool at = false;
    bool hidden = false;
};
AddressSigns addressSignsOf(std::string_view utf8);

// Whether the byte at s[i] begins an "@", its percent escape, or a sign
// that hides an address (the byte being one nextSignByte finds).
bool isAddressSignAt(std::string_view utf8, std::size_t i);

std::string revealAddresses(std::string_view utf8);

// Where the next written-out dot ("dot", "DOT" between blanks, hyphens or
// underscores) at or after `from` begins, or s.size(): what a text without
// an address sign is searched for.
std::size_t nextWrittenDot(std::string_view s, std::size_t from);

}  // namespace verdalix::text
