// SPDX-License-Identifier: GPL-3.0-or-later
#include "address_checks.h"

#include <algorithm>
#include <array>
#include <vector>

#include "bare_addresses.h"
#include "primitives.h"

namespace verdalix::text {

namespace {

// A line drawn with one repeated character, as extraction's separator or a
// mail's rule line is: "-----", "=====", "*****".
bool isSeparatorLine(std::string_view entry)
{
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
    const auto& wide = cp.isDoubleByte() ? cp936 : utf8;
    while (!rest.empty()) {
        if (std::string_view(".,;:)>!?\"']}").find(rest.front()) != std::string_view::npos) {
            rest.remove_prefix(1);
            continue;
        }
        const auto w = std::find_if(wide.begin(), wide.end(), [&](std::string_view p) { return rest.starts_with(p); });
        if (w == wide.end())
            return false;
        rest.remove_prefix(w->size());
    }
    return true;
}

constexpr std::array<std::string_view, 14> kFileExtensions = {
    "png", "jpg", "jpeg", "gif", "css", "js", "svg", "webp", "bmp", "ico", "pdf", "txt", "htm", "html"};

}  // namespace

std::optional<std::string> suspicionOf(std::string_view entry, CodePage cp)
{
    if (entry.size() > 254)
        return "longer than 254 bytes";
    if (isSeparatorLine(entry))
        return "separator line";
    const auto ats = std::count(entry.begin(), entry.end(), '@');
    if (ats == 0)
        return "no @";
    if (ats > 1)
        return "several @";
    const std::string_view domain = entry.substr(entry.find('@') + 1);
    const std::vector<std::string> bare = bareAddresses(entry, cp);
    // The entry begins with its one address (taken from it, so only the
    // domain's case can differ).
    const bool beginsWithIt = bare.size() == 1 && entry.size() >= bare[0].size() &&
                              equalNoCase(entry.substr(0, bare[0].size()), bare[0], cp);
    if (!beginsWithIt || entry.size() != bare[0].size()) {
        if (beginsWithIt && isPunctuationOnly(entry.substr(bare[0].size()), cp))
            return "trailing punctuation";
        if (domain.find('.') == std::string_view::npos)
            return "domain without a dot";
        return "text around the address";
    }
    const std::string last = lowerCase(domain.substr(domain.rfind('.') + 1), cp);
    if (std::find(kFileExtensions.begin(), kFileExtensions.end(), last) != kFileExtensions.end())
        return "file name, not a domain";
    return std::nullopt;
}

}  // namespace verdalix::text
