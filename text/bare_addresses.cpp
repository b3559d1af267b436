// SPDX-License-Identifier: GPL-3.0-or-later
#include "bare_addresses.h"

#include <cstring>

#include "primitives.h"

namespace verdalix::text {

namespace {

bool isAsciiAlnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isLocalChar(unsigned char c)
{
    return isAsciiAlnum(c) || (c != 0 && std::strchr("!#$%&'*+/=?^_`{|}~.-", c) != nullptr);
}

bool isDomainChar(unsigned char c)
{
    return isAsciiAlnum(c) || c == '-' || c == '.';
}

// Marks the bytes that are single characters of their own: in code page 936
// the two bytes of a double-byte character are neither.
std::vector<bool> singleBytes(std::string_view line, CodePage cp)
{
    std::vector<bool> single(line.size(), true);
    if (!cp.isDoubleByte())
        return single;  // UTF-8 never uses an ASCII byte inside a character
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (cp.isLeadByte(static_cast<unsigned char>(line[i])) && i + 1 < line.size()) {
            single[i] = single[i + 1] = false;
            ++i;
        } else if (static_cast<unsigned char>(line[i]) >= 0x80) {
            single[i] = false;
        }
    }
    return single;
}

// The domain at the start of d, cut to whole labels: the longest run of
// labels joined by single dots, at least two, the last of letters only.
std::size_t domainLength(std::string_view d)
{
    std::size_t end = 0, good = 0, labels = 0;
    while (end < d.size()) {
        std::size_t label = end;
        while (label < d.size() && (isAsciiAlnum(static_cast<unsigned char>(d[label])) || d[label] == '-'))
            ++label;
        if (label == end || d[end] == '-' || d[label - 1] == '-')
            break;
        ++labels;
        bool letters = true;
        for (std::size_t k = end; k < label; ++k)
            letters = letters && !(d[k] >= '0' && d[k] <= '9') && d[k] != '-';
        if (labels >= 2 && letters && label - end >= 2)
            good = label;
        if (label < d.size() && d[label] == '.')
            end = label + 1;
        else
            break;
    }
    return good;
}

}  // namespace

std::vector<std::string> bareAddresses(std::string_view line, CodePage cp)
{
    std::vector<std::string> found;
    const std::vector<bool> single = singleBytes(line, cp);
    std::size_t resume = 0;  // no address starts before the end of the last one
    for (std::size_t at = 0; at < line.size(); ++at) {
        if (line[at] != '@' || !single[at] || at < resume)
            continue;
        std::size_t start = at;
        while (start > resume && single[start - 1] && isLocalChar(static_cast<unsigned char>(line[start - 1])))
            --start;
        // "mailto:" and the like end at the colon. No dot begins the local
        // part, and no quote: one around the address is no part of it.
        while (start < at && (line[start] == '.' || line[start] == '\'' || line[start] == '`'))
            ++start;
        if (start == at || line[at - 1] == '.')
            continue;
        std::size_t domainEnd = at + 1;
        while (domainEnd < line.size() && single[domainEnd] && isDomainChar(static_cast<unsigned char>(line[domainEnd])))
            ++domainEnd;
        const std::size_t length = domainLength(line.substr(at + 1, domainEnd - at - 1));
        if (length == 0)
            continue;
        found.push_back(std::string(line.substr(start, at - start + 1)) + lowerCase(line.substr(at + 1, length), cp));
        resume = at + 1 + length;
    }
    return found;
}

void cleanAddresses(Pane& pane, CodePage cp)
{
    Pane cleaned;
    std::string joined;
    const auto n = static_cast<long long>(pane.count());
    for (long long i = 0; i < n; ++i) {
        const std::string_view line = pane.read(i);
        if (!line.empty() && line.back() == '=' && i + 1 < n) {
            joined.append(line.substr(0, line.size() - 1));  // a soft line break
            continue;
        }
        std::string_view whole = line;
        if (!joined.empty()) {
            joined.append(line);
            whole = joined;
        }
        for (const std::string& address : bareAddresses(whole, cp))
            cleaned.append(address);
        joined.clear();
    }
    pane = std::move(cleaned);
}

}  // namespace verdalix::text
