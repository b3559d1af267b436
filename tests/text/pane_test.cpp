// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "reference_pane.h"
#include "test_util.h"
#include "text/line_breaks.h"
#include "text/pane.h"

using namespace verdalix;
using namespace verdalix::text;
using verdalix::testing::linesOf;
using verdalix::testing::T;
using Lines = std::vector<std::string>;

// Text after the last break is a last line without a terminator, and a break at the end opens no
// further line: "a¶" has one line, "a¶b" has two. The empty text has no lines and counts as
// terminated, while "¶" holds one empty line.
TEST(Pane, LinesFollowTheLineBreakRule)
{
    struct Case {
        const char* text;
        Lines lines;
        bool terminated;
    } cases[] = {
        {"", {}, true},
        {"a", {"a"}, false},
        {"a¶", {"a"}, true},
        {"a¶b", {"a", "b"}, false},
        {"¶", {""}, true},
        {"a¶¶", {"a", ""}, true},
        {"¶¶", {"", ""}, true},
        // A lone CR or LF is part of its line.
        {"a\rb\n¶", {"a\rb\n"}, true},
    };
    for (const auto& c : cases) {
        const Pane pane(T(c.text));
        EXPECT_EQ(linesOf(pane), c.lines) << c.text;
        EXPECT_EQ(pane.lastLineTerminated(), c.terminated) << c.text;
        // The text must come back byte for byte, so a missing last break is not supplied on the
        // way out.
        EXPECT_EQ(pane.wholeText(), T(c.text)) << c.text;
    }
}

// An added line follows the state of the old end. After a terminated text, which includes the
// empty one, it gets its own break: "a¶" becomes "a¶x¶". After an unterminated line the break goes
// in front instead and the end stays open: "a" becomes "a¶x". A line number past the end changes
// nothing, blanking an unterminated last line closes it with a break, and sweeping spares a line
// that holds a space.
TEST(Pane, OperationsAtTheEndOfTheText)
{
    struct Case {
        const char* before;
        std::function<void(Pane&)> op;
        const char* after;
    } cases[] = {
        {"", [](Pane& p) { p.append("x"); }, "x¶"},
        {"", [](Pane& p) { p.remove(0); }, ""},
        {"¶", [](Pane& p) { p.append("x"); }, "¶x¶"},
        {"a", [](Pane& p) { p.append(""); }, "a¶"},
        {"a¶", [](Pane& p) { p.append(""); }, "a¶¶"},
        {"a",
         [](Pane& p) {
             // The empty append turns "a" into "a¶", still one line but now terminated. The "b"
             // after it therefore gets a break of its own, where appending "b" straight to "a"
             // would give "a¶b".
             p.append("");
             p.append("b");
         },
         "a¶b¶"},
        {"a", [](Pane& p) { p.append("x"); }, "a¶x"},
        {"a¶", [](Pane& p) { p.append("x"); }, "a¶x¶"},
        {"a¶¶", [](Pane& p) { p.append("x"); }, "a¶¶x¶"},
        {"a¶b", [](Pane& p) { p.insert(1, ""); }, "a¶¶b"},
        {"a¶b", [](Pane& p) { p.insert(3, "x"); }, "a¶b"},
        {"a¶b¶", [](Pane& p) { p.insert(3, "x"); }, "a¶b¶"},
        {"a¶b", [](Pane& p) { p.remove(1); }, "a¶"},
        {"a¶b¶", [](Pane& p) { p.remove(0); }, "b¶"},
        {"b", [](Pane& p) { p.remove(0); }, ""},
        {"a¶b¶", [](Pane& p) { p.remove(2); }, "a¶b¶"},
        {"a¶b", [](Pane& p) { p.blank(1); }, "a¶¶"},
        {"a¶¶c", [](Pane& p) { p.blank(1); }, "a¶¶c"},
        {"a¶b", [](Pane& p) { p.insert(0, T("x¶y")); }, "x¶y¶a¶b"},
        {"a", [](Pane& p) { p.append(T("x¶")); }, "a¶x¶"},
        {"¶¶a¶¶¶¶b¶¶", [](Pane& p) { p.sweep(); }, "a¶b¶"},
        {" ¶¶ ", [](Pane& p) { p.sweep(); }, " ¶ "},
        {"¶¶¶", [](Pane& p) { p.sweep(); }, ""},
    };
    for (const auto& c : cases) {
        Pane pane(T(c.before));
        c.op(pane);
        EXPECT_EQ(pane.wholeText(), T(c.after)) << c.before << " -> " << c.after;
    }
    // Reading outside the lines gives empty text instead of failing, so an empty result alone does
    // not tell a missing line from an empty one.
    EXPECT_EQ(Pane(T("a¶b¶")).read(5), "");
    EXPECT_EQ(Pane(T("a¶b¶")).read(-1), "");
}

