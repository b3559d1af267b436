// SPDX-License-Identifier: GPL-3.0-or-later
#include "domain_names.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <idn2.h>
#include <libpsl.h>
#include <memory>
#include <vector>

#include "primitives.h"

namespace verdalix::text {

namespace {

// The newest list on the machine: the one built into libpsl, or Debian's
// publicsuffix data when that is newer.
const psl_ctx_t* suffixList()
{
    static const psl_ctx_t* const list = [] {
        const psl_ctx_t* latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    return list;
}

bool endsWithLabel(std::string_view name, std::string_view suffix)
{
    if (name == suffix)
        return true;
    return name.size() > suffix.size() && name.ends_with(suffix) && name[name.size() - suffix.size() - 1] == '.';
}

// Optimal string alignment distance: insertions, deletions, substitutions
// and swaps of two neighbours, each 1. For names up to kLongest bytes,
// which every provider's is.
constexpr std::size_t kLongest = 31;

std::size_t typingDistance(std::string_view a, std::string_view b)
{
    using Row = std::array<std::uint8_t, kLongest + 1>;
    Row twoBack {}, back {}, row {};
    const std::size_t n = a.size(), m = b.size();
    for (std::size_t j = 0; j <= m; ++j)
        back[j] = static_cast<std::uint8_t>(j);
    for (std::size_t i = 1; i <= n; ++i) {
        row[0] = static_cast<std::uint8_t>(i);
        for (std::size_t j = 1; j <= m; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            int d = std::min({back[j] + 1, row[j - 1] + 1, back[j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d = std::min(d, twoBack[j - 2] + 1);
            row[j] = static_cast<std::uint8_t>(d);
        }
        twoBack = back;
        back = row;
    }
    return back[m];
}

// The providers most of our users' addresses are at, and their own other
// domains, which are no slips.
constexpr std::string_view kProviders[] = {
    "qq.com",     "vip.qq.com", "foxmail.com", "163.com",        "126.com",   "yeah.net",  "vip.163.com", "188.com",
    "sina.com",   "sina.cn",    "sina.com.cn", "vip.sina.com",   "sohu.com",  "139.com",   "189.cn",      "wo.cn",
    "aliyun.com", "tom.com",    "gmail.com",   "googlemail.com", "yahoo.com", "ymail.com", "hotmail.com", "outlook.com",
    "live.com",   "msn.com",    "icloud.com",  "me.com",         "mac.com",   "aol.com",   "mail.com",    "email.com",
    "gmx.de",     "gmx.net",    "gmx.com",     "web.de",         "yandex.ru", "mail.ru",
};

// Whether a and b may be one slip apart: every slip leaves all but at most
// two neighbouring bytes in their places from the front or from the back.
bool mayBeOneSlipApart(std::string_view a, std::string_view b)
{
    const std::size_t shorter = std::min(a.size(), b.size());
    const std::size_t longer = std::max(a.size(), b.size());
    if (longer - shorter > 1)
        return false;
    std::size_t front = 0;
    while (front < shorter && a[front] == b[front])
        ++front;
    std::size_t back = 0;
    while (back < shorter - front && a[a.size() - 1 - back] == b[b.size() - 1 - back])
        ++back;
    return front + back + 2 >= longer;
}

// Keys that touch on a QWERTY keyboard, whose rows are staggered: a key
// touches its row's neighbours, the two above it and the two below it.
bool keysTouch(char a, char b)
{
    static constexpr std::array<std::string_view, 4> kRows = {"1234567890-", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
    const auto place = [](char c) -> std::pair<int, int> {
        for (int r = 0; r < static_cast<int>(kRows.size()); ++r)
            if (const std::size_t i = kRows[r].find(c); i != std::string_view::npos)
                return {r, static_cast<int>(i)};
        return {-1, -1};
    };
    const auto [ra, ia] = place(a);
    const auto [rb, ib] = place(b);
    if (ra < 0 || rb < 0 || a == b)
        return false;
    if (ra == rb)
        return ia - ib == 1 || ib - ia == 1;
    if (rb == ra - 1)
        return ib == ia || ib == ia + 1;
    if (rb == ra + 1)
        return ib == ia || ib == ia - 1;
    return false;
}

// Whether typed, one edit away from meant, is a slip a hand makes: two
// letters swapped, a key pressed for its neighbour, a letter doubled or a
// neighbouring key struck with it, or a letter dropped. The first letter
// is what a writer aims at: one added before it or dropping it makes
// another word (olive, cloud), not a slip.
bool isHandSlip(std::string_view typed, std::string_view meant)
{
    std::size_t i = 0;
    while (i < typed.size() && i < meant.size() && typed[i] == meant[i])
        ++i;
    if (typed.size() == meant.size()) {
        const bool swapped = i + 1 < typed.size() && typed[i] == meant[i + 1] && typed[i + 1] == meant[i];
        return swapped || keysTouch(typed[i], meant[i]);
    }
    if (i == 0)
        return false;
    if (typed.size() < meant.size())
        return true;
    const char added = typed[i];
    const char before = typed[i - 1];
    const char after = i + 1 < typed.size() ? typed[i + 1] : '\0';
    return added == before || added == after || keysTouch(added, before) || keysTouch(added, after);
}

// Before the last dot: "vip.qq" of "vip.qq.com".
std::string_view withoutTopLevel(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

}  // namespace

std::optional<std::string> asciiDomain(std::string_view utf8Domain)
{
    const std::string name(utf8Domain);
    char* out = nullptr;
    if (idn2_lookup_u8(reinterpret_cast<const uint8_t*>(name.c_str()), reinterpret_cast<uint8_t**>(&out),
                       IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL) != IDN2_OK) {
        // A name IDNA2008 alone refuses may still pass with the Unicode
        // mapping (upper case, full-width forms).
        if (idn2_lookup_u8(reinterpret_cast<const uint8_t*>(name.c_str()), reinterpret_cast<uint8_t**>(&out),
                           IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL | IDN2_ALLOW_UNASSIGNED) != IDN2_OK)
            return std::nullopt;
    }
    std::unique_ptr<char, decltype(&idn2_free)> owned(out, &idn2_free);
    return lowerCase(out, CodePage::utf8());
}

bool hasKnownSuffix(std::string_view ascii)
{
    // Some top-level domains are listed only by their second levels
    // ("co.za", "org.za", not "za"): a suffix of any length the list names
    // makes it known.
    for (std::size_t from = 0; from < ascii.size();) {
        const std::string suffix(ascii.substr(from));
        if (psl_is_public_suffix2(suffixList(), suffix.c_str(), PSL_TYPE_ICANN | PSL_TYPE_NO_STAR_RULE) != 0)
            return true;
        const std::size_t dot = ascii.find('.', from);
        if (dot == std::string_view::npos)
            break;
        from = dot + 1;
    }
    return false;
}

bool isPublicSuffix(std::string_view ascii)
{
    const std::string name(ascii);
    return psl_is_public_suffix2(suffixList(), name.c_str(), PSL_TYPE_ICANN | PSL_TYPE_NO_STAR_RULE) != 0;
}

bool isSpecialUse(std::string_view ascii)
{
    static constexpr std::array<std::string_view, 13> kReserved = {
        "localhost", "test",        "invalid",     "example",     "local",     "onion",      "alt",
        "internal",  "example.com", "example.net", "example.org", "home.arpa", "localdomain"};
    return std::any_of(kReserved.begin(), kReserved.end(),
                       [ascii](std::string_view r) { return endsWithLabel(ascii, r); });
}

std::optional<std::string> probableProvider(std::string_view ascii)
{
    if (ascii.size() > kLongest ||
        std::find(std::begin(kProviders), std::end(kProviders), ascii) != std::end(kProviders))
        return std::nullopt;
    for (std::string_view provider : kProviders) {
        if (!mayBeOneSlipApart(ascii, provider) || typingDistance(ascii, provider) != 1 || !isHandSlip(ascii, provider))
            continue;
        // A slip in a name as short as "qq" or "163" is too often another
        // real name: only its top-level domain may have slipped.
        const bool shortName = provider.find('.') <= 3;
        if (!shortName || withoutTopLevel(ascii) == withoutTopLevel(provider))
            return std::string(provider);
    }
    return std::nullopt;
}

}  // namespace verdalix::text
