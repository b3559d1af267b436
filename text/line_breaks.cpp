// SPDX-License-Identifier: GPL-3.0-or-later
#include "line_breaks.h"

#include <cstdint>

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
    // Sixty-four bytes a turn, their CRs and LFs as two 64-bit masks.
    const auto masks = [&](const char* p, std::uint64_t& crs, std::uint64_t& lfs) {
        crs = lfs = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            crs |= std::uint64_t(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)))) << (16 * k);
            lfs |= std::uint64_t(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))) << (16 * k);
        }
    };
    for (; i + 64 <= t.size(); i += 64) {
        std::uint64_t crs, lfs;
        masks(t.data() + i, crs, lfs);
        // Each LF right after a CR, and each CR but the block's last right
        // before an LF.
        if (lfs != ((crs << 1) | (afterCr ? 1u : 0u)))
            return std::nullopt;
        afterCr = (crs >> 63) & 1u;
        pairs += static_cast<std::size_t>(__builtin_popcountll(lfs));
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