// A CR LF pair, a lone CR and a lone LF each end one line, and only a CR directly before a LF
// makes a pair. So "a\n\rb" has two breaks with an empty line between them. The code page matters
// because a lead byte takes the next byte with it: in code page 936 "\x81\r\n" loses its CR to the
// character, and the LF that remains ends the line.
TEST(Pane, ReplaceWholeTextNormalisesLineBreaks)
{
    struct Case {
        std::string u;
        CodePage cp;
        Lines lines;
    } cases[] = {
        {"a\nb\n", CodePage::utf8(), {"a", "b"}},
        {"a\rb", CodePage::utf8(), {"a", "b"}},
        {"a\n\rb", CodePage::utf8(), {"a", "", "b"}},
        {"a\r\n\r\nb", CodePage::utf8(), {"a", "", "b"}},
        {"", CodePage::utf8(), {}},
        // After a lead byte of code page 936 a CR is a character byte.
        {"\x81\r\n", CodePage::cp936(), {"\x81\r"}},
        {"\x81\r\n", CodePage::utf8(), {"\x81"}},
        {"\x81", CodePage::cp936(), {"\x81"}},
    };
    for (const auto& c : cases) {
        // The pane starts with other text while the reference starts empty, so anything left over
        // from before the replacement would show, above all in the case with empty input.
        Pane pane(T("old¶"));
        pane.replaceWholeText(c.u, c.cp);
        EXPECT_EQ(linesOf(pane), c.lines);
        reference::ReferencePane ref;
        ref.replaceWholeText(c.u, c.cp);
        // The list of lines is the same for "a" and "a¶"; comparing the whole texts also settles
        // whether the last line is terminated.
        EXPECT_EQ(pane.wholeText(), ref.wholeText());
    }
}

