// SPDX-License-Identifier: GPL-3.0-or-later
#include "folded_lines.h"

#include <optional>

#include "text/primitives.h"
#include "text/unicode_text.h"
#include "text_encodings.h"

namespace verdalix::harvest {

// Rewrites folded calendar, card and LDIF text so that a value split over several lines, or held
// encoded, stands in one piece. Two tests look at the start of a text to tell its format; cardText
// and ldifText do the rewriting. cardText gathers one property at a time and passes it to
// appendProperty for decoding, while ldifText unfolds the whole text first and then decodes line
// by line. No state outlives a call.
bool isCalendarOrCard(std::string_view utf8)
{
    // The byte order mark goes first, as it would hide both the blanks and the "BEGIN:" after it.
    if (utf8.starts_with("\xEF\xBB\xBF"))
        utf8.remove_prefix(3);
    while (!utf8.empty() &&
           (utf8.front() == ' ' || utf8.front() == '\t' || utf8.front() == '\r' || utf8.front() == '\n'))
        utf8.remove_prefix(1);
    return text::startsWithNoCase(utf8, "BEGIN:VCALENDAR") || text::startsWithNoCase(utf8, "BEGIN:VCARD");
}

// Only one blank goes with each break, since a second one belongs to the value: "ab\r\n  c"
// becomes "ab c". Soft breaks are unknown here, so cardText joins its lines itself.
std::string unfolded(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // The index of the line feed, whether met directly or through the "\r" before it; for
        // other characters it is i itself, and the test below fails.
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

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // Setting this bit makes "A" to "F" lower case, and brings no character but those letters into
    // the range tested next.
    c = static_cast<char>(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Quoted-printable as the bytes it stands for; "=" at a line's end is a
// soft break.
std::string fromQuotedPrintable(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '=') {
            out += s[i];
            continue;
        }
        if (i + 2 < s.size() && s[i + 1] == '\r' && s[i + 2] == '\n') {
            i += 2;
            continue;
        }
        if (i + 1 < s.size() && s[i + 1] == '\n') {
            i += 1;
            continue;
        }
        // "=3D" gives 3 and 13, so byte 61, "=". An "=" without two hex digits after it is kept,
        // and what follows is copied as ordinary text. A valid high digit also proves that s[i +
        // 2] exists.
        const int high = i + 2 < s.size() ? hexDigit(s[i + 1]) : -1;
        const int low = high >= 0 ? hexDigit(s[i + 2]) : -1;
        if (low < 0) {
            out += s[i];
            continue;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// The value of a parameter of a property's name part ("EMAIL;CHARSET=UTF-8;
// ENCODING=QUOTED-PRINTABLE"), letter case aside; vCard 2.1 also writes an
// encoding bare (";QUOTED-PRINTABLE").
std::string parameter(std::string_view name, std::string_view key)
{
    std::size_t from = name.find(';');
    while (from != std::string_view::npos) {
        const std::size_t next = name.find(';', from + 1);
        const std::string_view p = name.substr(from + 1, next == std::string_view::npos ? next : next - from - 1);
        // The length test guards the index, and asking for "=" right after the key keeps a longer
        // name that begins alike from matching.
        if (p.size() > key.size() && p[key.size()] == '=' && text::startsWithNoCase(p, key))
            return std::string(p.substr(key.size() + 1));
        if (key == "ENCODING" && text::equalNoCase(p, "QUOTED-PRINTABLE", text::CodePage::utf8()))
            return std::string(p);
        from = next;
    }
    return {};
}

// One property, its continuation lines joined: its value decoded.
void appendProperty(std::string_view property, std::string& out)
{
    const std::size_t colon = property.find(':');
    const std::string_view name = property.substr(0, colon);
    if (colon == std::string_view::npos ||
        !text::equalNoCase(parameter(name, "ENCODING"), "QUOTED-PRINTABLE", text::CodePage::utf8())) {
        // Without quoted-printable the property goes out as it stands, parameters included.
        out.append(property).append("\n");
        return;
    }
    std::string value = fromQuotedPrintable(property.substr(colon + 1));
    // A character set iconv does not know leaves the bytes as they are,
    // or as Windows' Western code page where they are no UTF-8.
    const std::string charset = parameter(name, "CHARSET");
    std::string converted;
    if (!charset.empty() && !text::equalNoCase(charset, "UTF-8", text::CodePage::utf8()))
        converted = toUtf8(value, charset);
    if (!converted.empty())
        value = std::move(converted);
    else if (!isUtf8(value))
        value = toUtf8(value, "WINDOWS-1252");
    // The name keeps its ENCODING parameter though the value is now decoded, so this output must
    // not go through cardText again: it would be decoded twice.
    out.append(name).append(":").append(value).append("\n");
}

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
        // At most 6 bits wait from before, so 12 are in use at once and older ones shifted out do
        // no harm. "TW" is 19 and 22: 1238 in 12 bits, whose upper 8 are 77, "M", with 4 left
        // waiting.
        bits = (bits << 6) | static_cast<unsigned>(v);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out += static_cast<char>((bits >> held) & 0xFF);
        }
    }
    // Fewer than 8 bits left over are dropped as padding. An empty value gives an empty string,
    // not nullopt.
    return out;
}

}  // namespace

std::string cardText(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    std::string property;
    bool quotedPrintable = false;
    while (!utf8.empty()) {
        const std::size_t nl = utf8.find('\n');
        std::string_view line = utf8.substr(0, nl);
        utf8.remove_prefix(nl == std::string_view::npos ? utf8.size() : nl + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const bool folded = !line.empty() && (line.front() == ' ' || line.front() == '\t');
        // A quoted-printable value whose line ends in "=" goes on.
        const bool softBreak = quotedPrintable && !property.empty() && property.back() == '=';
        // Tested before the fold, because a blank that begins the next line here is part of the
        // value. The "\n" is put back so that fromQuotedPrintable sees "=\n" and drops both.
        if (softBreak) {
            property.append("\n").append(line);
            continue;
        }
        if (folded && !property.empty()) {
            property.append(line.substr(1));
            continue;
        }
        if (!property.empty())
            appendProperty(property, out);
        property.assign(line);
        const std::size_t colon = property.find(':');
        // Settled at the property's first line, since it decides how the next line is joined.
        quotedPrintable = colon != std::string::npos &&
            text::equalNoCase(parameter(std::string_view(property).substr(0, colon), "ENCODING"), "QUOTED-PRINTABLE",
                              text::CodePage::utf8());
    }
    // No further line comes to push out the last property.
    if (!property.empty())
        appendProperty(property, out);
    return out;
}

bool isLdif(std::string_view utf8)
{
    const std::string_view first = firstLineNotComment(utf8);
    return text::startsWithNoCase(first, "version:") || text::startsWithNoCase(first, "dn:");
}

std::string ldifText(std::string_view utf8)
{
    // Unfolded first, as a base64 value may run over several lines. The views below point into
    // this string, so it must outlive them.
    const std::string flat = unfolded(utf8);
    std::string out;
    out.reserve(flat.size());
    std::string_view rest = flat;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        // The line keeps its "\n", so one not decoded is copied unchanged.
        const std::string_view line = rest.substr(0, nl == std::string_view::npos ? rest.size() : nl + 1);
        rest.remove_prefix(line.size());
        const std::size_t colons = line.find("::");
        const std::size_t colon = line.find(':');
        // Only a "::" at the first colon marks base64; in "note: a::b" it is part of the value.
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
