// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finding the bytes with which an address or a sign that hides one can
// begin ("@", "%", "&", "(", "[", "{", 0xEF, the lead byte of UTF-8's
// full-width forms, and "=", which begins quoted-printable escapes and soft
// line breaks), sixteen bytes at a time: the search most of a text is
// passed over with.
#include <cstddef>
#include <string_view>

namespace verdalix::text {

// The position of the first such byte at or after `from`, or s.size().
std::size_t nextSignByte(std::string_view s, std::size_t from);

// The position of the first byte in s[from, until) that follows a line
// feed and is "F", "C" or "c", the first letters of the lines that begin
// and end a mail's body ("From ", "Content-Transfer-Encoding:"), or
// `until`. from > 0.
std::size_t nextMailLineStart(std::string_view s, std::size_t from, std::size_t until);

// The position of the first "dot" in any letter case at or after `from`,
// or s.size(): where an address written out in words may be.
std::size_t nextDotWord(std::string_view s, std::size_t from);

}  // namespace verdalix::text