// Random texts and operations: the line model must give the bytes the
// literal transcription gives, after every single step.
TEST(Pane, MatchesTheLiteralRulesOnRandomOperations)
{
    // The fixed seed makes a failing round repeatable with the same standard library. The
    // generator's numbers are standardised but the distributions' results are not, so another
    // library may run other cases.
    std::mt19937 rng(20261215);
    // Three entries in ten are whole breaks, which keeps the texts rich in lines. A "\r" drawn
    // just before a "\n" forms a further pair, and "\x81" is the lead byte that separates the two
    // code pages.
    const std::string alphabet[] = {"a", "b", " ", "\r\n", "\r\n", "\r\n", "\r", "\n", "\x81", "@"};
    auto randomText = [&](int maxPieces) {
        std::string s;
        const int pieces = std::uniform_int_distribution<int>(0, maxPieces)(rng);
        for (int k = 0; k < pieces; ++k)
            s += alphabet[std::uniform_int_distribution<int>(0, 9)(rng)];
        return s;
    };
    for (int round = 0; round < 3000; ++round) {
        const std::string start = randomText(14);
        Pane pane(start);
        reference::ReferencePane ref(start);
        if (round % 3 == 1) {  // taken over whole: flat when its only breaks are CR LF pairs
            pane.replaceWholeText(start, CodePage::utf8());
            ref.replaceWholeText(start, CodePage::utf8());
        } else if (round % 3 == 2) {  // read where it stands
            // The reference needs no matching call, since borrowing keeps the text as it is. The
            // string is declared before the pane and so outlives it.
            pane = Pane::borrow(start);
        }
        for (int step = 0; step < 12; ++step) {
            // The range runs from one before the first line to two past the last, so numbers that
            // name no line are tried as well. It is taken from the reference, which does not
            // depend on the pane's own count.
            const long long i = std::uniform_int_distribution<long long>(-1, ref.count() + 1)(rng);
            std::string t = randomText(3);
            // Without its CRs the text holds no pair, so "a\r\nb" becomes "a\nb", a single line
            // with a LF inside. One time in four the CRs stay, and an insert or append may then
            // bring in several lines.
            if (std::uniform_int_distribution<int>(0, 3)(rng) != 0)
                t.erase(std::remove(t.begin(), t.end(), '\r'), t.end());  // mostly single lines
            const CodePage cp = rng() % 2 ? CodePage::utf8() : CodePage::cp936();
            const int op = std::uniform_int_distribution<int>(0, 7)(rng);
            const std::string before = ref.wholeText();
            switch (op) {
            case 0:
                pane.insert(i, t);
                ref.insert(i, t);
                break;
            case 1:
                pane.append(t);
                ref.append(t);
                break;
            case 2:
                pane.remove(i);
                ref.remove(i);
                break;
            case 3:
                pane.blank(i);
                ref.blank(i);
                break;
            case 4:
                pane.sweep();
                ref.sweep();
                break;
            case 5: {
                const std::string u = t + randomText(6);
                pane.replaceWholeText(u, cp);
                ref.replaceWholeText(u, cp);
                break;
            }
            case 6:
                // Clearing happens in about one step of 64, as an emptied pane leaves the steps
                // after it little to work on. Otherwise this step changes nothing and only the
                // checks below run.
                if (rng() % 8 == 0) {
                    pane.clear();
                    ref.clear();
                }
                break;
            default:
                pane.blank(0);
                ref.blank(0);
                break;
            }
            // The comparison follows every step and ends the test at the first difference, so the
            // message names the operation that caused it and the text it started from.
            ASSERT_EQ(pane.wholeText(), ref.wholeText())
                << "round " << round << " step " << step << " op " << op << " i " << i << " t "
                << ::testing::PrintToString(t) << " before " << ::testing::PrintToString(before);
            ASSERT_EQ(static_cast<long long>(pane.count()), ref.count());
            ASSERT_EQ(pane.wholeTextSize(), ref.wholeText().size());
            // The number was drawn before the operation, so it may now lie outside the lines; both
            // sides must then give the same answer too.
            ASSERT_EQ(pane.read(i), ref.read(i));
            // Reading everything in only a third of the steps leaves runs of operations with no
            // full read between them, which are tried as well.
            if (rng() % 3 == 0) {  // every line in order, as the filters read them
                for (long long k = 0; k < ref.count(); ++k)
                    ASSERT_EQ(pane.read(k), ref.read(k)) << "round " << round << " line " << k;
            }
        }
    }
}

TEST(Pane, SweepEqualsTheMultiPassSweepOnManyRandomPanes)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        const int lines = std::uniform_int_distribution<int>(0, 30)(rng);
        for (int k = 0; k < lines; ++k) {
            const int kind = std::uniform_int_distribution<int>(0, 4)(rng);
            // Three kinds in five are empty, so long runs of empty lines are common. The line with
            // a single space must survive the sweep.
            text += kind < 3 ? "" : kind == 3 ? " " : "x";
            if (k + 1 < lines || rng() % 2)
                text += "\r\n";
        }
        Pane pane(text);
        reference::ReferencePane ref(text);
        pane.sweep();
        ref.sweep();
        ASSERT_EQ(pane.wholeText(), ref.wholeText()) << round;
    }
}

