// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "reference_pane.h"
#include "test_util.h"
#include "text/pane.h"
#include "text/text_edits.h"

using namespace verdalix;
using namespace verdalix::text;
using verdalix::testing::T;

namespace {

// Joins the pieces the pane hands out, in order, into its whole text, line breaks included, to
// compare with the flat reference text.
std::string spansOf(const Pane& pane)
{
    std::string out;
    pane.forEachSpan([&](std::string_view piece) { out.append(piece); });
    return out;
}

}  // namespace

// Whatever a handler did to a pane read from its editor's text, the edits
// (where there are any) make that text into the pane's.
TEST(TextEdits, MakeThePresentTextIntoThePanesOnRandomHandlerSteps)
{
    // The fixed seed repeats the same sequence of steps, so a reported round and step can be
    // reached again.
    std::mt19937 rng(1215);
    // A lone "\r" or "\n" is line content here, since only the pair ends a line; the empty piece
    // gives the sweep something to remove.
    const std::string pieces[] = {"a", "bb", "", " ", "x@y", "\r", "\n"};
    int planned = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string present, other;
        for (std::string* text : {&present, &other}) {
            const int lines = std::uniform_int_distribution<int>(0, 10)(rng);
            for (int k = 0; k < lines; ++k) {
                *text += pieces[rng() % std::size(pieces)];
                // Inner lines need their break, while the last one goes without it about one time
                // in three, to cover an open last line.
                if (k + 1 < lines || rng() % 3)
                    *text += "\r\n";
            }
        }
        // Both texts stay unchanged for the whole round, because the checks below compare
        // addresses against them.
        Pane pane = Pane::borrow(present);
        Pane from = Pane::borrow(other);
        if (rng() % 2)
            pane.shareBaseOf(from);  // lines given from `other` stay where they stand
        reference::ReferencePane ref(present);
        // The steps pile up on the same pane, while each plan starts again from the original text.
        for (int step = 0; step < 6; ++step) {
            switch (rng() % 7) {
            case 0:  // blanked in order, as the extractions and filters do
                // Blanking keeps the line's break, or adds one to an open last line, so the count
                // holds and no line is skipped.
                for (long long i = 0; i < ref.count(); ++i) {
                    ASSERT_EQ(pane.read(i), ref.read(i));
                    if (rng() % 3 == 0) {
                        pane.blank(i);
                        ref.blank(i);
                    }
                }
                break;
            case 1:
                pane.sweep();
                ref.sweep();
                break;
            case 2:  // a line of the other pane, or the start of one (as an extraction cuts it), added at the end
                // Guards the remainder below, which is undefined for a count of zero.
                if (from.count() > 0) {
                    auto line = from.read(static_cast<long long>(rng() % from.count()));
                    // The added one lets the cut run from nothing up to the whole line.
                    if (rng() % 2)
                        line = line.substr(0, rng() % (line.size() + 1));
                    pane.append(line);
                    ref.append(std::string(line));
                }
                break;
            case 3: {
                // This string is gone when the case ends, yet the spans are read afterwards, so
                // the pane has to hold the bytes itself.
                const std::string t = pieces[rng() % std::size(pieces)];
                pane.append(t);
                ref.append(t);
                break;
            }
            case 4: {
                // The added one avoids a remainder by zero on an empty pane and also tries the
                // index just past the end, which must change nothing.
                const auto i = static_cast<long long>(rng() % static_cast<unsigned>(ref.count() + 1));
                pane.remove(i);
                ref.remove(i);
                break;
            }
            case 5: {  // may move bytes out of their order
                const auto i = static_cast<long long>(rng() % static_cast<unsigned>(ref.count() + 1));
                // An index equal to the count reads as an empty line, so empty lines get inserted
                // too.
                const std::string line(
                    ref.read(static_cast<long long>(rng() % static_cast<unsigned>(ref.count() + 1))));
                pane.insert(i, line);
                ref.insert(i, line);
                break;
            }
            default: {
                const auto i = static_cast<long long>(rng() % static_cast<unsigned>(ref.count() + 1));
                pane.blank(i);
                ref.blank(i);
                break;
            }
            }
            // The pane is checked before its plan, so a failure further down points to the plan
            // and not to the line model.
            ASSERT_EQ(spansOf(pane), ref.wholeText()) << round << " step " << step;
            const std::optional<TextEdits> edits = planEdits(present, pane, other);
            if (!edits)
                continue;
            ++planned;
            ASSERT_EQ(applyEdits(present, *edits), ref.wholeText())
                << round << " step " << step << " present " << ::testing::PrintToString(present);
            bool readsPresent = false, readsOther = false;
            // Tells whether two views overlap in memory, not whether their contents match; equal
            // bytes held elsewhere don't count.
            const auto within = [](std::string_view piece, std::string_view text) {
                return !text.empty() && piece.data() < text.data() + text.size() &&
                    text.data() < piece.data() + piece.size();
            };
            for (const std::string_view piece : edits->tail) {
                readsPresent = readsPresent || within(piece, present);
                readsOther = readsOther || within(piece, other);
            }
            // A tail piece may not point into the very text that the edits change.
            ASSERT_FALSE(readsPresent);
            // The flag has to be right both ways: set when a tail piece lies in the other text,
            // clear when none does.
            ASSERT_EQ(edits->tailReadsWatched, readsOther);
            std::size_t end = 0, kept = present.size();
            for (const auto& cut : edits->cuts) {
                // Cuts are non-empty, rise in order and leave at least one byte between them:
                // after a cut ending at 3, the next may start at 4 but not at 3. The second half
                // only admits a first cut at offset 0.
                ASSERT_TRUE(cut.size > 0 && (cut.offset > end || (end == 0 && cut.offset == 0)));
                end = cut.offset + cut.size;
                kept -= cut.size;
            }
            ASSERT_LE(end, present.size());
            ASSERT_EQ(edits->keptBytes, kept);
        }
    }
    // Steps without a plan are skipped, so this keeps the test from passing on skips alone; 4000
    // rounds of 6 steps give 24000 chances.
    EXPECT_GT(planned, 10000);
}

