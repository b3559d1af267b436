// SPDX-License-Identifier: GPL-3.0-or-later
#include "text_edits.h"

#include <string>

#include "line_breaks.h"

namespace verdalix::text {

// Walks the pane's spans once, in order, against a position in the present text that only moves
// forward. Each span is kept where it stands, matched with equal bytes, or put on the tail;
// whatever the position jumps over becomes a cut. Applying the edits copies the runs between cuts
// and then the tail.
std::optional<TextEdits> planEdits(std::string_view present, const Pane& pane, std::string_view watched)
{
    TextEdits edits;
    if (present.size() > UINT32_MAX)
        return std::nullopt;
    std::size_t at = 0;  // how far present has been kept or cut
    bool fits = true;
    const auto cutTo = [&](std::size_t to) {
        if (to == at)
            return;
        // A cut that begins where the last one ended extends it, which keeps cuts from touching.
        if (!edits.cuts.empty() && edits.cuts.back().offset + edits.cuts.back().size == at)
            edits.cuts.back().size += static_cast<std::uint32_t>(to - at);
        else
            edits.cuts.push_back({static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(to - at)});
    };
    const auto keep = [&](std::size_t from, std::size_t size) {
        cutTo(from);
        at = from + size;
        edits.keptBytes += size;
    };
    bool inTail = false;
    // Compares addresses, not contents: whether the piece is a view into present itself.
    const auto inPresent = [&](std::string_view piece) {
        return !present.empty() && piece.data() >= present.data() &&
            piece.data() + piece.size() <= present.data() + present.size();
    };
    pane.forEachSpan([&](std::string_view piece) {
        // The walk is not stopped from in here, so after a failure the remaining spans are passed
        // over.
        if (!fits || piece.empty())
            return;
        if (inPresent(piece)) {
            const auto offset = static_cast<std::size_t>(piece.data() - present.data());
            // Kept bytes come out before the tail, so none can follow once the tail has begun, nor
            // can any be taken from before at.
            if (inTail || offset < at) {
                fits = false;  // present's bytes out of their order
                return;
            }
            keep(offset, piece.size());
            return;
        }
        if (!inTail) {
            if (present.substr(at, piece.size()) == piece) {
                keep(at, piece.size());
                return;
            }
            if (piece == kLineBreak) {
                // A line made empty: its bytes go, its break stays.
                const std::size_t brk = findCrLf(present, at);
                if (brk != std::string_view::npos) {
                    // With at 0 and the break found at 2, bytes 0 and 1 are cut and at becomes 4.
                    keep(brk, 2);
                    return;
                }
            }
        }
        // From here on nothing more is kept, even if it equals present's bytes, since it has to
        // follow the tail.
        inTail = true;
        if (!edits.tail.empty() && edits.tail.back().data() + edits.tail.back().size() == piece.data())
            edits.tail.back() = {edits.tail.back().data(), edits.tail.back().size() + piece.size()};
        else
            edits.tail.push_back(piece);
        edits.tailBytes += piece.size();
        // Two ranges overlap when each begins before the other ends.
        if (!watched.empty() && piece.data() < watched.data() + watched.size() &&
            watched.data() < piece.data() + piece.size())
            edits.tailReadsWatched = true;
    });
    if (!fits)
        return std::nullopt;
    // Cuts what is left after the last kept byte.
    cutTo(present.size());
    return edits;
}

std::string applyEdits(std::string_view present, const TextEdits& edits)
{
    std::string out;
    std::size_t at = 0;
    for (const TextEdits::Cut& cut : edits.cuts) {
        // Relies on the cuts being in order: for "abcdef" with a cut at 1 of size 2 and tail "x",
        // "a", "def" and "x" give "adefx".
        out.append(present.substr(at, cut.offset - at));
        at = cut.offset + cut.size;
    }
    out.append(present.substr(at));
    for (const std::string_view piece : edits.tail)
        out.append(piece);
    return out;
}

}  // namespace verdalix::text