TEST(Pane, ReadsBackLinesLongerThanTheReadBuffer)
{
    // The short line after the long one shows that the read stops at the break, neither cut short
    // nor running on.
    const std::string longLine(10000, 'q');
    Pane pane(longLine + "\r\nx");
    EXPECT_EQ(pane.read(0), longLine);
}

// A pane taken over whole keeps the lines blanked while it is read in order,
// and then swept, as bits beside its text: every later use must see the
// lines the literal rules give.
TEST(Pane, BlankingWhileReadingInOrderThenSweepingMatchesTheLiteralRules)
{
    std::mt19937 rng(99);
    const std::string pieces[] = {"a", "bb", "", " ", "x@y"};
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int lines = std::uniform_int_distribution<int>(0, 12)(rng);
        for (int k = 0; k < lines; ++k) {
            text += pieces[rng() % std::size(pieces)];
            if (k + 1 < lines || rng() % 2)
                text += "\r\n";
        }
        Pane pane;
        // The pieces hold no CR or LF, so the only breaks are pairs and nothing is normalised.
        // That is why the reference can start from the same text directly.
        pane.replaceWholeText(text, CodePage::utf8());
        reference::ReferencePane ref(text);
        // A second pass from the top blanks lines before those blanked in the first.
        for (int pass = rng() % 3 == 0 ? 2 : 1; pass > 0; --pass) {
            for (long long i = 0; i < ref.count(); ++i) {
                ASSERT_EQ(pane.read(i), ref.read(i)) << round;
                if (rng() % 3 == 0) {
                    pane.blank(i);
                    ref.blank(i);
                }
            }
        }
        ASSERT_EQ(pane.wholeText(), ref.wholeText()) << round;
        ASSERT_EQ(pane.wholeTextSize(), ref.wholeText().size()) << round;
        if (rng() % 2) {
            pane.sweep();
            ref.sweep();
        }
        ASSERT_EQ(static_cast<long long>(pane.count()), ref.count()) << round;
        ASSERT_EQ(pane.wholeText(), ref.wholeText()) << round;
        ASSERT_EQ(pane.wholeTextSize(), ref.wholeText().size()) << round;
        // After a sweep the remaining lines close up, so each number must now lead to the line
        // that moved there.
        for (long long i = 0; i < ref.count(); ++i)
            ASSERT_EQ(pane.read(i), ref.read(i)) << round << " line " << i;
        switch (rng() % 4) {
        case 0:
            pane.append("z");
            ref.append("z");
            break;
        case 1:
            // Where the pane was swept above, this second sweep must find nothing more to remove;
            // elsewhere it is the first.
            pane.sweep();
            ref.sweep();
            break;
        case 2:
            // The check keeps the remainder below from dividing by zero when the pane has no lines
            // left.
            if (ref.count() > 0) {
                const auto i = static_cast<long long>(rng() % static_cast<unsigned>(ref.count()));
                pane.blank(i);
                ref.blank(i);
            }
            break;
        default: {
            // Into an empty pane, or one with lines blanked and swept of its own.
            const std::string held = rng() % 2 ? "" : "p\r\n\r\nq\r\nr";
            Pane to = Pane::borrow(held);
            reference::ReferencePane refTo(held);
            if (to.count() > 0) {
                // This leaves "q¶r" of the held text, with a blanked and swept line behind it. The
                // reference is not changed to match, because a transfer replaces whatever the
                // target held.
                to.read(0);
                to.blank(0);
                to.sweep();
            }
            to.takeLinesOf(pane);
            reference::transfer(ref, refTo);
            ASSERT_EQ(to.wholeText(), refTo.wholeText()) << round;
            ASSERT_EQ(static_cast<long long>(to.count()), refTo.count()) << round;
            // This goes on to the next round, past the checks after the switch, which compare the
            // source pane and do not apply once its lines are handed over.
            continue;
        }
        }
        ASSERT_EQ(pane.wholeText(), ref.wholeText()) << round;
        ASSERT_EQ(static_cast<long long>(pane.count()), ref.count()) << round;
    }
}

