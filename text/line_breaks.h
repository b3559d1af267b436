// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Line breaks of imported text: whether a text's only breaks are CR LF
// pairs, and how many, in one pass of sixteen bytes at a time (what decides
// whether an imported text can be kept as it is); and turning a text that
// comes in pieces into the pane's text of it.
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// The number of CR LF pairs in t, and whether a pane holding t may have an
// empty line (false: it has none), in one pass.
struct CrLfCount {
    std::size_t pairs = 0;
    bool mayHaveEmptyLine = true;
};
CrLfCount countCrLfPairsAndEmptyLines(std::string_view t);

// Calls visit(j, start) for each line j of the text t (as a pane holding t
// has them) that is empty, and where it starts, in order. Sixty-four bytes a step: a text without
// empty lines costs no step per line.
void forEachEmptyLine(std::string_view t, const std::function<void(std::size_t, std::size_t)>& visit);

// Calls visit(line) for each line of the text t (the pieces between CR LF
// pairs, as a pane holding t has them) that holds the byte b (neither CR
// nor LF), in order.
// Lines without b are passed over in long strides: no per-line cost.
template <class Visit> void forEachLineHolding(std::string_view t, char b, Visit&& visit)
{
    const char* text = t.data();
    const std::size_t n = t.size();
    std::size_t pos = 0;  // always the start of a line
    while (pos < n) {
        const void* hit = std::memchr(text + pos, b, n - pos);
        if (!hit)
            return;
        const auto p = static_cast<std::size_t>(static_cast<const char*>(hit) - text);
        // The line's start: just after the last CR LF before the hit.
        std::size_t start = pos;
        for (std::size_t back = p; back > pos;) {
            const void* lf = ::memrchr(text + pos, '\n', back - pos);
            if (!lf)
                break;
            const auto at = static_cast<std::size_t>(static_cast<const char*>(lf) - text);
            if (at > pos && text[at - 1] == '\r') {
                start = at + 1;
                break;
            }
            back = at;
        }
        const std::size_t brk = findCrLf(t, p);
        const std::size_t end = brk == std::string_view::npos ? n : brk;
        visit(t.substr(start, end - start));
        pos = brk == std::string_view::npos ? n : brk + 2;
    }
}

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
