// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Byte-string primitives. Positions count bytes from 1; nothing here looks at
// character boundaries except lower-case, which keeps a two-byte character
// of the code page whole.
#include <string>
#include <string_view>

#include "code_page.h"

namespace verdalix::text {

inline std::size_t length(std::string_view s)
{
    return s.size();
}

// The bytes from position max(p, 1) on, at most k of them.
std::string_view substring(std::string_view s, long long p, long long k);

// s without leading and trailing bytes 0..32; bytes 127 and above stay.
std::string_view trim(std::string_view s);

inline bool isTrimByte(unsigned char b)
{
    return b <= 32;
}

// A copy of s with A..Z lowered; the second byte of a two-byte character is
// never touched, so the length never changes.
std::string lowerCase(std::string_view s, CodePage cp);
void lowerCaseInPlace(std::string& s, CodePage cp);

inline bool equal(std::string_view s, std::string_view t)
{
    return s == t;
}

bool equalNoCase(std::string_view s, std::string_view t, CodePage cp);

// s begins with prefix, the letters A..Z and a..z matched either way;
// nothing is copied.
bool startsWithNoCase(std::string_view s, std::string_view prefix);

// Every byte of s is ASCII.
bool isAscii(std::string_view s);

// s between two quote characters, each one inside doubled: the quoting of
// SQL names and CSV cells ('"') and of SQL texts ('\'') alike.
std::string quoted(std::string_view s, char quote);

}  // namespace verdalix::text
