// SPDX-License-Identifier: GPL-3.0-or-later
#include "address_scanner.h"

#include <algorithm>
#include <optional>

#include "address_syntax.h"
#include "domain_names.h"
#include "primitives.h"
#include "unicode_text.h"

namespace verdalix::text {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// In a URL's query "/?#&=;" separate values; in text they may be atext.
bool isLocalAscii(unsigned char c, bool inUrl)
{
    if (inUrl && (c == '/' || c == '?' || c == '#' || c == '&' || c == '=' || c == ';'))
        return false;
    return isAtext(c) || c == '.';
}

// A name an assignment may have in configuration, headers and certificate
// subjects: "reply-to", "envelope-from", "CN=x/emailAddress".
bool isAssignmentName(std::string_view s)
{
    if (s.empty() || !(isAsciiLetter(static_cast<unsigned char>(s[0])) || s[0] == '_'))
        return false;
    for (char c : s)
        if (!isAsciiAlnum(static_cast<unsigned char>(c)) && c != '_' && c != '.' && c != '-' && c != '/')
            return false;
    return true;
}

// "example.com" in "bounce-user=example.com@lists.example.org": a list's
// return address holds the subscriber's domain after "=".
bool isDomainValue(std::string_view s)
{
    return s.find('.') != std::string_view::npos && isAscii(s) && hasKnownSuffix(lowerCase(s, CodePage::utf8()));
}

bool isIdentifier(std::string_view s)
{
    if (s.empty() || !(isAsciiLetter(static_cast<unsigned char>(s[0])) || s[0] == '_'))
        return false;
    for (char c : s)
        if (!isAsciiAlnum(static_cast<unsigned char>(c)) && c != '_' && c != '.')
            return false;
    return true;
}

// The start of the quoted local part that ends at s[at - 1], or kNone.
std::size_t quotedStart(std::string_view s, std::size_t at, std::size_t floor)
{
    for (std::size_t i = at - 1; i > floor;) {
        --i;
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F)
            return kNone;
        if (c == '"' && !(i > floor && s[i - 1] == '\\'))
            return i + 2 < at && isWholeText(s.substr(i + 1, at - 2 - i)) ? i : kNone;
    }
    return kNone;
}

// What stands before the local part but is no part of it: an opening
// quote, "NAME=", "--option=", leading dots and punctuation. Gives the
// local part's start, or kNone when nothing is left of it.
std::size_t trimLocal(std::string_view s, std::size_t start, std::size_t at)
{
    // Each cut may bare another ("--x='a=b@..."): cut until none applies.
    for (std::size_t before = kNone; before != start;) {
        before = start;
        for (std::size_t p = at; p-- > start;) {
            const auto c = static_cast<unsigned char>(s[p]);
            const bool afterWord = p > start &&
                (static_cast<unsigned char>(s[p - 1]) >= 0x80 || isAsciiAlnum(static_cast<unsigned char>(s[p - 1])));
            // A backquote opens a quote wherever it stands (roff's
            // "\*(C`name@..."); an apostrophe only where no word is before
            // it ("o'brien@...").
            if (c == '`' || (c == '\'' && !afterWord)) {
                start = p + 1;
                break;
            }
        }
        // A TeX command's argument ("\texttt{name@...}").
        if (start > 0 && s[start - 1] == '\\') {
            if (const std::size_t brace = s.substr(start, at - start).rfind('{'); brace != kNone)
                start += brace + 1;
        }
        // A path of hosts before the mailbox ("host!name@...", a time's
        // "15Z!name@..."): the mailbox is what follows the last "!".
        if (const std::size_t bang = s.substr(start, at - start).rfind('!'); bang != kNone)
            start += bang + 1;
        // Markup and punctuation glued to the front ("*bold*", roff's
        // "\&", "?cc=") are no part of it, though the rules would allow them.
        while (start < at && std::string_view(".!#$%&*+/=?^`{|}~").find(s[start]) != std::string_view::npos)
            ++start;
        const std::string_view run = s.substr(start, at - start);
        if (const std::size_t eq = run.find('='); eq != kNone && eq + 1 < run.size()) {
            const bool option = run[0] == '-';
            const std::string_view name = run.substr(0, eq);
            const bool assignment = run.find('=', eq + 1) == kNone &&
                (isIdentifier(name) || (isAssignmentName(name) && !isDomainValue(run.substr(eq + 1))));
            if (option || assignment)
                start += eq + 1;
        }
        // The last part of a certificate's subject ("CN=x/emailAddress=").
        const std::string_view rest = s.substr(start, at - start);
        if (const std::size_t eq = rest.rfind('='); eq != kNone && eq + 1 < rest.size()) {
            const std::size_t slash = rest.rfind('/', eq);
            if (slash != kNone && isIdentifier(rest.substr(slash + 1, eq - slash - 1)))
                start += eq + 1;
        }
    }
    if (start == at || s[at - 1] == '.')
        return kNone;
    return start;
}

