// SPDX-License-Identifier: GPL-3.0-or-later
#include "address_syntax.h"

#include "unicode_text.h"

namespace verdalix::text {

namespace {

// Every character of s passes `ascii` (ASCII) or is a word character.
template <typename AsciiTest> bool allOf(std::string_view s, AsciiTest ascii)
{
    for (std::size_t i = 0; i < s.size();) {
        const Utf8Char c = utf8At(s, i);
        // The ASCII test sees only codes below 0x80, so a letter such as "é" is judged by
        // isWordCharacter alone. An empty s passes, which leaves emptiness to the callers.
        if (c.code < 0x80 ? !ascii(static_cast<unsigned char>(c.code)) : !isWordCharacter(c.code))
            return false;
        i += c.length;
    }
    return true;
}

// The length of the quoted string at the start of s, or 0.
std::size_t quotedLength(std::string_view s)
{
    if (s.empty() || s[0] != '"')
        return 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        // A backslash takes the next byte with it, so in "a\"b" the inner quote does not close the
        // string.
        if (c == '\\')
            ++i;
        else if (c == '"')
            return i + 1;
        else if (c < 0x20 || c == 0x7F)
            return 0;
    }
    return 0;
}

}  // namespace

std::optional<AddressParts> addressParts(std::string_view utf8)
{
    AddressParts parts;
    std::size_t at = 0;
    // An empty pair of quotes has length 2 and goes to the unquoted branch, where the quote fails
    // isAtext.
    if (const std::size_t q = quotedLength(utf8); q > 2) {
        if (q >= utf8.size() || utf8[q] != '@')
            return std::nullopt;
        at = q;
        parts.quoted = true;
    } else {
        // The first "@" splits the text; a second one lands in the domain and is refused there.
        at = utf8.find('@');
        if (at == std::string_view::npos || at == 0)
            return std::nullopt;
        if (!allOf(utf8.substr(0, at), [](unsigned char c) { return isAtext(c) || c == '.'; }))
            return std::nullopt;
    }
    // Both parts are views into utf8 and last only as long as its bytes.
    parts.local = utf8.substr(0, at);
    parts.domain = utf8.substr(at + 1);
    const bool domainChars =
        allOf(parts.domain, [](unsigned char c) { return isAsciiAlnum(c) || c == '-' || c == '_' || c == '.'; });
    if (parts.domain.empty() || !domainChars || parts.domain.back() == '.')
        return std::nullopt;
    return parts;
}

}  // namespace verdalix::text
