// SPDX-License-Identifier: GPL-3.0-or-later
#include "folded_lines.h"

#include <optional>

#include "text/primitives.h"
#include "text/unicode_text.h"

namespace verdalix::harvest {

bool isCalendarOrCard(std::string_view utf8)
{
    if (utf8.starts_with("\xEF\xBB\xBF"))
        utf8.remove_prefix(3);
    while (!utf8.empty() &&
           (utf8.front() == ' ' || utf8.front() == '\t' || utf8.front() == '\r' || utf8.front() == '\n'))
        utf8.remove_prefix(1);
    return text::startsWithNoCase(utf8, "BEGIN:VCALENDAR") || text::startsWithNoCase(utf8, "BEGIN:VCARD");
}

std::string unfolded(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const std::size_t lf = utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n' ? i + 1 : i;
        if (utf8[lf] == '\n' && lf + 1 < utf8.size() && (utf8[lf + 1] == ' ' || utf8[lf + 1] == '\t')) {
            i = lf + 1;  // the break and the one blank after it
            continue;
        }
        out += utf8[i];
    }
    return out;
}

namespace {

std::string_view firstLineNotComment(std::string_view t)
{
    while (!t.empty()) {
        const std::size_t nl = t.find('\n');
        const std::string_view line = t.substr(0, nl);
        if (!line.starts_with("#") && !line.empty() && line != "\r")
            return line;
        if (nl == std::string_view::npos)
            break;
        t.remove_prefix(nl + 1);
    }
    return {};
}

// Base64 as the bytes it stands for; nothing when it is none.
std::optional<std::string> fromBase64(std::string_view s)
{
    std::string out;
    unsigned bits = 0;
    int held = 0;
    for (const char c : s) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=' || c == ' ' || c == '\r')
            continue;
        else
            return std::nullopt;
        bits = (bits << 6) | static_cast<unsigned>(v);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out += static_cast<char>((bits >> held) & 0xFF);
        }
    }
    return out;
}

}  // namespace

bool isLdif(std::string_view utf8)
{
    const std::string_view first = firstLineNotComment(utf8);
    return text::startsWithNoCase(first, "version:") || text::startsWithNoCase(first, "dn:");
}

std::string ldifText(std::string_view utf8)
{
    const std::string flat = unfolded(utf8);
    std::string out;
    out.reserve(flat.size());
    std::string_view rest = flat;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        const std::string_view line = rest.substr(0, nl == std::string_view::npos ? rest.size() : nl + 1);
        rest.remove_prefix(line.size());
        const std::size_t colons = line.find("::");
        const std::size_t colon = line.find(':');
        if (colons != std::string_view::npos && colons == colon) {
            std::string_view value = line.substr(colons + 2);
            while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
                value.remove_suffix(1);
            const std::optional<std::string> decoded = fromBase64(value);
            if (decoded && text::isWholeText(*decoded)) {
                out.append(line.substr(0, colon + 1)).append(" ").append(*decoded).append("\n");
                continue;
            }
        }
        out.append(line);
    }
    return out;
}

}  // namespace verdalix::harvest
