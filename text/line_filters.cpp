// SPDX-License-Identifier: GPL-3.0-or-later
#include "line_filters.h"

#include <cstring>

#include "primitives.h"

namespace verdalix::text {

namespace {

std::size_t countByte(std::string_view s, char byte)
{
    std::size_t hits = 0;
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end) {
        const void* hit = std::memchr(p, byte, static_cast<std::size_t>(end - p));
        if (!hit)
            break;
        ++hits;
        p = static_cast<const char*>(hit) + 1;
    }
    return hits;
}

// Positions p of s where substring(s, p, length(f)) equals f, overlaps
// included. An empty f matches at every position of s.
std::size_t countOccurrences(std::string_view s, std::string_view f)
{
    if (f.empty())
        return s.size();
    std::size_t hits = 0;
    for (std::size_t at = s.find(f); at != std::string_view::npos; at = s.find(f, at + 1))
        ++hits;
    return hits;
}

}  // namespace

// Calls keep(s) for each trimmed line s, once per position whose one byte
// equals the trimmed filter text.
template <class ForEachLine, class Keep>
void keepLinesByCharacter(ForEachLine forEachLine, std::string_view filterText, Keep&& keep)
{
    const std::string_view f = trim(filterText);
    if (f.size() != 1)
        return;  // the piece compared is always one byte
    forEachLine([&](std::string_view line) {
        const std::string_view s = trim(line);
        for (std::size_t k = countByte(s, f[0]); k > 0; --k)
            keep(s);
    });
}

namespace {

// The same over a whole text: only lines holding the byte can give
// anything, so the search skips the rest of the text in one stride.
template <class Keep> void keepTextLinesByCharacter(std::string_view leftText, std::string_view filterText, Keep&& keep)
{
    const std::string_view f = trim(filterText);
    if (f.size() != 1)
        return;
    keepLinesByCharacter([&](const auto& visit) { forEachLineHolding(leftText, f[0], visit); }, filterText, keep);
}

}  // namespace

void filterByCharacter(const Pane& left, Pane& right, std::string_view filterText)
{
    right.clear();
    right.shareBaseOf(left);  // its lines are then kept without a copy
    const auto append = [&](std::string_view s) { right.append(s); };
    if (const std::optional<std::string_view> text = left.flatText()) {
        keepTextLinesByCharacter(*text, filterText, append);
        return;
    }
    keepLinesByCharacter(
        [&](const auto& visit) {
            const std::size_t n = left.count();
            for (std::size_t i = 0; i < n; ++i)
                visit(left.read(static_cast<long long>(i)));
        },
        filterText, append);
}

void filterByCharacterInto(std::string_view leftText, std::string_view filterText,
                           const std::function<void(std::string_view)>& sink, const Progress& progress)
{
    constexpr std::size_t kReportEvery = std::size_t(8) << 20;
    std::size_t reported = 0;
    keepTextLinesByCharacter(leftText, filterText, [&](std::string_view s) {
        sink(s);
        sink(kLineBreak);
        if (const auto at = static_cast<std::size_t>(s.data() - leftText.data());
            progress && at - reported >= kReportEvery) {
            reported = at;
            progress(at, leftText.size());
        }
    });
    if (progress)
        progress(leftText.size(), leftText.size());
}

void filterBySubstring(Pane& right, Pane& left, std::string_view filterText)
{
    const std::string_view f = trim(filterText);
    left.shareBaseOf(right);  // the lines moved are kept where they stand in right's text
    const auto move = [&](std::string_view line) {
        const std::string_view s = trim(line);
        const std::size_t hits = countOccurrences(s, f);
        // s views the right pane's buffer: append before blanking.
        for (std::size_t k = 0; k < hits; ++k)
            left.append(s);
        return hits != 0;
    };
    if (!f.empty()) {
        // A line without f's first byte holds no f.
        right.forEachLineHolding(f[0], [&](std::string_view line) { return move(line); });
    } else {
        const std::size_t n = right.count();
        for (std::size_t i = 0; i < n; ++i) {
            const auto index = static_cast<long long>(i);
            if (move(right.read(index)))
                right.blank(index);
        }
    }
    right.sweep();
}

void transferAll(Pane& from, Pane& to)
{
    if (&from != &to)
        to.takeLinesOf(from);
}

}  // namespace verdalix::text
