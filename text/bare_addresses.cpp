// SPDX-License-Identifier: GPL-3.0-or-later
#include "bare_addresses.h"

#include <array>

#include "address_scanner.h"
#include "encoding.h"
#include "hidden_addresses.h"

namespace verdalix::text {

namespace {

// The bytes without which a line holds no address: "@", and what may hide
// one (references, brackets, percent escapes, full-width forms in UTF-8
// and in code page 936).
constexpr std::array<bool, 256> kMayStartAddress = [] {
    std::array<bool, 256> t {};
    for (const int c : {int('@'), int('&'), int('('), int('['), int('{'), int('%'), 0xEF, 0xA1, 0xA3})
        t[static_cast<std::size_t>(c)] = true;
    return t;
}();

bool mayHoldAddress(std::string_view line)
{
    for (char c : line)
        if (kMayStartAddress[static_cast<unsigned char>(c)])
            return true;
    return false;
}

bool isAscii(std::string_view s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

void scanUtf8(std::string_view utf8, std::vector<std::string>& out)
{
    if (mayHideAddresses(utf8))
        scanAddresses(revealAddresses(utf8), out);
    else if (utf8.find('@') != std::string_view::npos || utf8.find("%40") != std::string_view::npos)
        scanAddresses(utf8, out);
}

void appendAddresses(std::string_view line, CodePage cp, std::vector<std::string>& out)
{
    if (!mayHoldAddress(line))
        return;
    if (!cp.isDoubleByte() || isAscii(line)) {
        scanUtf8(line, out);
        return;
    }
    std::vector<std::string> found;
    scanUtf8(decodeToUtf8(line, cp), found);
    for (const std::string& address : found) {
        // A character revealed from a reference may be one the code page
        // cannot write: such an address is none of this text's.
        std::string bytes = encodeFromUtf8(address, cp);
        if (decodeToUtf8(bytes, cp) == address)
            out.push_back(std::move(bytes));
    }
}

bool startsWithNoCase(std::string_view s, std::string_view lowerPrefix)
{
    if (s.size() < lowerPrefix.size())
        return false;
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
        const char c = s[i] >= 'A' && s[i] <= 'Z' ? static_cast<char>(s[i] + ('a' - 'A')) : s[i];
        if (c != lowerPrefix[i])
            return false;
    }
    return true;
}

bool isUpperHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

int upperHexValue(char c)
{
    return c <= '9' ? c - '0' : c - 'A' + 10;
}

bool hasQuotedPrintableEscape(std::string_view s)
{
    for (std::size_t i = s.find('='); i != std::string_view::npos && i + 2 < s.size(); i = s.find('=', i + 1))
        if (isUpperHex(s[i + 1]) && isUpperHex(s[i + 2]))
            return true;
    return false;
}

// s with the escapes of printable ASCII characters decoded; escapes of
// other bytes stay, since the mail's character set need not be the pane's.
std::string decodedAsciiEscapes(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '=' && i + 2 < s.size() && isUpperHex(s[i + 1]) && isUpperHex(s[i + 2])) {
            const int value = upperHexValue(s[i + 1]) * 16 + upperHexValue(s[i + 2]);
            if (value >= 0x20 && value < 0x7F) {
                out += static_cast<char>(value);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// Where a mail's quoted-printable body begins and ends, as far as lines
// tell: its header says so; a new message or another encoding ends it.
class QuotedPrintableBody {
public:
    void see(std::string_view line)
    {
        constexpr std::string_view header = "content-transfer-encoding:";
        if (line.starts_with("From ")) {
            inside_ = false;
        } else if (startsWithNoCase(line, header)) {
            std::string_view value = line.substr(header.size());
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.remove_prefix(1);
            inside_ = startsWithNoCase(value, "quoted-printable");
        }
    }
    bool inside() const { return inside_; }

private:
    bool inside_ = false;
};

}  // namespace

std::vector<std::string> bareAddresses(std::string_view line, CodePage cp)
{
    std::vector<std::string> found;
    appendAddresses(line, cp, found);
    return found;
}

void cleanAddresses(Pane& pane, CodePage cp)
{
    Pane cleaned;
    std::vector<std::string> found;
    std::string joined;
    bool quoted = false;  // the joined lines are quoted-printable
    QuotedPrintableBody body;
    const auto n = static_cast<long long>(pane.count());
    for (long long i = 0; i < n; ++i) {
        const std::string_view line = pane.read(i);
        body.see(line);
        if (!line.empty() && line.back() == '=' && i + 1 < n) {
            const bool softBreak =
                body.inside() || hasQuotedPrintableEscape(line) || hasQuotedPrintableEscape(pane.read(i + 1));
            if (softBreak) {
                joined.append(line.substr(0, line.size() - 1));
                quoted = true;
                continue;
            }
        }
        found.clear();
        if (quoted || body.inside()) {
            joined.append(line);
            if (hasQuotedPrintableEscape(joined))
                joined = decodedAsciiEscapes(joined);
            appendAddresses(joined, cp, found);
        } else {
            appendAddresses(line, cp, found);
        }
        for (const std::string& address : found)
            cleaned.append(address);
        joined.clear();
        quoted = false;
    }
    pane = std::move(cleaned);
}

}  // namespace verdalix::text
