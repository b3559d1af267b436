// SPDX-License-Identifier: GPL-3.0-or-later
#include "extraction.h"

#include <cstring>

#include "primitives.h"
#include "program_texts.h"

namespace verdalix::text {

namespace {

// True when lower-case(s) equals loweredBox; s is lowered from its own first
// byte, as a copy of the compared piece would be.
bool equalsLowered(std::string_view s, std::string_view loweredBox, CodePage cp)
{
    if (s.size() != loweredBox.size())
        return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto b = static_cast<unsigned char>(s[i]);
        if (cp.isLeadByte(b)) {
            if (s[i] != loweredBox[i] || (i + 1 < s.size() && s[i + 1] != loweredBox[i + 1]))
                return false;
            ++i;
            continue;
        }
        if (b >= 'A' && b <= 'Z')
            b = static_cast<unsigned char>(b + ('a' - 'A'));
        if (b != static_cast<unsigned char>(loweredBox[i]))
            return false;
    }
    return true;
}

void extract(Pane& right, Pane& left, std::string_view box, char mark, bool scanLastByte, CodePage cp)
{
    const std::string lowered = lowerCase(box, cp);
    const std::size_t L = box.size();
    left.shareBaseOf(right);  // the cuts are kept where they stand in right's text
    left.append(programTexts(cp).separatorLine);
    // A line without the mark byte holds no match.
    right.forEachLineHolding(mark, [&](std::string_view s) {
        const std::size_t lastPos = scanLastByte ? s.size() : (s.empty() ? 0 : s.size() - 1);
        bool matched = false;
        // p is 0-based here: the mark at s[p], the compared piece after it.
        for (std::size_t p = 0; p < lastPos;) {
            const void* hit = std::memchr(s.data() + p, mark, lastPos - p);
            if (!hit)
                break;
            p = static_cast<std::size_t>(static_cast<const char*>(hit) - s.data());
            if (p + 1 + L <= s.size() && equalsLowered(s.substr(p + 1, L), lowered, cp)) {
                left.append(s.substr(0, p + 1 + L));
                matched = true;
            }
            ++p;
        }
        return matched;
    });
    right.sweep();
}

}  // namespace

void extractByPostOffice(Pane& right, Pane& left, std::string_view domain, CodePage cp)
{
    extract(right, left, domain, '@', true, cp);
}

void extractBySuffix(Pane& right, Pane& left, std::string_view suffix, CodePage cp)
{
    extract(right, left, suffix, '.', false, cp);
}

}  // namespace verdalix::text