// The block-wise count of CR LF pairs against the rule read byte by byte,
// on random texts of every length around the block size.
TEST(LineBreaks, CountAndFindPairsAsTheLiteralRulesDo)
{
    // Gives the number of pairs if every CR and LF belongs to one, and no value as soon as one
    // stands alone: "a\r\nb" gives 1, "\r\r\n" gives none because its first CR has no LF after it.
    const auto literal = [](std::string_view t) -> std::optional<std::size_t> {
        std::size_t pairs = 0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') {
                ++pairs;
                // Steps over the pair's LF, which would otherwise be taken for a lone one in the
                // next turn.
                ++i;
            } else if (t[i] == '\r' || t[i] == '\n') {
                return std::nullopt;
            }
        }
        return pairs;
    };
    std::mt19937 rng(1215);
    // The sixteen-byte piece moves what follows by a whole block and the shorter ones by part of
    // it, so pairs come to lie at every position, also across a block's edge.
    const std::string pieces[] = {"a", "bc", "\r\n", "\r\n", "\r", "\n", "\xE4\xBD\xA0", "0123456789abcdef"};
    for (int round = 0; round < 20000; ++round) {
        std::string t;
        const int n = std::uniform_int_distribution<int>(0, 60)(rng);
        const bool clean = round % 2 == 0;  // half of them with pairs only
        for (int i = 0; i < n; ++i) {
            const std::size_t k = std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(rng);
            // Entries 4 and 5 are the lone CR and LF; the clean rounds put a pair in their place,
            // so the count has a value there.
            t += clean && (k == 4 || k == 5) ? pieces[2] : pieces[k];
        }
        ASSERT_EQ(text::crLfPairsOnly(t), literal(t)) << ::testing::PrintToString(t);
        // Finding and counting pairs sixteen bytes at a time, from every place.
        std::size_t pairs = 0;
        text::CrLfPairs inOrder(t);
        for (std::size_t at = t.find("\r\n"); at != std::string::npos; at = t.find("\r\n", at + 2)) {
            ++pairs;
            ASSERT_EQ(inOrder.next(), at) << ::testing::PrintToString(t);
        }
        // After the last pair one more call must report the end, also for a text without any pair.
        ASSERT_EQ(inOrder.next(), std::string::npos) << ::testing::PrintToString(t);
        ASSERT_EQ(text::countCrLfPairs(t), pairs) << ::testing::PrintToString(t);
        std::vector<std::pair<std::size_t, std::size_t>> empty, expectedEmpty;
        std::size_t line = 0;
        text::forEachLineOf(t, [&](std::string_view s) {
            // An empty view still points into the text, so the distance gives the line's start: in
            // "a\r\n\r\nb" the empty line has number 1 and starts at 3.
            if (s.empty())
                expectedEmpty.emplace_back(line, static_cast<std::size_t>(s.data() - t.data()));
            ++line;
        });
        text::forEachEmptyLine(t, [&](std::size_t j, std::size_t start) { empty.emplace_back(j, start); });
        ASSERT_EQ(empty, expectedEmpty) << ::testing::PrintToString(t);
        const text::CrLfCount count = text::countCrLfPairsAndEmptyLines(t);
        ASSERT_EQ(count.pairs, pairs) << ::testing::PrintToString(t);
        // Never "none" for a text with an empty line; "may" only where a LF stands before a CR.
        if (!expectedEmpty.empty()) {
            ASSERT_TRUE(count.mayHaveEmptyLine) << ::testing::PrintToString(t);
        }
        // Without a LF before a CR, an empty line can only stand at the very start, as in "\r\nb",
        // and the answer must be exact. With one it may be too cautious: "a\n\r\n" has the single
        // line "a\n", which is not empty.
        if (t.find("\n\r") == std::string::npos) {
            ASSERT_EQ(count.mayHaveEmptyLine, !expectedEmpty.empty()) << ::testing::PrintToString(t);
        }
        // Starting places include the LF of a pair, from where that pair must no longer be found,
        // and one past the end, where there is nothing to find.
        for (std::size_t from = 0; from <= t.size() + 1; ++from)
            ASSERT_EQ(text::findCrLf(t, from), t.find("\r\n", from)) << ::testing::PrintToString(t) << " " << from;
    }
}