std::size_t localStart(std::string_view s, std::size_t at, std::size_t floor, bool inUrl)
{
    if (at > floor && s[at - 1] == '"')
        return quotedStart(s, at, floor);
    std::size_t start = at;
    bool rightAsciiWord = false, rightSpaceless = false;
    while (start > floor) {
        const Utf8Char c = utf8Before(s, start);
        if (start - c.length < floor)
            break;
        if (c.code < 0x80) {
            const auto b = static_cast<unsigned char>(c.code);
            if (!isLocalAscii(b, inUrl) || (isAsciiAlnum(b) && rightSpaceless))
                break;
            rightAsciiWord = isAsciiAlnum(b);
            rightSpaceless = false;
        } else {
            const bool spaceless = isSpacelessScript(c.code);
            if (!isWordCharacter(c.code) || (spaceless && rightAsciiWord))
                break;
            rightSpaceless = spaceless;
            rightAsciiWord = false;
        }
        start -= c.length;
    }
    // "x@gmail.cosomeone@gmail.com": two strings glued with nothing
    // between, the domain of one running into the local part of the next.
    // Which part is which cannot be told: neither is taken.
    if (start > floor + 1 && s[start - 1] == '@') {
        const auto before = static_cast<unsigned char>(s[start - 2]);
        if (isAsciiAlnum(before) || before == '.' || before == '-')
            return kNone;
    }
    return trimLocal(s, start, at);
}

// The end of the run of domain characters from s[from], before `limit`.
std::size_t domainRunEnd(std::string_view s, std::size_t from, std::size_t limit)
{
    std::size_t i = from;
    bool leftAsciiWord = false, leftSpaceless = false;
    while (i < limit) {
        const Utf8Char c = utf8At(s, i);
        if (i + c.length > limit)
            break;
        if (c.code < 0x80) {
            const auto b = static_cast<unsigned char>(c.code);
            if (!(isAsciiAlnum(b) || b == '-' || b == '.') || (isAsciiAlnum(b) && leftSpaceless))
                break;
            leftAsciiWord = isAsciiAlnum(b);
            leftSpaceless = false;
        } else {
            const bool spaceless = isSpacelessScript(c.code);
            if (!isWordCharacter(c.code) || (spaceless && leftAsciiWord))
                break;
            leftSpaceless = spaceless;
            leftAsciiWord = false;
        }
        i += c.length;
    }
    return i;
}

// A top-level label: letters only, at least two of them, or an ASCII
// form "xn--...".
bool isTopLevelLabel(std::string_view label)
{
    if (label.size() > 4 && (label[0] == 'x' || label[0] == 'X') && (label[1] == 'n' || label[1] == 'N') &&
        label.substr(2, 2) == "--")
        return true;
    std::size_t letters = 0;
    for (std::size_t i = 0; i < label.size();) {
        const Utf8Char c = utf8At(label, i);
        const bool letter = c.code < 0x80 ? isAsciiLetter(static_cast<unsigned char>(c.code)) : isLetterOrMark(c.code);
        if (!letter)
            return false;
        ++letters;
        i += c.length;
    }
    return letters >= 2;
}

// The domain at the start of d, cut to whole labels: the longest run of
// labels joined by single dots, at least two, the last a top-level label.
std::size_t domainLength(std::string_view d)
{
    std::size_t end = 0, good = 0, labels = 0;
    while (end < d.size()) {
        std::size_t label = end;
        while (label < d.size() && d[label] != '.')
            ++label;
        if (label == end || d[end] == '-' || d[label - 1] == '-')
            break;
        ++labels;
        if (labels >= 2 && isTopLevelLabel(d.substr(end, label - end)))
            good = label;
        if (label < d.size())
            end = label + 1;
        else
            break;
    }
    return good;
}

