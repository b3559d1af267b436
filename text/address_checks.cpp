// SPDX-License-Identifier: GPL-3.0-or-later
#include "address_checks.h"

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "address_syntax.h"
#include "bare_addresses.h"
#include "domain_names.h"
#include "encoding.h"
#include "primitives.h"
#include "unicode_text.h"

namespace verdalix::text {

namespace {

// A line drawn with one repeated character, as extraction's separator or a
// mail's rule line is: "-----", "=====", "*****".
bool isSeparatorLine(std::string_view entry)
{
    // Two equal characters, such as "--", are too few to count. The test also keeps front() from
    // being called on an empty entry.
    if (entry.size() < 3)
        return false;
    const char c = entry.front();
    const bool drawn = c == '-' || c == '=' || c == '*' || c == '_' || c == '#' || c == '~' || c == '+';
    return drawn && std::all_of(entry.begin(), entry.end(), [c](char x) { return x == c; });
}

// Punctuation that sentences put after an address, half-width and
// full-width (，。；：）！？、 in the code page's bytes).
bool isPunctuationOnly(std::string_view rest, CodePage cp)
{
    static const std::vector<std::string_view> utf8 = {"，", "。", "；", "：", "）", "！", "？", "、", "》", "」"};
    static const std::vector<std::string_view> cp936 = {"\xA3\xAC", "\xA1\xA3", "\xA3\xBB", "\xA3\xBA", "\xA3\xA9",
                                                        "\xA3\xA1", "\xA3\xBF", "\xA1\xA2", "\xA1\xB7", "\xA1\xB9"};
    // The entry is still in its own code page here, so the wide marks are compared as that page's
    // bytes, without decoding.
    const auto& wide = cp.isDoubleByte() ? cp936 : utf8;
    while (!rest.empty()) {
        if (std::string_view(".,;:)>!?\"']}").find(rest.front()) != std::string_view::npos) {
            rest.remove_prefix(1);
            continue;
        }
        const auto w = std::find_if(wide.begin(), wide.end(), [&](std::string_view p) { return rest.starts_with(p); });
        if (w == wide.end())
            return false;
        // Dropping the whole mark keeps `rest` at the start of a character. Dropping one byte
        // would leave a trail byte to be compared as if it were a character.
        rest.remove_prefix(w->size());
    }
    return true;
}

// Lower-cased: A..Z only, for text that is ASCII.
std::string asciiLowered(std::string_view s)
{
    return lowerCase(s, CodePage::utf8());
}

// Only non-ASCII text of a double-byte page is decoded. ASCII reads the same in both, and other
// text is copied as it stands, taken to be UTF-8.
std::string toUtf8(std::string_view entry, CodePage cp)
{
    return cp.isDoubleByte() && !isAscii(entry) ? decodeToUtf8(entry, cp) : std::string(entry);
}

// The reason the entry, which is not one address alone, is suspicious.
std::string reasonForText(std::string_view entry, CodePage cp)
{
    const std::vector<std::string> bare = bareAddresses(entry, cp);
    // The entry begins with its one address (taken from it, so only the
    // domain's case can differ).
    const bool beginsWithIt =
        bare.size() == 1 && entry.size() >= bare[0].size() && equalNoCase(entry.substr(0, bare[0].size()), bare[0], cp);
    if (beginsWithIt && isPunctuationOnly(entry.substr(bare[0].size()), cp))
        return "trailing punctuation";
    // Only what follows the "@" is searched, so the dot in "first.last@host" does not count.
    if (entry.substr(entry.find('@') + 1).find('.') == std::string_view::npos)
        return "domain without a dot";
    return "text around the address";
}

// A quoted local part may hold dots anywhere. An unquoted one must have at least one byte, as
// front() and back() need it.
bool misplacedDot(const AddressParts& parts)
{
    if (parts.quoted)
        return false;
    const std::string_view l = parts.local;
    return l.front() == '.' || l.back() == '.' || l.find("..") != std::string_view::npos;
}

bool badAsciiLabel(std::string_view label)
{
    // The empty test must come first, since front() and back() need a character. 63 bytes is the
    // DNS limit for a label.
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
        return true;
    return !std::all_of(label.begin(), label.end(),
                        [](char c) { return isAsciiAlnum(static_cast<unsigned char>(c)) || c == '-'; });
}

// Each label of the ASCII form of a domain.
bool anyLabel(std::string_view domain, const std::function<bool(std::string_view)>& test)
{
    // Stops at the first label for which `test` is true. Empty labels are passed on too: "a..com"
    // gives "a", "" and "com", and a dot at the end gives a last empty label. This is how the
    // callers find doubled and trailing dots.
    std::size_t from = 0;
    while (true) {
        const std::size_t dot = domain.find('.', from);
        if (test(domain.substr(from, dot == std::string_view::npos ? std::string_view::npos : dot - from)))
            return true;
        if (dot == std::string_view::npos)
            return false;
        from = dot + 1;
    }
}

constexpr std::array<std::string_view, 14> kFileExtensions = {"png",  "jpg", "jpeg", "gif", "css", "js",  "svg",
                                                              "webp", "bmp", "ico",  "pdf", "txt", "htm", "html"};

// Mailboxes of a function, not a person: RFC 2142's, the system's own and
// the list servers'.
constexpr std::array<std::string_view, 28> kRoleAccounts = {
    "info",       "marketing",  "sales",         "support", "abuse",     "noc",           "security",
    "postmaster", "hostmaster", "usenet",        "news",    "webmaster", "www",           "uucp",
    "ftp",        "admin",      "administrator", "root",    "nobody",    "mailer-daemon", "daemon",
    "listserv",   "majordomo",  "bounce",        "bounces", "list",      "sympa",         "mailman"};

// These are compared with the result of wordsOf, where "." and "_" are already "-", so spellings
// with a hyphen or none are enough.
constexpr std::array<std::string_view, 4> kNoReply = {"noreply", "donotreply", "no-reply", "do-not-reply"};

// A local part's words: what separators (".", "-", "_") and a digit run
// at its end leave. "no_reply" and "no.reply" are "no-reply".
std::string wordsOf(std::string_view box)
{
    // Digits go before separators are changed, and only from the end: "no_reply12" becomes
    // "no-reply" and "sales2" becomes "sales", but "info-2" keeps its hyphen as "info-". A box of
    // digits alone becomes empty.
    while (!box.empty() && box.back() >= '0' && box.back() <= '9')
        box.remove_suffix(1);
    std::string words(box);
    std::replace_if(
        words.begin(), words.end(), [](char c) { return c == '.' || c == '_'; }, '-');
    return words;
}

// Whether the words hold a no-reply name as whole words: "mail-noreply",
// "noreply-alerts", not "noreplyguy".
bool isNoReply(std::string_view words)
{
    return std::any_of(kNoReply.begin(), kNoReply.end(), [&](std::string_view name) {
        // A hit inside a longer word does not end the search. In "xnoreply-noreply" the hit at 1
        // follows an "x" and fails, then the one at 9 follows "-" and ends the text, so it counts.
        for (std::size_t at = words.find(name); at != std::string_view::npos; at = words.find(name, at + 1)) {
            const bool startsWord = at == 0 || words[at - 1] == '-';
            const std::size_t end = at + name.size();
            if (startsWord && (end == words.size() || words[end] == '-'))
                return true;
        }
        return false;
    });
}

bool isRoleAccount(std::string_view words)
{
    // The whole text must match: "sales" is a role account, "sales-team" is not.
    if (std::find(kRoleAccounts.begin(), kRoleAccounts.end(), words) != kRoleAccounts.end())
        return true;
    // A list's own addresses: "debian-devel-request", "owner-bugtraq".
    return words.ends_with("-request") || words.ends_with("-owner") || words.starts_with("owner-");
}

// Addresses big services send from or take replies at, which no person reads.
bool isAutomatic(std::string_view box, std::string_view domain)
{
    static constexpr struct {
        std::string_view box;
        std::string_view domain;
    } kAutomatic[] = {
        {"reply", "reply.github.com"},
        {"notifications", "github.com"},
        {"noreply", "github.com"},
        {"incoming", "gitlab.com"},
        {"gitlab", "mg.gitlab.com"},
        {"reply", "reply.facebookmail.com"},
        {"notification", "facebookmail.com"},
        {"notify", "twitter.com"},
        {"messages-noreply", "linkedin.com"},
        {"invitations", "linkedin.com"},
        {"calendar-notification", "google.com"},
    };
    // A table row needs both box and domain to be equal, while the three domain prefixes are
    // enough with any box. The box comes without its "+" tag but with its digits and separators,
    // unlike the words used by the tests before.
    return std::any_of(std::begin(kAutomatic), std::end(kAutomatic),
                       [&](const auto& a) { return a.box == box && a.domain == domain; }) ||
        domain.starts_with("reply.") || domain.starts_with("bounce.") || domain.starts_with("bounces.");
}

// Expects parts taken from UTF-8 text, so lengths are in UTF-8 bytes. The order of the tests
// decides which reason is given when several apply.
std::optional<std::string> reasonForAddress(const AddressParts& parts, bool lookForSlips)
{
    if (parts.local.size() > 64)
        return "local part longer than 64 bytes";
    if (misplacedDot(parts))
        return "dot misplaced in the local part";
    if (parts.domain.find('.') == std::string_view::npos)
        return "domain without a dot";
    // Both branches below leave the lower-case ASCII form here, which the later lookups and
    // comparisons use.
    std::string domain;
    if (isAscii(parts.domain)) {
        domain = asciiLowered(parts.domain);
        if (anyLabel(domain, badAsciiLabel) || domain.size() > 253)
            return "bad domain label";
        // An ASCII form must decode to a name IDNA allows.
        if (domain.find("xn--") != std::string::npos && !asciiDomain(domain))
            return "not a valid international domain";
    } else {
        // Only empty labels and outer hyphens are judged before conversion. Lengths wait for the
        // ASCII form, which is what DNS limits and which can be longer than the Unicode one.
        if (anyLabel(parts.domain, [](std::string_view l) { return l.empty() || l.front() == '-' || l.back() == '-'; }))
            return "bad domain label";
        const std::optional<std::string> ascii = asciiDomain(parts.domain);
        if (!ascii)
            return "not a valid international domain";
        domain = *ascii;
        if (anyLabel(domain, badAsciiLabel) || domain.size() > 253)
            return "bad domain label";
    }
    const std::string_view last = std::string_view(domain).substr(domain.rfind('.') + 1);
    if (std::find(kFileExtensions.begin(), kFileExtensions.end(), last) != kFileExtensions.end())
        return "file name, not a domain";
    if (isSpecialUse(domain))
        return "special-use domain";
    // Asked before the suffix tests, so that a slip in the last label can be answered with the
    // provider's name and not just as an unknown suffix.
    if (const std::optional<std::string> meant = lookForSlips ? probableProvider(domain) : std::nullopt)
        return "probably meant " + *meant;
    if (!hasKnownSuffix(domain))
        return "no known public suffix";
    if (isPublicSuffix(domain))
        return "domain is a public suffix";
    const std::string local = asciiLowered(parts.local);
    // What follows "+" is a tag, not part of the mailbox name: "Sales+eu" is judged as "sales".
    // Without a "+", find gives npos and the whole local part stays.
    const std::string box = local.substr(0, local.find('+'));
    const std::string words = wordsOf(box);
    if (isNoReply(words))
        return "no-reply address";
    if (isRoleAccount(words))
        return "role account";
    if (isAutomatic(box, domain))
        return "automatic address";
    return std::nullopt;
}

std::uint64_t hashOf(std::string_view key)
{
    // Two different keys may share a hash, so a match only marks a candidate; SameMailboxes groups
    // by the full key.
    return std::hash<std::string_view> {}(key);
}

}  // namespace

bool withinAddressLengths(std::string_view address)
{
    const std::size_t at = address.rfind('@');
    // The index of the last "@" is also the number of bytes before it, so it serves as the local
    // part's length.
    if (address.size() > 254 || at == std::string_view::npos || at > 64)
        return false;
    bool within = true;
    anyLabel(address.substr(at + 1), [&](std::string_view label) {
        std::size_t characters = 0;
        // UTF-8 continuation bytes (10xxxxxx) are skipped, so "é", two bytes long, counts as one
        // character.
        for (const char c : label)
            characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        within = characters <= 63;
        // Returning true stops anyLabel at the first label that is too long, so a later short
        // label cannot set `within` back to true.
        return !within;
    });
    return within;
}

// The length is tested on the entry's own bytes, before any decoding. The count of "@" then comes
// before the parse result is used, so reasonForText is reached only with exactly one "@".
std::optional<std::string> suspicionOf(std::string_view entry, CodePage cp, bool lookForSlips)
{
    if (entry.size() > 254)
        return "longer than 254 bytes";
    if (isSeparatorLine(entry))
        return "separator line";
    const std::string utf8 = toUtf8(entry, cp);
    const std::optional<AddressParts> parts = addressParts(utf8);
    // An "@" inside a quoted local part is no separator.
    const std::string_view afterQuote =
        parts && parts->quoted ? std::string_view(utf8).substr(parts->local.size()) : std::string_view(utf8);
    // With the quoted part cut off, "a@b"@example.com counts one "@" and not two.
    const auto ats = std::count(afterQuote.begin(), afterQuote.end(), '@');
    if (ats == 0)
        return "no @";
    if (ats > 1)
        return "several @";
    if (!parts)
        return reasonForText(entry, cp);
    return reasonForAddress(*parts, lookForSlips);
}

// Makes none of suspicionOf's judgements: a role account still has a domain here. The result is
// also empty when a Unicode domain has no ASCII form.
std::optional<std::string> mailDomainOf(std::string_view entry, CodePage cp)
{
    const std::string utf8 = toUtf8(entry, cp);
    const std::optional<AddressParts> parts = addressParts(utf8);
    if (!parts)
        return std::nullopt;
    if (isAscii(parts->domain))
        return asciiLowered(parts->domain);
    return asciiDomain(parts->domain);
}

std::string mailboxKey(std::string_view entry, CodePage cp)
{
    const std::string utf8 = toUtf8(entry, cp);
    const auto lowered = [](std::string_view t) { return isAscii(t) ? asciiLowered(t) : lowerCaseUtf8(t); };
    const std::optional<AddressParts> parts = addressParts(utf8);
    // Text that is not one address still gets a key, its lower-cased self, so such entries can be
    // grouped as well.
    if (!parts)
        return lowered(utf8);
    std::string key = lowered(parts->local) + "@";
    // Only a name in Unicode or in an ASCII form has another spelling.
    const bool international = !isAscii(parts->domain) || utf8.find("xn--") != std::string::npos;
    const std::optional<std::string> ascii = international ? asciiDomain(parts->domain) : std::nullopt;
    return key + (ascii ? *ascii : lowered(parts->domain));
}

// The hash's position in inOrder_ is the entry's place in the pass, which `find` relies on.
void SameMailboxes::count(std::string_view entry)
{
    inOrder_.push_back(hashOf(mailboxKey(entry, cp_)));
}

void SameMailboxes::find(std::string_view entry)
{
    // Done once, at the first `find`. Entries counted after that are missing from repeated_, so
    // the first pass must be complete by then. The sort works on a copy because inOrder_ has to
    // keep the order of the entries.
    if (!sorted_) {
        // The hashes that stand more than once: few, so looked up fast.
        std::vector<std::uint64_t> all = inOrder_;
        std::sort(all.begin(), all.end());
        // Equal hashes are neighbours after sorting. For 5, 5, 5, 7 the second 5 is added and the
        // third is skipped, as it is already last in repeated_. The list comes out ascending, as
        // binary_search needs.
        for (std::size_t i = 1; i < all.size(); ++i)
            if (all[i] == all[i - 1] && (repeated_.empty() || repeated_.back() != all[i]))
                repeated_.push_back(all[i]);
        sorted_ = true;
    }
    if (found_ >= inOrder_.size())
        return;
    // The hash is taken by position, not computed again, so a different order in the second pass
    // would pair entries with the wrong hashes. Only entries with a repeated hash pay for a second
    // key.
    const std::uint64_t hash = inOrder_[found_++];
    if (std::binary_search(repeated_.begin(), repeated_.end(), hash))
        groups_[mailboxKey(entry, cp_)].emplace_back(entry);
}

std::optional<std::string> SameMailboxes::reasonFor(std::string_view entry) const
{
    if (groups_.empty())
        return std::nullopt;
    const auto group = groups_.find(mailboxKey(entry, cp_));
    if (group == groups_.end())
        return std::nullopt;
    for (const std::string& other : group->second)
        if (other != entry)
            return "same mailbox as " + other;
    return std::nullopt;
}

}  // namespace verdalix::text
