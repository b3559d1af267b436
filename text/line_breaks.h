// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Line breaks of imported text: whether a text's only breaks are CR LF
// pairs, and how many, in one pass of sixteen bytes at a time (what decides
// whether an imported text can be kept as it is); and turning a text that
// comes in pieces into the pane's text of it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "code_page.h"

namespace verdalix::text {

// The number of CR LF pairs in t when every CR and every LF of t stands in
// one; nothing otherwise.
std::optional<std::size_t> crLfPairsOnly(std::string_view t);

// The first CR or LF in [p, end), or end.
const char* findBreakByte(const char* p, const char* end);
// Where the first CR LF pair of t at or after `from` starts, or npos: what
// t.find("\r\n", from) gives, sixteen bytes at a time.
std::size_t findCrLf(std::string_view t, std::size_t from = 0);
// The number of CR LF pairs in t.
std::size_t countCrLfPairs(std::string_view t);

// Where the CR LF pairs of a text start, in order, found sixty-four bytes at
// a time: a line costs one step, however short.
class CrLfPairs {
public:
    explicit CrLfPairs(std::string_view t) : t_(t) { load(); }
    // The next pair's place, or npos after the last.
    std::size_t next()
    {
        while (pending_ == 0) {
            block_ += 64;
            if (block_ >= t_.size())
                return std::string_view::npos;
            load();
        }
        const auto bit = static_cast<std::size_t>(__builtin_ctzll(pending_));
        pending_ &= pending_ - 1;
        return block_ + bit;
    }

private:
    void load();
    std::string_view t_;
    std::size_t block_ = 0;  // where the block of pending_ starts
    std::uint64_t pending_ = 0;  // the block's pairs not handed out yet
};

// Turns a text that comes in pieces into the text a pane makes of it whole
// (Pane::replaceWholeText): every lone CR and lone LF becomes CR LF, and the
// byte after a lead byte of the code page stays as it is. What it hands on
// never ends inside a CR LF pair: a CR that ends a piece waits for the next
// piece, or for finish(); in a double-byte code page it hands on whole lines.
class LineBreakNormalizer {
public:
    using Sink = std::function<void(std::string_view)>;
    explicit LineBreakNormalizer(CodePage cp) : cp_(cp) {}
    void add(std::string_view piece, const Sink& sink);
    void finish(const Sink& sink);

private:
    void addSingleByte(std::string_view piece, const Sink& sink);
    void addDoubleByte(std::string_view piece, const Sink& sink);

    CodePage cp_;
    std::optional<char> held_;  // a CR, or a lead byte
    std::string out_;  // double-byte: what follows the last line break handed on
};

}  // namespace verdalix::text
