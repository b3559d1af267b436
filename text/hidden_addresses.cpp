// SPDX-License-Identifier: GPL-3.0-or-later
#include "hidden_addresses.h"

#include <array>
#include <optional>
#include <vector>

#include "address_syntax.h"
#include "domain_names.h"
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

// A written-out sign: "at" or "dot" in one case, between blanks ("at"),
// hyphens ("-at-") or underscores ("_at_"), the latter two with blanks
// around them or not.
struct WrittenSign {
    char sign = '\0';  // '@' or '.'
    bool upper = false;  // "AT", "DOT"
    char style = ' ';  // ' ', '-' or '_'
    std::size_t begin = 0, end = 0;  // the sign with its delimiters and blanks
};

std::optional<WrittenSign> writtenSignAt(std::string_view s, std::size_t i)
{
    WrittenSign w;
    std::size_t length = 0;
    if (s.substr(i, 2) == "at" || s.substr(i, 2) == "AT") {
        w.sign = '@';
        length = 2;
    } else if (s.substr(i, 3) == "dot" || s.substr(i, 3) == "DOT") {
        w.sign = '.';
        length = 3;
    } else {
        return std::nullopt;
    }
    w.upper = s[i] == 'A' || s[i] == 'D';
    if (i == 0 || i + length >= s.size())
        return std::nullopt;
    const char left = s[i - 1];
    const char right = s[i + length];
    if (isBlank(left) && isBlank(right))
        w.style = ' ';
    else if (left == right && (left == '-' || left == '_'))
        w.style = left;
    else
        return std::nullopt;
    w.begin = i - 1;
    w.end = i + length + 1;
    if (w.style != ' ') {
        while (w.begin > 0 && isBlank(s[w.begin - 1]))
            --w.begin;
        while (w.end < s.size() && isBlank(s[w.end]))
            ++w.end;
    }
    return w;
}

bool sameKind(const WrittenSign& a, const WrittenSign& b)
{
    return a.upper == b.upper && a.style == b.style;
}

bool isLocalByte(char c)
{
    return isAsciiAlnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '+' || c == '%' || c == '-';
}

// A written-out dot that ends right at `end`, of the at sign's kind.
std::optional<WrittenSign> writtenDotEndingAt(std::string_view s, std::size_t end, const WrittenSign& at)
{
    std::size_t i = end;
    if (at.style != ' ')
        while (i > 0 && isBlank(s[i - 1]))
            --i;
    if (i < 5)
        return std::nullopt;
    const std::optional<WrittenSign> dot = writtenSignAt(s, i - 4);
    if (!dot || dot->sign != '.' || dot->end != end || !sameKind(*dot, at))
        return std::nullopt;
    return dot;
}

struct Revealed {
    std::size_t begin = 0, end = 0;
    std::string address;
};

// The address written out around the "at" sign, when it is one.
std::optional<Revealed> writtenAddressAround(std::string_view s, const WrittenSign& at)
{
    // The local part, back to a word's start; words joined by "dot" join.
    std::vector<std::string_view> words;
    std::size_t begin = at.begin;
    while (true) {
        std::size_t word = begin;
        while (word > 0 && isLocalByte(s[word - 1]))
            --word;
        if (word == begin)
            return std::nullopt;
        words.push_back(s.substr(word, begin - word));
        begin = word;
        const std::optional<WrittenSign> dot = writtenDotEndingAt(s, begin, at);
        if (!dot)
            break;
        begin = dot->begin;
    }
    std::string local;
    for (auto w = words.rbegin(); w != words.rend(); ++w)
        local.append(local.empty() ? "" : ".").append(*w);
    // The domain: labels joined by "dot", at least two.
    std::string domain;
    std::size_t end = at.end;
    int labels = 0;
    while (true) {
        while (end < s.size() && isBlank(s[end]))
            ++end;
        std::size_t label = end;
        while (label < s.size() && (isAsciiAlnum(static_cast<unsigned char>(s[label])) || s[label] == '-') &&
               !(s[label] == '-' && writtenSignAt(s, label + 1)))
            ++label;
        if (label == end || label - end > 63 || s[end] == '-' || s[label - 1] == '-')
            return std::nullopt;
        domain.append(s.substr(end, label - end));
        end = label;
        ++labels;
        std::size_t next = end;
        while (next < s.size() && isBlank(s[next]))
            ++next;
        if (at.style != ' ' && (next >= s.size() || s[next] != at.style))
            break;
        const std::size_t word = at.style == ' ' ? next : next + 1;
        const std::optional<WrittenSign> dot = word > end ? writtenSignAt(s, word) : std::nullopt;
        if (!dot || dot->sign != '.' || !sameKind(*dot, at))
            break;
        domain += '.';
        end = dot->end;
    }
    if (labels < 2 || local.size() > 64)
        return std::nullopt;
    // Lower-case words between blanks are a sentence's too ("meet at home
    // dot com", "look at it dot com for more"): they stand for an address
    // only where something sets them apart and no word follows. Upper case and hyphens are written only to hide one.
    std::size_t before = begin;
    while (before > 0 && isBlank(s[before - 1]))
        --before;
    std::size_t after = end;
    while (after < s.size() && isBlank(s[after]))
        ++after;
    const bool deliberate = at.upper || at.style != ' ';
    // Introduced: by an opening bracket, a quote, a colon or a comma; by a
    // column's gap of blanks; or closed by a bracket, but angle brackets
    // hold an address alone ("<wim taymans at gmail dot com>" is a name
    // and then a word of the address: nothing).
    const bool introduced =
        (before > 0 && std::string_view("<([\"':,;").find(s[before - 1]) != std::string_view::npos) ||
        (before > 0 && (begin - before >= 2 || s[before] == '\t')) ||
        (after < s.size() && (s[after] == ')' || s[after] == ']'));
    const bool wordAfter = after < s.size() && isAsciiAlnum(static_cast<unsigned char>(s[after]));
    if (!deliberate && (!introduced || wordAfter))
        return std::nullopt;
    if (!hasKnownSuffix(lowerCase(domain, CodePage::utf8())))
        return std::nullopt;
    return Revealed {begin, end, local + "@" + domain};
}

// The text with each address written out in words made plain.
std::string withWrittenOutRevealed(std::string_view s)
{
    std::string out;
    std::size_t done = 0;
    for (std::size_t i = 1; i + 2 < s.size(); ++i) {
        if ((s[i] != 'a' && s[i] != 'A') || i < done)
            continue;
        const std::optional<WrittenSign> at = writtenSignAt(s, i);
        if (!at || at->sign != '@')
            continue;
        const std::optional<Revealed> r = writtenAddressAround(s, *at);
        if (!r || r->begin < done)
            continue;
        out.append(s.substr(done, r->begin - done)).append(r->address);
        done = r->end;
        i = done;
    }
    if (done == 0)
        return std::string(s);
    return out.append(s.substr(done));
}

bool holdsWrittenDot(std::string_view s)
{
    return nextWrittenDot(s, 0) < s.size();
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
    if (!signs.hidden)
        signs.hidden = holdsWrittenDot(s);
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
    return holdsWrittenDot(out) ? withWrittenOutRevealed(out) : out;
}

std::size_t nextWrittenDot(std::string_view s, std::size_t from)
{
    for (std::size_t at = nextDotWord(s, from); at < s.size(); at = nextDotWord(s, at + 1))
        if (writtenSignAt(s, at))
            return at;
    return s.size();
}

}  // namespace verdalix::text