TEST(TextEdits, WhatEachKindOfChangeComesTo)
{
    // The text is 17 bytes, with lines starting at 0, 3, 8, 11 and 16, and the last line has no
    // break.
    const std::string present = T("a¶x@y¶b¶x@z¶c");
    {  // lines moved out and swept: cuts only
        Pane pane = Pane::borrow(present);
        for (long long i = 0; i < static_cast<long long>(pane.count()); ++i) {
            if (pane.read(i).find('@') != std::string_view::npos)
                pane.blank(i);
        }
        pane.sweep();
        const auto edits = planEdits(present, pane);
        ASSERT_TRUE(edits);
        // Together the two cuts take ten bytes, both "@" lines with a break each, and leave seven.
        EXPECT_EQ(edits->cuts.size(), 2u);
        EXPECT_EQ(edits->tailBytes, 0u);
        EXPECT_EQ(applyEdits(present, *edits), T("a¶b¶c"));
    }
    {  // lines added at the end: a tail, which reads the other text where
       // the pane keeps its lines there
        const std::string other = T("p¶q¶");
        Pane from = Pane::borrow(other);
        Pane pane = Pane::borrow(present);
        pane.append(from.read(1));
        auto edits = planEdits(present, pane, other);
        ASSERT_TRUE(edits);
        EXPECT_TRUE(edits->cuts.empty());
        // This pane was never given the other text as a base, so the tail doesn't read it even
        // though the line came from there.
        EXPECT_FALSE(edits->tailReadsWatched);
        EXPECT_EQ(applyEdits(present, *edits), present + T("¶q"));

        Pane empty;
        // With the other text as its base, the pane can leave the added line where it stands, and
        // the tail then reads it there.
        empty.borrowBase(other);
        empty.append(from.read(1));
        edits = planEdits({}, empty, other);
        ASSERT_TRUE(edits);
        EXPECT_TRUE(edits->tailReadsWatched);
        EXPECT_EQ(applyEdits({}, *edits), T("q¶"));
    }
    {  // a line blanked and left: its bytes go, its break stays
        Pane pane = Pane::borrow(present);
        pane.read(0);
        pane.read(1);
        pane.blank(1);
        const auto edits = planEdits(present, pane);
        ASSERT_TRUE(edits);
        ASSERT_EQ(edits->cuts.size(), 1u);
        EXPECT_EQ(edits->cuts[0].offset, 3u);
        EXPECT_EQ(edits->cuts[0].size, 3u);
    }
    {  // a line moved up: the present bytes out of their order
        Pane pane = Pane::borrow(present);
        const std::string_view last = pane.read(4);
        pane.remove(4);
        pane.insert(0, last);
        EXPECT_EQ(spansOf(pane), T("c¶a¶x@y¶b¶x@z¶"));
        // Cuts keep the remaining bytes in order and a tail only adds at the end, so no plan can
        // bring "c" to the front.
        EXPECT_FALSE(planEdits(present, pane));
    }
}
