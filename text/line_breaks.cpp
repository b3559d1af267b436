// SPDX-License-Identifier: GPL-3.0-or-later
#include "line_breaks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace verdalix::text {

std::optional<std::size_t> crLfPairsOnly(std::string_view t)
{
    std::size_t pairs = 0;
    std::size_t i = 0;
    bool afterCr = false;  // the byte before i is a CR
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; i + 16 <= t.size(); i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + i));
        const auto crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)));
        const auto lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
        // Each LF right after a CR, and each CR but the block's last right
        // before an LF.
        if (lfs != (((crs << 1) | (afterCr ? 1u : 0u)) & 0xFFFFu))
            return std::nullopt;
        afterCr = (crs >> 15) & 1u;
        pairs += static_cast<std::size_t>(__builtin_popcount(lfs));
    }
#endif
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (afterCr != (c == '\n'))
            return std::nullopt;
        pairs += c == '\n' ? 1 : 0;
        afterCr = c == '\r';
    }
    if (afterCr)
        return std::nullopt;
    return pairs;
}

}  // namespace verdalix::text