// The lines holding a byte, found by striding through a fresh pane's text,
// are the lines the literal loop finds, with the same numbers; blanking some
// of them leaves what blanking them one by one does.
TEST(Pane, LinesHoldingAByteAreTheLiteralLoopsLines)
{
    std::mt19937 rng(4242);
    const std::string pieces[] = {"a", "@", "x@y", "", "\r", "\n", " .", "@@"};
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int lines = std::uniform_int_distribution<int>(0, 12)(rng);
        for (int k = 0; k < lines; ++k) {
            // A "\r" piece followed by a "\n" piece forms a break of its own, so the text can have
            // more lines than were drawn. The loops below therefore take their count from the
            // reference.
            for (int p = std::uniform_int_distribution<int>(0, 3)(rng); p > 0; --p)
                text += pieces[rng() % std::size(pieces)];
            if (k + 1 < lines || rng() % 2)
                text += "\r\n";
        }
        const char b = rng() % 2 ? '@' : '.';
        Pane pane = rng() % 3 ? Pane::borrow(text) : Pane(text);
        if (rng() % 4 == 0 && pane.count() > 0)
            pane.remove(0);  // no longer fresh
        // Built from the pane's text after the possible removal, so both sides number the same
        // lines.
        reference::ReferencePane ref(pane.wholeText());
        std::vector<std::pair<std::size_t, std::string>> seen, expected;
        std::vector<bool> blanked;
        for (long long i = 0; i < ref.count(); ++i) {
            const std::string line(ref.read(i));
            if (line.find(b) != std::string::npos)
                expected.emplace_back(static_cast<std::size_t>(i), line);
        }
        pane.forEachLineHolding(b, [&](std::string_view line) {
            // The callback receives the line's text but no number, so the first half is only
            // filled with 0 and never compared. A line such as "@@" must arrive once, not once per
            // match.
            seen.emplace_back(0, std::string(line));
            blanked.push_back(rng() % 2 == 0);
            // Returning true asks the pane to blank the line just shown; the choice is kept to
            // repeat it on the reference.
            return blanked.back();
        });
        // Equal sizes are needed before the loop below, which uses one index for what was seen,
        // what was expected and what was blanked.
        ASSERT_EQ(seen.size(), expected.size()) << round << " " << ::testing::PrintToString(text);
        for (std::size_t k = 0; k < expected.size(); ++k) {
            ASSERT_EQ(seen[k].second, expected[k].second) << round << " " << ::testing::PrintToString(text);
            if (blanked[k])
                ref.blank(static_cast<long long>(expected[k].first));
        }
        // Lines read, or the text written out, before and after the sweep:
        // the blanked lines' numbers are counted out at either.
        const auto sameLines = [&] {
            ASSERT_EQ(static_cast<long long>(pane.count()), ref.count()) << round;
            for (long long i = 0; i < ref.count(); ++i)
                ASSERT_EQ(pane.read(i), ref.read(i)) << round << " line " << i;
        };
        if (rng() % 2)
            sameLines();
        ASSERT_EQ(pane.wholeText(), ref.wholeText()) << round;
        ASSERT_EQ(pane.wholeTextSize(), ref.wholeText().size()) << round;
        pane.sweep();
        ref.sweep();
        if (rng() % 2)
            sameLines();
        ASSERT_EQ(pane.wholeText(), ref.wholeText()) << round;
        sameLines();
        if (ref.count() > 0 && rng() % 2) {
            // Blanking again by number, after the numbers were counted out.
            const auto i = static_cast<long long>(rng() % static_cast<unsigned>(ref.count()));
            pane.blank(i);
            ref.blank(i);
            pane.sweep();
            ref.sweep();
            ASSERT_EQ(pane.wholeText(), ref.wholeText()) << round;
        }
    }
}

