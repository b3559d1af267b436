// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Line breaks of imported text: whether a text's only breaks are CR LF
// pairs, and how many, in one pass of sixteen bytes at a time (what decides
// whether an imported text can be kept as it is); and turning a text that
// comes in pieces into the pane's text of it.
#include <cstddef>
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
