// SPDX-License-Identifier: GPL-3.0-or-later
#include "hidden_addresses.h"

#include <array>
#include <optional>

#include "address_syntax.h"
#include "primitives.h"
#include "sign_bytes.h"
#include "unicode_text.h"

namespace verdalix::text {

namespace {

bool isFullWidthLead(std::string_view s, std::size_t i)
{
    return static_cast<unsigned char>(s[i]) == 0xEF && i + 1 < s.size() &&
        (static_cast<unsigned char>(s[i + 1]) == 0xBC || static_cast<unsigned char>(s[i + 1]) == 0xBD);
}

char closingOf(char open)
{
    return open == '(' ? ')' : open == '[' ? ']' : open == '{' ? '}' : '\0';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The sign a bracketed word at s[open] stands for ('@' or '.'), and where
// it ends; nothing when s[open] starts none.
std::optional<std::pair<char, std::size_t>> bracketedSign(std::string_view s, std::size_t open)
{
    const char close = closingOf(s[open]);
    if (!close)
        return std::nullopt;
    std::size_t i = open + 1;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    std::size_t word = i;
    while (word < s.size() && isAsciiLetter(static_cast<unsigned char>(s[word])))
        ++word;
    const std::string_view w = s.substr(i, word - i);
    const auto is = [w](std::string_view name) { return w.size() == name.size() && startsWithNoCase(w, name); };
    const char sign = is("at") ? '@' : is("dot") ? '.' : '\0';
    if (!sign)
        return std::nullopt;
    while (word < s.size() && isBlank(s[word]))
        ++word;
    if (word >= s.size() || s[word] != close)
        return std::nullopt;
    return std::pair {sign, word + 1};
}

struct Reference {
    std::string_view name;
    char32_t character;
};
constexpr std::array<Reference, 11> kReferences = {{
    {"&commat;", '@'},
    {"&period;", '.'},
    {"&lt;", '<'},
    {"&gt;", '>'},
    {"&amp;", '&'},
    {"&quot;", '"'},
    {"&apos;", '\''},
    {"&nbsp;", ' '},
    {"&hyphen;", '-'},
    {"E<lt>", '<'},
    {"E<gt>", '>'},
}};

// The character a reference at s[i] stands for, and its length.
std::optional<std::pair<char32_t, std::size_t>> referenceAt(std::string_view s, std::size_t i)
{
    if (s[i] == '&' && i + 2 < s.size() && s[i + 1] == '#') {
        const bool hex = s[i + 2] == 'x' || s[i + 2] == 'X';
        std::size_t j = i + (hex ? 3 : 2);
        char32_t value = 0;
        const std::size_t digits = j;
        while (j < s.size() && j - digits < 8) {
            const char c = s[j];
            int d = -1;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
                d = (c | 0x20) - 'a' + 10;
            if (d < 0)
                break;
            value = value * (hex ? 16 : 10) + static_cast<char32_t>(d);
            ++j;
        }
        const bool valid = j > digits && j < s.size() && s[j] == ';' && value > 0 && value <= 0x10FFFF &&
            !(value >= 0xD800 && value <= 0xDFFF);
        if (valid)
            return std::pair {value, j + 1 - i};
        return std::nullopt;
    }
    for (const Reference& r : kReferences)
        if (s.substr(i, r.name.size()) == r.name)
            return std::pair {r.character, r.name.size()};
    return std::nullopt;
}

// Full-width forms folded, references replaced.
std::string folded(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == '&' || s[i] == 'E') {
            if (const auto r = referenceAt(s, i)) {
                appendUtf8(out, r->first);
                i += r->second;
                continue;
            }
        } else if (isFullWidthLead(s, i)) {
            const Utf8Char c = utf8At(s, i);
            if (c.code >= 0xFF01 && c.code <= 0xFF5E) {
                out += static_cast<char>(c.code - 0xFEE0);
                i += c.length;
                continue;
            }
        } else if (s.substr(i, 3) == "\xE3\x80\x80") {  // the ideographic space
            out += ' ';
            i += 3;
            continue;
        }
        out += s[i++];
    }
    return out;
}

}  // namespace

bool isAddressSignAt(std::string_view s, std::size_t i)
{
    switch (s[i]) {
    case '@':
        return true;
    case '%':
        return s.substr(i, 3) == "%40";
    case '&':
        return referenceAt(s, i).has_value();
    case '(':
    case '[':
    case '{':
        return bracketedSign(s, i).has_value();
    case '\xEF':
        return isFullWidthLead(s, i);
    default:
        return false;
    }
}

AddressSigns addressSignsOf(std::string_view s)
{
    AddressSigns signs;
    for (std::size_t i = nextSignByte(s, 0); i < s.size() && !signs.hidden; i = nextSignByte(s, i + 1)) {
        if (s[i] == '@' || s[i] == '%')
            signs.at = signs.at || isAddressSignAt(s, i);
        else
            signs.hidden = isAddressSignAt(s, i);
    }
    // Perl's escapes hide nothing but where an "@" stands beside them.
    if (signs.at && !signs.hidden)
        signs.hidden = s.find("E<") != std::string_view::npos;
    return signs;
}

std::string revealAddresses(std::string_view utf8)
{
    const std::string plain = folded(utf8);
    std::string out;
    out.reserve(plain.size());
    for (std::size_t i = 0; i < plain.size();) {
        if (const auto sign = bracketedSign(plain, i)) {
            while (!out.empty() && isBlank(out.back()))
                out.pop_back();
            out += sign->first;
            i = sign->second;
            while (i < plain.size() && isBlank(plain[i]))
                ++i;
            continue;
        }
        out += plain[i++];
    }
    return out;
}

}  // namespace verdalix::text