// Long panes with few holes: whole words of lines that stay go out in one
// stride, and every way of reading the text out gives the literal text.
TEST(Pane, LongPanesWithFewHolesReadOutAsTheLiteralText)
{
    std::mt19937 rng(64);
    const std::string pieces[] = {"a", "bb", "", "x@y", "\r", "\n"};
    for (int round = 0; round < 150; ++round) {
        std::string text;
        const int lines = std::uniform_int_distribution<int>(0, 300)(rng);
        for (int k = 0; k < lines; ++k) {
            text += pieces[rng() % std::size(pieces)];
            if (k + 1 < lines || rng() % 2)
                text += "\r\n";
        }
        Pane pane = Pane::borrow(text);
        reference::ReferencePane ref(text);
        // The rate runs from every line blanked, at 1, to about one line in 200, where long
        // stretches stay whole between the holes.
        const auto oneIn = 1 + rng() % 200;
        for (long long i = 0; i < ref.count(); ++i) {
            ASSERT_EQ(pane.read(i), ref.read(i));
            if (rng() % oneIn == 0) {
                pane.blank(i);
                ref.blank(i);
            }
        }
        if (rng() % 2) {
            pane.sweep();
            ref.sweep();
        }
        ASSERT_EQ(pane.wholeText(), ref.wholeText()) << round;
        // A size of 1 lets each line fill a piece, 50 gathers several lines, and 1 MiB is far
        // above the longest text here, 300 lines of at most 5 bytes.
        for (const std::size_t chunk : {std::size_t(1), std::size_t(50), std::size_t(1) << 20}) {
            std::string out;
            // The views are read after the call has returned, so the test relies on the pieces'
            // bytes staying in place until then.
            std::vector<std::string_view> chunks;
            pane.forEachChunk(
                [&](std::string_view piece) {
                    out.append(piece);
                    chunks.push_back(piece);
                },
                chunk);
            ASSERT_EQ(out, ref.wholeText()) << round << " chunk " << chunk;
            for (std::size_t k = 0; k + 1 < chunks.size(); ++k) {
                // Each piece but the last ends after a break, and no line more than needed fills it.
                ASSERT_TRUE(chunks[k].size() >= 2 && chunks[k].substr(chunks[k].size() - 2) == "\r\n") << round;
                // Dropping the piece's own last break makes the search find the one before it,
                // where the piece could have ended a line earlier. With a size of 50, lines ending
                // at 48 and 53 are right, as 48 was not enough; had one ended at 50, the piece
                // should have stopped there.
                const std::string_view before = chunks[k].substr(0, chunks[k].size() - 2);
                const std::size_t lastBreak = before.rfind("\r\n");
                // A piece of a single line has no earlier break and may be of any length.
                if (lastBreak != std::string_view::npos) {
                    ASSERT_LT(lastBreak + 2, chunk) << round << " chunk " << chunk;
                }
            }
        }
        std::string spans;
        // Only the joined bytes are compared here; where one span ends and the next begins is left
        // open.
        pane.forEachSpan([&](std::string_view piece) { spans.append(piece); });
        ASSERT_EQ(spans, ref.wholeText()) << round;
    }
}
