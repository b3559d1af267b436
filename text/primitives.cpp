// SPDX-License-Identifier: GPL-3.0-or-later
#include "primitives.h"

namespace verdalix::text {

// Slices, compares, lowers and quotes byte strings. Slicing returns views into the caller's
// memory, so a result lives only as long as those bytes. Case-blind equality lowers both sides by
// code page, while the prefix test folds plain A..Z byte by byte.
std::string_view substring(std::string_view s, long long p, long long k)
{
    const long long q = p < 1 ? 1 : p;
    const auto len = static_cast<long long>(s.size());
    if (s.empty() || q > len || k <= 0)
        return {};
    // For "hello" with p 4 and k 10, len - q + 1 is 2, so "lo" comes back. The check above keeps
    // substr from throwing on a start past the end.
    return s.substr(static_cast<std::size_t>(q - 1), static_cast<std::size_t>(std::min(k, len - q + 1)));
}

std::string_view trim(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && isTrimByte(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && isTrimByte(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

void lowerCaseInPlace(std::string& s, CodePage cp)
{
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        // A second byte can have the value of a letter A..Z, and lowering it would make another
        // character. A lead byte at the very end just ends the loop.
        if (cp.isLeadByte(b)) {
            ++i;  // the second byte belongs to the character
        } else if (b >= 'A' && b <= 'Z') {
            s[i] = static_cast<char>(b + ('a' - 'A'));
        }
    }
}

std::string lowerCase(std::string_view s, CodePage cp)
{
    std::string copy(s);
    lowerCaseInPlace(copy, cp);
    return copy;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(s[i]) != lower(prefix[i]))
            return false;
    return true;
}

bool isAscii(std::string_view s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool equalNoCase(std::string_view s, std::string_view t, CodePage cp)
{
    // Lowering keeps lengths, so unequal sizes settle it before any copy is made.
    return s.size() == t.size() && lowerCase(s, cp) == lowerCase(t, cp);
}

std::string quoted(std::string_view s, char quote)
{
    std::string q;
    q.reserve(s.size() + 2);
    q += quote;
    for (char c : s) {
        q += c;
        // With '"' as the quote, a"b becomes "a""b".
        if (c == quote)
            q += quote;
    }
    q += quote;
    return q;
}

}  // namespace verdalix::text
