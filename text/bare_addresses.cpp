// SPDX-License-Identifier: GPL-3.0-or-later
#include "bare_addresses.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string.h>

#include "address_scanner.h"
#include "address_syntax.h"
#include "encoding.h"
#include "hidden_addresses.h"
#include "identifier_headers.h"
#include "primitives.h"
#include "quoted_printable_lines.h"
#include "sign_bytes.h"

namespace verdalix::text {

namespace {

// In code page 936 the bytes without which a line holds no address: "@",
// what may hide one, and the lead bytes of full-width forms.
constexpr std::array<bool, 256> kMayStartAddress936 = [] {
    std::array<bool, 256> t {};
    for (const int c : {int('@'), int('&'), int('('), int('['), int('{'), int('%'), 0xA1, 0xA3})
        t[static_cast<std::size_t>(c)] = true;
    return t;
}();

bool mayHoldAddress936(std::string_view line)
{
    for (char c : line)
        if (kMayStartAddress936[static_cast<unsigned char>(c)])
            return true;
    return false;
}

// The ideographic full stops (U+3002, and U+FF61 the half-width one)
// between two ASCII letters or digits, as dots: "name@gmail。com".
std::optional<std::string> withIdeographicStops(std::string_view utf8)
{
    std::optional<std::string> out;
    std::size_t done = 0;
    for (std::size_t i = 1; i + 3 < utf8.size(); ++i) {
        const std::string_view stop = utf8.substr(i, 3);
        if ((stop != "\xE3\x80\x82" && stop != "\xEF\xBD\xA1") ||
            !isAsciiAlnum(static_cast<unsigned char>(utf8[i - 1])) ||
            !isAsciiAlnum(static_cast<unsigned char>(utf8[i + 3])))
            continue;
        if (!out)
            out.emplace();
        out->append(utf8.substr(done, i - done)).append(".");
        done = i + 3;
        i += 2;
    }
    if (out)
        out->append(utf8.substr(done));
    return out;
}

void scanUtf8(std::string_view utf8, std::vector<std::string>& out)
{
    const std::optional<std::string> stops =
        utf8.find("\xE3\x80\x82") != std::string_view::npos || utf8.find("\xEF\xBD\xA1") != std::string_view::npos
        ? withIdeographicStops(utf8)
        : std::nullopt;
    if (stops)
        utf8 = *stops;
    const AddressSigns signs = addressSignsOf(utf8);
    if (signs.hidden)
        scanAddresses(revealAddresses(utf8), out);
    else if (signs.at)
        scanAddresses(utf8, out);
}

void appendAddresses(std::string_view line, CodePage cp, std::vector<std::string>& out)
{
    if (!cp.isDoubleByte()) {
        scanUtf8(line, out);
        return;
    }
    const bool ascii = isAscii(line);
    if (!ascii && !mayHoldAddress936(line) && nextWrittenDot(line, 0) == line.size())
        return;
    std::vector<std::string> found;
    if (ascii)
        scanUtf8(line, found);
    else
        scanUtf8(decodeToUtf8(line, cp), found);
    for (std::string& address : found) {
        if (isAscii(address)) {
            out.push_back(std::move(address));
            continue;
        }
        // A character revealed from a reference may be one the code page
        // cannot write: such an address is none of this text's.
        if (std::optional<std::string> bytes = encodedExactly(address, cp))
            out.push_back(std::move(*bytes));
    }
}

}  // namespace

std::vector<std::string> bareAddresses(std::string_view line, CodePage cp)
{
    std::vector<std::string> found;
    appendAddresses(line, cp, found);
    return found;
}

namespace {

// The lines of a pane, fed in order, become the addresses they hold. A line
// ending in "=" waits for the next, which tells whether it was a soft line
// break. Whether a line stands in a quoted-printable body is asked only of
// lines it matters for (an escape on them, or "=" at their end).
class AddressCleaner {
public:
    using Emit = std::function<void(std::string_view)>;
    AddressCleaner(CodePage cp, Emit emit) : cp_(cp), emit_(std::move(emit)) {}

