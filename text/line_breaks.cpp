// SPDX-License-Identifier: GPL-3.0-or-later
#include "line_breaks.h"

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The baseline x86-64 has no POPCNT instruction: without a version of
// their own for the processors that have it, the counts per block call the
// compiler's bit-twiddling routine. ThreadSanitizer's builds go without:
// the loader runs the choosing function before the sanitizer is set up.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define VERDALIX_POPCNT_CLONES __attribute__((target_clones("popcnt", "default")))
#else
#define VERDALIX_POPCNT_CLONES
#endif

namespace verdalix::text {

VERDALIX_POPCNT_CLONES std::optional<std::size_t> crLfPairsOnly(std::string_view t)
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

// Lines are short: one pass that looks for both bytes at once beats two
// memchr calls per line.
const char* findBreakByte(const char* p, const char* end)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)));
        if (hits != 0)
            return p + __builtin_ctz(static_cast<unsigned>(hits));
        p += 16;
    }
#endif
    while (p < end && *p != '\r' && *p != '\n')
        ++p;
    return p;
}

std::size_t findCrLf(std::string_view t, std::size_t from)
{
    const char* const begin = t.data();
    const char* const end = begin + t.size();
    const char* p = begin + std::min(from, t.size());
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    // A CR at each place of the block, and an LF at the place after it.
    while (end - p >= 17) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        const int hits = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, cr), _mm_cmpeq_epi8(next, lf)));
        if (hits != 0)
            return static_cast<std::size_t>(p - begin) +
                static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
        p += 16;
    }
#endif
    for (; p + 1 < end; ++p) {
        if (p[0] == '\r' && p[1] == '\n')
            return static_cast<std::size_t>(p - begin);
    }
    return std::string_view::npos;
}

namespace {

// Bit k set where a CR LF pair starts at p + k, for k below 64; every byte
// up to p + 64 (the LF after the block's last place) can be read.
inline std::uint64_t pairMask(const char* p)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const auto bits = [&](int k, __m128i byte) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        return std::uint64_t(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, byte)))) << (16 * k);
    };
    const std::uint64_t crs = bits(0, cr) | bits(1, cr) | bits(2, cr) | bits(3, cr);
    if (crs == 0)
        return 0;
    const std::uint64_t lfs = bits(0, lf) | bits(1, lf) | bits(2, lf) | bits(3, lf);
    return crs & ((lfs >> 1) | (std::uint64_t(p[64] == '\n') << 63));
#else
    std::uint64_t mask = 0;
    for (int k = 0; k < 64; ++k)
        mask |= std::uint64_t(p[k] == '\r' && p[k + 1] == '\n') << k;
    return mask;
#endif
}

// The same for a block that may reach past the end of t.
inline std::uint64_t pairMaskAt(std::string_view t, std::size_t at)
{
    if (at + 65 <= t.size())
        return pairMask(t.data() + at);
    std::uint64_t mask = 0;
    for (std::size_t k = 0; at + k + 1 < t.size() && k < 64; ++k)
        mask |= std::uint64_t(t[at + k] == '\r' && t[at + k + 1] == '\n') << k;
    return mask;
}

}  // namespace

void CrLfPairs::load()
{
    pending_ = pairMaskAt(t_, block_);
}

#if defined(__SSE2__)
namespace {

// The pairs of t from `at` on, sixteen places a step while seventeen bytes
// are left (`at` is left at the first place not counted); also hands each
// step's bytes, and the bytes one place on, to perBlock.
template <class PerBlock> std::size_t countPairsByBlocks(std::string_view t, std::size_t& at, PerBlock&& perBlock)
{
    // Each pair adds one to a byte of the sum; the bytes are added up before
    // any of them can pass 255.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    std::size_t pairs = 0;
    while (at + 17 <= t.size()) {
        __m128i sum = _mm_setzero_si128();
        for (int k = 0; k < 255 && at + 17 <= t.size(); ++k, at += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + at));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + at + 1));
            sum = _mm_sub_epi8(sum, _mm_and_si128(_mm_cmpeq_epi8(here, cr), _mm_cmpeq_epi8(next, lf)));
            perBlock(here, next);
        }
        const __m128i halves = _mm_sad_epu8(sum, _mm_setzero_si128());
        pairs += static_cast<std::size_t>(_mm_cvtsi128_si32(halves)) +
            static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(halves, 8)));
    }
    return pairs;
}

}  // namespace
#endif

void forEachEmptyLine(std::string_view t, const std::function<void(std::size_t, std::size_t)>& visit)
{
    // A line is empty where a pair starts where the line does: just after
    // another pair, or at the text's start (as if a pair stood before it).
    std::uint64_t before = 1;  // pairs of the block before that end at this block's first two places
    std::size_t counted = 0, line = 0;  // the pairs before `counted` make `line` lines
    for (std::size_t at = 0; at < t.size(); at += 64) {
        const std::uint64_t pairs = pairMaskAt(t, at);
        std::uint64_t empty = pairs & ((pairs << 2) | before);
        before = pairs >> 62;
        for (; empty != 0; empty &= empty - 1) {
            const std::size_t p = at + static_cast<std::size_t>(__builtin_ctzll(empty));
            line += countCrLfPairs(t.substr(counted, p - counted));
            counted = p;
            visit(line, p);
        }
    }
}