std::string loweredDomain(std::string_view domain)
{
    return isAscii(domain) ? lowerCase(domain, CodePage::utf8()) : lowerCaseUtf8(domain);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// s with each `escape` and two hexadecimal digits replaced by that byte
// ("%40" in a URL, "+40" in an Exchange wrapper).
std::string escapesDecoded(std::string_view s, char escape)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const int hi = s[i] == escape && i + 2 < s.size() ? hexValue(s[i + 1]) : -1;
        const int lo = hi >= 0 ? hexValue(s[i + 2]) : -1;
        if (lo >= 0) {
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

struct UrlSpan {
    std::size_t begin, end;  // the whole URL
    std::size_t readFrom;  // what of it holds addresses: query and fragment, or all of a mailto:
};

bool endsUrl(unsigned char c)
{
    return c <= 0x20 || c >= 0x80 || c == '"' || c == '\'' || c == '<' || c == '>' || c == '`';
}

std::size_t urlEnd(std::string_view s, std::size_t from)
{
    while (from < s.size() && !endsUrl(static_cast<unsigned char>(s[from])))
        ++from;
    return from;
}

bool isSchemeChar(unsigned char c)
{
    return isAsciiAlnum(c) || c == '+' || c == '-' || c == '.';
}

// The next URL at or after `from`: "scheme://..." or "mailto:...".
std::optional<UrlSpan> nextUrl(std::string_view s, std::size_t from)
{
    std::optional<UrlSpan> best;
    for (std::size_t p = s.find("://", from); p != kNone; p = s.find("://", p + 3)) {
        std::size_t b = p;
        while (b > from && isSchemeChar(static_cast<unsigned char>(s[b - 1])))
            --b;
        while (b < p && !isAsciiLetter(static_cast<unsigned char>(s[b])))
            ++b;
        if (b == p)
            continue;
        const std::size_t e = urlEnd(s, p + 3);
        const std::size_t path = s.find_first_of("/?#", p + 3);
        const std::size_t query = s.find_first_of("?#", path == kNone ? e : path);
        best = UrlSpan {b, e, query < e ? query : e};
        break;
    }
    for (std::size_t p = s.find(':', from); p != kNone && (!best || p < best->begin); p = s.find(':', p + 1)) {
        if (p < from + 6 || !startsWithNoCase(s.substr(p - 6, 6), "mailto"))
            continue;
        const std::size_t b = p - 6;
        if (b > 0 && isAsciiLetter(static_cast<unsigned char>(s[b - 1])))
            continue;
        best = UrlSpan {b, urlEnd(s, p + 1), p + 1};
        break;
    }
    return best;
}

void scan(std::string_view s, bool inUrl, std::vector<std::string>& out);

// What an Exchange gateway wrapped in a local part of its own
// ("IMCEANOTES-Jim+20Lokay+20+3Cjim+40x+2Ecom+3E+40ENRON", "IMCEAEX-_O=ORG_CN=JIM"):
// "+XX" is the byte XX, "_" a slash. Nothing when the local part is no wrapper.
std::optional<std::string> imceaInner(std::string_view local)
{
    if (!startsWithNoCase(local, "IMCEA"))
        return std::nullopt;
    const std::size_t dash = local.find('-');
    if (dash == kNone)
        return std::nullopt;
    for (std::size_t i = 5; i < dash; ++i)
        if (!isAsciiLetter(static_cast<unsigned char>(local[i])))
            return std::nullopt;
    std::string inner(local.substr(dash + 1));
    std::replace(inner.begin(), inner.end(), '_', '/');
    return escapesDecoded(inner, '+');
}

// The addresses of s[from, limit), which holds no URL.
void scanPlain(std::string_view s, std::size_t from, std::size_t limit, bool inUrl, std::vector<std::string>& out)
{
    std::size_t resume = from;  // no address starts before the end of the last one
    for (std::size_t at = s.find('@', from); at != kNone && at < limit; at = s.find('@', std::max(at + 1, resume))) {
        const std::size_t start = localStart(s, at, resume, inUrl);
        if (start == kNone)
            continue;
        const std::size_t run = domainRunEnd(s, at + 1, limit);
        const std::size_t length = domainLength(s.substr(at + 1, run - at - 1));
        if (length == 0)
            continue;
        // A domain running into another address ("@" and a domain) is
        // glued to it; one running into "@" and a word is written so by
        // mail gateways ("eserver@enron.com@ENRON") and is itself.
        if (const std::size_t next = at + 2 + length; next - 1 < limit && s[next - 1] == '@') {
            const std::size_t nextRun = domainRunEnd(s, next, limit);
            if (domainLength(s.substr(next, nextRun - next)) > 0)
                continue;
        }
        // Emphasis around it ("_name@example.com_") is no part of it.
        // What is left is trimmed as any local part is ("_=name@...": "=").
        const std::size_t end = at + 1 + length;
        const bool emphasis = s[start] == '_' && end < s.size() && s[end] == '_' && start + 1 < at;
        const std::size_t first = emphasis ? trimLocal(s, start + 1, at) : start;
        resume = at + 1 + length;
        if (first == kNone)
            continue;
        // A gateway's wrapper is no mailbox of its own: the address it
        // wraps is, if it wraps one.
        if (const std::optional<std::string> inner = imceaInner(s.substr(first, at - first))) {
            scan(*inner, inUrl, out);
            continue;
        }
        std::string address(s.substr(first, at - first + 1));
        address += loweredDomain(s.substr(at + 1, length));
        out.push_back(std::move(address));
    }
}

void scan(std::string_view s, bool inUrl, std::vector<std::string>& out)
{
    std::size_t from = 0;
    while (from < s.size()) {
        const std::optional<UrlSpan> url = nextUrl(s, from);
        const std::size_t textEnd = url ? url->begin : s.size();
        scanPlain(s, from, textEnd, inUrl, out);
        if (!url)
            break;
        if (url->readFrom < url->end)
            scan(escapesDecoded(s.substr(url->readFrom, url->end - url->readFrom), '%'), true, out);
        from = url->end;
    }
}

}  // namespace

void scanAddresses(std::string_view utf8, std::vector<std::string>& out)
{
    scan(utf8, false, out);
}

}  // namespace verdalix::text