    template <class InBody> void feed(std::string_view line, InBody&& inBody)
    {
        if (waiting_) {
            const bool soft =
                waitingInBody_ || hasQuotedPrintableEscape(waitingLine_) || hasQuotedPrintableEscape(line);
            if (soft) {
                joined_.append(waitingLine_, 0, waitingLine_.size() - 1);
                quoted_ = true;
            } else {
                take(waitingLine_, waitingInBody_);
            }
            waiting_ = false;
        }
        if (!line.empty() && line.back() == '=') {
            waitingLine_.assign(line);
            waitingInBody_ = inBody();
            waiting_ = true;
            return;
        }
        take(line, hasQuotedPrintableEscape(line) && inBody());
    }

    // The last line has no line after it: a "=" at its end is its own.
    void finish()
    {
        if (waiting_)
            take(waitingLine_, waitingInBody_);
        waiting_ = false;
    }

private:
    void take(std::string_view line, bool decode)
    {
        found_.clear();
        if (quoted_ || decode) {
            joined_.append(line);
            if (hasQuotedPrintableEscape(joined_))
                joined_ = decodedAsciiEscapes(joined_);
            appendAddresses(joined_, cp_, found_);
        } else {
            appendAddresses(line, cp_, found_);
        }
        for (const std::string& address : found_)
            emit_(address);
        joined_.clear();
        quoted_ = false;
    }

    CodePage cp_;
    Emit emit_;
    std::vector<std::string> found_;
    std::string joined_;
    bool quoted_ = false;  // joined_ holds quoted-printable lines
    std::string waitingLine_;
    bool waitingInBody_ = false;
    bool waiting_ = false;
};

// Lines of a text in one piece end in LF, a CR before it no part of the
// line: a pane's CR LF pairs, and a file's lines whichever way it ends them.

// The end of the line that starts at `start`: its LF, or the text's end.
std::size_t lineEnd(std::string_view t, std::size_t start)
{
    const std::size_t lf = t.find('\n', start);
    return lf == std::string_view::npos ? t.size() : lf;
}

// The line from `start` to `end` (lineEnd), without the CR before its LF.
std::string_view lineBetween(std::string_view t, std::size_t start, std::size_t end)
{
    std::string_view line = t.substr(start, end - start);
    if (!line.empty() && line.back() == '\r' && end < t.size())
        line.remove_suffix(1);
    return line;
}

// The start of the line holding t[at], not before `floor` (a line start).
std::size_t lineStart(std::string_view t, std::size_t at, std::size_t floor)
{
    if (at <= floor)
        return floor;
    const void* lf = memrchr(t.data() + floor, '\n', at - floor);
    return lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - t.data()) + 1 : floor;
}

// Whether the lines up to a given one stand in a quoted-printable body.
// Only the lines that change it are read ("From " and the encoding header),
// found by searching the text up to the line asked about, each part of the
// text once.
class BodyOfFlatText {
public:
    explicit BodyOfFlatText(std::string_view t) : t_(t) {}

    bool insideAt(std::size_t start)
    {
        const std::size_t until = lineEnd(t_, start);
        std::size_t event = searched_;
        while ((event = nextEvent(event, until)) < until) {
            body_.see(lineBetween(t_, event, lineEnd(t_, event)));
            ++event;
        }
        searched_ = std::max(searched_, until);
        return body_.inside();
    }

private:
    // The start of the first line in [from, until) that may change the
    // body, or `until`.
    std::size_t nextEvent(std::size_t from, std::size_t until) const
    {
        if (from == 0) {
            if (QuotedPrintableBody::changesBody(lineBetween(t_, 0, lineEnd(t_, 0))))
                return 0;
            from = 1;
        }
        for (std::size_t p = nextMailLineStart(t_, from, until); p < until; p = nextMailLineStart(t_, p + 1, until)) {
            if (QuotedPrintableBody::changesBody(lineBetween(t_, p, lineEnd(t_, p))))
                return p;
        }
        return until;
    }