CrLfCount countCrLfPairsAndEmptyLines(std::string_view t)
{
    // An empty line follows a pair with another, so its LF stands right
    // before a CR; a text without "\n\r" has none, unless it starts with a
    // pair.
    CrLfCount count;
    count.mayHaveEmptyLine = t.size() >= 2 && t[0] == '\r' && t[1] == '\n';
    std::size_t at = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    __m128i lfCr = _mm_setzero_si128();
    count.pairs = countPairsByBlocks(t, at, [&](__m128i here, __m128i next) {
        lfCr = _mm_or_si128(lfCr, _mm_and_si128(_mm_cmpeq_epi8(here, lf), _mm_cmpeq_epi8(next, cr)));
    });
    count.mayHaveEmptyLine = count.mayHaveEmptyLine || _mm_movemask_epi8(lfCr) != 0;
#endif
    for (; at + 1 < t.size(); ++at) {
        count.pairs += t[at] == '\r' && t[at + 1] == '\n' ? 1 : 0;
        count.mayHaveEmptyLine = count.mayHaveEmptyLine || (t[at] == '\n' && t[at + 1] == '\r');
    }
    return count;
}

std::size_t countCrLfPairs(std::string_view t)
{
    std::size_t pairs = 0;
    std::size_t at = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    pairs = countPairsByBlocks(t, at, [](__m128i, __m128i) {});
    if (t.size() >= 17 && at + 1 < t.size()) {
        // The last places in one step, as the window of the text's last 17
        // bytes sees them: only those from `at` on count. Texts counted
        // between the lines of a long one are mostly this tail.
        const std::size_t w = t.size() - 17;  // where the window starts, at or before `at`
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + w));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + w + 1));
        const auto found =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, cr), _mm_cmpeq_epi8(next, lf))));
        pairs += static_cast<std::size_t>(__builtin_popcount(found >> (at - w)));
        return pairs;
    }
#endif
    for (; at + 1 < t.size(); ++at)
        pairs += t[at] == '\r' && t[at + 1] == '\n' ? 1 : 0;
    return pairs;
}

void LineBreakNormalizer::add(std::string_view piece, const Sink& sink)
{
    if (piece.empty())
        return;
    if (cp_.isDoubleByte()) {
        addDoubleByte(piece, sink);
        return;
    }
    if (held_) {
        held_.reset();  // a CR
        sink("\r\n");
        if (piece.front() == '\n')
            piece.remove_prefix(1);
        if (piece.empty())
            return;
    }
    if (piece.back() == '\r') {
        held_ = '\r';
        piece.remove_suffix(1);
    }
    if (crLfPairsOnly(piece)) {
        if (!piece.empty())
            sink(piece);  // the common case: handed on as it is
        return;
    }
    out_.clear();
    out_.reserve(piece.size() + piece.size() / 8);
    const char* p = piece.data();
    const char* const end = p + piece.size();
    while (p < end) {
        const char* at = findBreakByte(p, end);
        out_.append(p, at);
        if (at == end)
            break;
        out_.append("\r\n");
        p = at + ((*at == '\r' && at + 1 < end && at[1] == '\n') ? 2 : 1);
    }
    sink(out_);
}

// A double-byte text is handed on in whole lines: turned into UTF-8 piece
// by piece, it must make what the whole text makes, and a character the
// code page cannot read ends no later than its line.
void LineBreakNormalizer::addDoubleByte(std::string_view piece, const Sink& sink)
{
    std::string joined;
    if (held_) {
        joined.reserve(piece.size() + 1);
        joined.push_back(*held_);
        joined.append(piece);
        piece = joined;
        held_.reset();
    }
    const std::size_t n = piece.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = piece[i];
        if (cp_.isLeadByte(static_cast<unsigned char>(c))) {
            if (i + 1 == n) {
                held_ = c;
                break;
            }
            out_.append(piece.substr(i, 2));  // the byte after a lead byte as it is
            i += 2;
        } else if (c == '\r') {
            if (i + 1 == n) {
                held_ = c;
                break;
            }
            out_.append("\r\n");
            i += piece[i + 1] == '\n' ? 2 : 1;
        } else if (c == '\n') {
            out_.append("\r\n");
            ++i;
        } else {
            out_.push_back(c);
            ++i;
        }
    }
    const std::size_t lastBreak = out_.rfind("\r\n");
    if (lastBreak != std::string::npos) {
        sink(std::string_view(out_).substr(0, lastBreak + 2));
        out_.erase(0, lastBreak + 2);
    }
}

void LineBreakNormalizer::finish(const Sink& sink)
{
    if (!cp_.isDoubleByte())
        out_.clear();  // handed on already
    if (held_)
        out_.append(*held_ == '\r' ? std::string_view("\r\n") : std::string_view(&*held_, 1));
    held_.reset();
    if (!out_.empty())
        sink(out_);
    out_.clear();
}

}  // namespace verdalix::text
