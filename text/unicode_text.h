// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// UTF-8 read one character at a time, with what address syntax needs to
// know of a character: whether it can stand in a word (a letter, a mark or
// a digit of any script), and whether it belongs to a script written
// without spaces between words (Han, kana, Hangul). Bytes that are no
// UTF-8 are characters of their own that stand in no word.
#include <cstddef>
#include <string>
#include <string_view>

namespace verdalix::text {

struct Utf8Char {
    char32_t code;  // kNoCharacter for a byte that is no UTF-8
    std::size_t length;  // bytes, at least 1
};

inline constexpr char32_t kNoCharacter = 0xFFFFFFFF;

// The character starting at s[i] (i < s.size()).
Utf8Char utf8At(std::string_view s, std::size_t i);

// The character ending just before s[i] (i > 0).
Utf8Char utf8Before(std::string_view s, std::size_t i);

// A letter, a mark or a decimal digit, ASCII excluded.
bool isWordCharacter(char32_t c);

// A letter or a mark, ASCII excluded.
bool isLetterOrMark(char32_t c);

// Han, kana or Hangul: scripts whose words touch ASCII words without a
// space, so the change between them and an ASCII letter is a boundary.
bool isSpacelessScript(char32_t c);

// Every byte of s belongs to a UTF-8 character, none of private use (which
// stands for a byte no code page knows).
bool isWholeText(std::string_view s);

// The UTF-8 bytes of c.
void appendUtf8(std::string& out, char32_t c);

// s with its letters lowered (every script), or s itself when it is no
// UTF-8.
std::string lowerCaseUtf8(std::string_view s);

}  // namespace verdalix::text
