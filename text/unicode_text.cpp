// SPDX-License-Identifier: GPL-3.0-or-later
#include "unicode_text.h"

#include <cstdlib>
#include <memory>
#include <unicase.h>
#include <unictype.h>

namespace verdalix::text {

// Decodes UTF-8 one character at a time, forwards or backwards, and sorts the resulting code
// points by Unicode category or block range. Malformed input is never an error: it yields
// kNoCharacter with length 1, so a scan that adds the length always moves on, and the classifiers
// answer false for it. The backward reader finds a lead byte and has the forward one validate it,
// so both accept the same sequences. Nothing is kept between calls.
Utf8Char utf8At(std::string_view s, std::size_t i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80)
        return {b0, 1};
    std::size_t n = 0;
    char32_t c = 0;
    // C0 and C1 could only begin overlong two-byte forms, so they are refused here; the overlong
    // test below therefore needs only lengths 3 and 4.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        c = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        c = b0 & 0x07;
    } else {
        return {kNoCharacter, 1};
    }
    // A character cut off by the end of the view is refused before the loop could read past it.
    if (i + n > s.size())
        return {kNoCharacter, 1};
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return {kNoCharacter, 1};
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        c = (c << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are no UTF-8.
    const bool overlong = (n == 3 && c < 0x800) || (n == 4 && c < 0x10000);
    if (overlong || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return {kNoCharacter, 1};
    return {c, n};
}

Utf8Char utf8Before(std::string_view s, std::size_t i)
{
    const auto last = static_cast<unsigned char>(s[i - 1]);
    if (last < 0x80)
        return {last, 1};
    // A lead byte directly before i has none of its continuation bytes, so it stands alone.
    if ((last & 0xC0) != 0x80)
        return {kNoCharacter, 1};
    // A character is at most 4 bytes: the lead byte is the first byte
    // before i that is no continuation byte.
    for (std::size_t n = 2; n <= 4 && n <= i; ++n) {
        const auto lead = static_cast<unsigned char>(s[i - n]);
        if ((lead & 0xC0) == 0x80)
            continue;
        const Utf8Char c = utf8At(s, i - n);
        // The length must reach exactly to i. In C3 A9 A9 with i = 3, the lead at n = 3 decodes to
        // 2 bytes, so the last A9 is a stray byte.
        return c.code != kNoCharacter && c.length == n ? c : Utf8Char {kNoCharacter, 1};
    }
    return {kNoCharacter, 1};
}

bool isWordCharacter(char32_t c)
{
    if (c < 0x80 || c == kNoCharacter)
        return false;
    // Private use stands for bytes no code page knows, never for a letter.
    if ((c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000)
        return false;
    return uc_is_general_category(static_cast<ucs4_t>(c), UC_LETTER) ||
        uc_is_general_category(static_cast<ucs4_t>(c), UC_MARK) ||
        uc_is_general_category(static_cast<ucs4_t>(c), UC_DECIMAL_DIGIT_NUMBER);
}

bool isLetterOrMark(char32_t c)
{
    // ASCII, private use and kNoCharacter are already refused by isWordCharacter, leaving just the
    // digits to exclude.
    return isWordCharacter(c) && !uc_is_general_category(static_cast<ucs4_t>(c), UC_DECIMAL_DIGIT_NUMBER);
}

bool isSpacelessScript(char32_t c)
{
    return (c >= 0x2E80 && c <= 0x2FDF) ||  // radicals
        (c >= 0x3040 && c <= 0x31FF) ||  // kana, bopomofo, Hangul compatibility jamo
        (c >= 0x3400 && c <= 0x4DBF) ||  // Han extension A
        (c >= 0x4E00 && c <= 0x9FFF) ||  // Han
        (c >= 0xAC00 && c <= 0xD7AF) ||  // Hangul syllables
        (c >= 0x1100 && c <= 0x11FF) ||  // Hangul jamo
        (c >= 0xF900 && c <= 0xFAFF) ||  // Han compatibility
        (c >= 0xFF66 && c <= 0xFFDC) ||  // half-width kana and Hangul
        (c >= 0x20000 && c <= 0x3FFFF);  // Han supplements
}

bool isWholeText(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        const Utf8Char c = utf8At(s, i);
        if (c.code == kNoCharacter || (c.code >= 0xE000 && c.code <= 0xF8FF))
            return false;
        i += c.length;
    }
    // Empty text gets here too and counts as whole.
    return true;
}

// Length is chosen by magnitude alone and nothing is refused, so c must be a real code point.
// U+00E9 becomes C3 A9.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string lowerCaseUtf8(std::string_view s)
{
    std::size_t length = 0;
    // Given no result buffer, u8_tolower allocates one with malloc, hence std::free as the
    // deleter. Lowering can change the byte count, so the result is built from length, not
    // s.size().
    std::unique_ptr<uint8_t, decltype(&std::free)> lowered(
        u8_tolower(reinterpret_cast<const uint8_t*>(s.data()), s.size(), nullptr, nullptr, nullptr, &length),
        &std::free);
    if (!lowered)
        return std::string(s);
    return std::string(reinterpret_cast<const char*>(lowered.get()), length);
}

}  // namespace verdalix::text
