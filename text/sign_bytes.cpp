// SPDX-License-Identifier: GPL-3.0-or-later
#include "sign_bytes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace verdalix::text {

namespace {

// Three forward searches share one scheme: with SSE2, whole blocks of sixteen positions are tested
// at once, and a plain loop then finishes the rest, or does all the work without SSE2. Both halves
// of a search must accept exactly the same bytes, or a hit would depend on where it falls in a
// block. A search that finds nothing returns its end position.
bool isSignByte(unsigned char c)
{
    return c == '@' || c == '%' || c == '&' || c == '(' || c == '[' || c == '{' || c == 0xEF || c == '=';
}

}  // namespace

std::size_t nextSignByte(std::string_view s, std::size_t from)
{
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i at = _mm_set1_epi8('@');
    const __m128i percent = _mm_set1_epi8('%');
    const __m128i ampersand = _mm_set1_epi8('&');
    const __m128i parenthesis = _mm_set1_epi8('(');
    const __m128i brace = _mm_set1_epi8('{');  // and "[", which is "{" but for bit 0x20
    const __m128i bit5 = _mm_set1_epi8(0x20);
    const __m128i fullWidthLead = _mm_set1_epi8(static_cast<char>(0xEF));
    const __m128i equals = _mm_set1_epi8('=');
    // Goes on only while a full block is left, so the load never reads past the end of s.
    for (; i + 16 <= s.size(); i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
        __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, at), _mm_cmpeq_epi8(v, percent));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, ampersand));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, parenthesis));
        // Setting bit 0x20 turns "[" (0x5B) into "{" (0x7B), and no other byte becomes 0x7B, so
        // one comparison finds both.
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_or_si128(v, bit5), brace));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, fullWidthLead));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, equals));
        // Bit n of the mask stands for byte i + n, so the lowest set bit is the first hit: with i
        // 32 and mask 0x28, bits 3 and 5 are set and 35 is returned.
        if (const int mask = _mm_movemask_epi8(hit))
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; i < s.size(); ++i)
        if (isSignByte(static_cast<unsigned char>(s[i])))
            return i;
    return s.size();
}

std::size_t nextMailLineStart(std::string_view s, std::size_t from, std::size_t until)
{
    std::size_t i = from;
    const auto isFirst = [](char c) { return c == 'F' || c == 'C' || c == 'c'; };
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i f = _mm_set1_epi8('F');
    const __m128i c = _mm_set1_epi8('c');  // and "C", which is "c" but for bit 0x20
    const __m128i bit5 = _mm_set1_epi8(0x20);
    for (; i + 16 <= until; i += 16) {
        // Loaded one byte earlier, so each lane holds the byte before the one in the same lane of
        // v. This is why from must not be 0; until must not exceed s.size().
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i - 1));
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
        // "F" is compared without folding, so a lower-case "f" is no hit, just as in isFirst.
        const __m128i first = _mm_or_si128(_mm_cmpeq_epi8(v, f), _mm_cmpeq_epi8(_mm_or_si128(v, bit5), c));
        if (const int mask = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(before, lineFeed), first)))
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    for (; i < until; ++i)
        if (s[i - 1] == '\n' && isFirst(s[i]))
            return i;
    return until;
}

std::size_t nextDotWord(std::string_view s, std::size_t from)
{
    std::size_t i = from;
    const auto isDotAt = [&s](std::size_t p) {
        return (s[p] | 0x20) == 'd' && (s[p + 1] | 0x20) == 'o' && (s[p + 2] | 0x20) == 't';
    };
#if defined(__SSE2__)
    const __m128i bit5 = _mm_set1_epi8(0x20);
    const __m128i d = _mm_set1_epi8('d');
    const __m128i o = _mm_set1_epi8('o');
    const __m128i t = _mm_set1_epi8('t');
    // The third load reaches two bytes further than the first, hence 18. The step stays 16, so a
    // "dot" starting in the last lane is still found from the bytes after the block.
    for (; i + 18 <= s.size(); i += 16) {
        const auto at = [&](std::size_t k) {
            return _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i + k)), bit5);
        };
        const __m128i hit =
            _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(at(0), d), _mm_cmpeq_epi8(at(1), o)), _mm_cmpeq_epi8(at(2), t));
        if (const int mask = _mm_movemask_epi8(hit))
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    // Word boundaries are not looked at: "anecdote" is a hit at its "d".
    for (; i + 3 <= s.size(); ++i)
        if (isDotAt(i))
            return i;
    return s.size();
}

}  // namespace verdalix::text
