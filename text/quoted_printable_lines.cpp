// SPDX-License-Identifier: GPL-3.0-or-later
#include "quoted_printable_lines.h"

#include "primitives.h"

namespace verdalix::text {

namespace {

// Finds and decodes "=XX" escapes, and follows line by line whether a mail body is
// quoted-printable. Finding and decoding share one strict test for upper-case digits, so "=4a" is
// plain text to both. The body state is one flag that changes only at a message start or an
// encoding header.
bool isUpperHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Only for characters isUpperHex has accepted; others give meaningless values.
int upperHexValue(char c)
{
    return c <= '9' ? c - '0' : c - 'A' + 10;
}

}  // namespace

bool hasQuotedPrintableEscape(std::string_view s)
{
    for (std::size_t i = s.find('='); i != std::string_view::npos && i + 2 < s.size(); i = s.find('=', i + 1))
        if (isUpperHex(s[i + 1]) && isUpperHex(s[i + 2]))
            return true;
    return false;
}

std::string decodedAsciiEscapes(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '=' && i + 2 < s.size() && isUpperHex(s[i + 1]) && isUpperHex(s[i + 2])) {
            const int value = upperHexValue(s[i + 1]) * 16 + upperHexValue(s[i + 2]);
            // "=3D" is 3 * 16 + 13 = 61 and becomes "=", while "=E4" is 228 and is copied
            // unchanged.
            if (value >= 0x20 && value < 0x7F) {
                out += static_cast<char>(value);
                // Skips the digits, so decoded output is not decoded again: "=3D40" gives "=40",
                // not "@".
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

namespace {
constexpr std::string_view kEncodingHeader = "content-transfer-encoding:";
}  // namespace

bool QuotedPrintableBody::changesBody(std::string_view line)
{
    // Must accept each line that see() acts on, so both use the same header constant.
    return line.starts_with("From ") || startsWithNoCase(line, kEncodingHeader);
}

void QuotedPrintableBody::see(std::string_view line)
{
    constexpr std::string_view header = kEncodingHeader;
    if (line.starts_with("From ")) {
        inside_ = false;
    } else if (startsWithNoCase(line, header)) {
        std::string_view value = line.substr(header.size());
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        // Only the beginning of the value counts, and any other encoding clears the flag.
        inside_ = startsWithNoCase(value, "quoted-printable");
    }
}

}  // namespace verdalix::text