    std::string_view t_;
    std::size_t searched_ = 0;  // every line that changes the body before it is seen
    QuotedPrintableBody body_;
};

// Whether a line of the text belongs to a header that holds identifiers
// (identifier_headers.h), folded lines included. Lines are asked about in
// order; the walk up a folded header to its first line ends at the line
// asked about last, so each line is passed over once.
class IdentifierHeadersOfFlatText {
public:
    explicit IdentifierHeadersOfFlatText(std::string_view t) : t_(t) {}

    bool at(std::size_t start)
    {
        bool identifiers = false;
        for (std::size_t p = start;; p = lineStart(t_, p - 1, 0)) {
            if (p == knownStart_) {
                identifiers = known_;
                break;
            }
            const std::string_view line = lineBetween(t_, p, lineEnd(t_, p));
            if (p == 0 || !isFoldedHeaderLine(line)) {
                identifiers = isIdentifierHeaderLine(line);
                break;
            }
        }
        knownStart_ = start;
        known_ = identifiers;
        return identifiers;
    }

private:
    std::string_view t_;
    std::size_t knownStart_ = std::string_view::npos;
    bool known_ = false;
};

// "=" at s[i] begins an escape or a soft line break.
bool isQuotedPrintableSignAt(std::string_view s, std::size_t i)
{
    const std::string_view rest = s.substr(i + 1);
    return rest.empty() || rest.starts_with(kLineBreak) || rest.starts_with('\n') ||
        hasQuotedPrintableEscape(s.substr(i, 3));
}

// A UTF-8 text in one piece: only the lines that hold a sign are read as
// lines; the rest is passed over sixteen bytes at a time.
void cleanUtf8Text(std::string_view t, AddressCleaner& cleaner)
{
    BodyOfFlatText body(t);
    IdentifierHeadersOfFlatText identifiers(t);
    std::size_t done = 0;  // every line before it is fed or holds no sign
    // Addresses written out in words hold no sign byte: their "dot" is
    // searched for apart, and seldom found.
    std::size_t writtenDot = nextWrittenDot(t, 0);
    const auto next = [&](std::size_t from) {
        if (writtenDot < from)
            writtenDot = nextWrittenDot(t, from);
        return std::min(nextSignByte(t, from), writtenDot);
    };
    for (std::size_t at = next(0); at < t.size(); at = next(std::max(at + 1, done))) {
        const bool sign = at == writtenDot || (t[at] == '=' ? isQuotedPrintableSignAt(t, at) : isAddressSignAt(t, at));
        if (!sign)
            continue;
        std::size_t start = lineStart(t, at, done);
        // The line, and the lines after it while one ends in "=".
        while (start < t.size()) {
            const std::size_t end = lineEnd(t, start);
            const std::string_view line = lineBetween(t, start, end);
            cleaner.feed(identifiers.at(start) ? std::string_view() : line, [&] { return body.insideAt(start); });
            start = std::min(end + 1, t.size());
            if (line.empty() || line.back() != '=')
                break;
        }
        done = start;
    }
}

}  // namespace

void cleanAddresses(Pane& pane, CodePage cp)
{
    Pane cleaned;
    AddressCleaner cleaner(cp, [&](std::string_view address) { cleaned.append(address); });
    const std::optional<std::string_view> text = pane.flatText();
    if (text && !cp.isDoubleByte()) {
        cleanUtf8Text(*text, cleaner);
    } else {
        QuotedPrintableBody body;
        IdentifierHeaderLines identifiers;
        const auto n = static_cast<long long>(pane.count());
        for (long long i = 0; i < n; ++i) {
            const std::string_view line = pane.read(i);
            body.see(line);
            cleaner.feed(identifiers.see(line) ? std::string_view() : line, [&] { return body.inside(); });
        }
    }
    cleaner.finish();
    pane = std::move(cleaned);
}

void forEachAddressInUtf8Text(std::string_view utf8, const std::function<void(std::string_view)>& visit)
{
    AddressCleaner cleaner(CodePage::utf8(), visit);
    cleanUtf8Text(utf8, cleaner);
    cleaner.finish();
}

}  // namespace verdalix::text
