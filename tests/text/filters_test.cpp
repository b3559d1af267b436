// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <random>

#include "reference_pane.h"
#include "test_util.h"
#include "text/extraction.h"
#include "text/line_filters.h"
#include "text/program_texts.h"

using namespace verdalix;
using namespace verdalix::text;
using verdalix::testing::linesOf;
using verdalix::testing::T;
using Lines = std::vector<std::string>;

namespace {
Pane paneOf(const Lines& lines)
{
    Pane p;
    for (const auto& l : lines)
        p.append(l);
    return p;
}

// The right pane's text as filterByCharacterInto hands it on; its progress
// only grows and ends at the whole text.
std::string filteredText(std::string_view leftText, std::string_view box)
{
    std::string out;
    std::size_t last = 0;
    bool ended = false;
    filterByCharacterInto(
        leftText, box, [&](std::string_view piece) { out += piece; },
        [&](std::size_t done, std::size_t total) {
            EXPECT_EQ(total, leftText.size());
            EXPECT_GE(done, last);
            last = done;
            ended = done == total;
        });
    EXPECT_TRUE(ended);
    return out;
}
}  // namespace

TEST(CharacterFilter, CopiesTrimmedLinesOncePerMatchingByte)
{
    struct Case {
        Lines left;
        std::string box;
        Lines right;
    } cases[] = {
        {{" a@b, c@d ", "none"}, "@", {"a@b, c@d", "a@b, c@d"}},
        {{"@x"}, "@", {"@x"}},
        {{"a@b"}, "", {}},
        {{"a@b"}, "  ", {}},
        {{"a@b"}, " @ ", {"a@b"}},
        {{"a\xef\xbc\x8c"
          "b"},
         "\xef\xbc\x8c",
         {}},  // a two-byte box never matches
        {{"Email me"}, "Email", {}},
        {{"\x81\x40"
          "x"},
         "@",
         {"\x81\x40"
          "x"}},  // 丂's second byte is "@"
        {{""}, "@", {}},
        {{}, "@", {}},
    };
    for (const auto& c : cases) {
        const Pane left = paneOf(c.left);
        Pane right(T("old¶"));
        filterByCharacter(left, right, c.box);
        EXPECT_EQ(linesOf(right), c.right) << c.box;
        EXPECT_EQ(linesOf(left), c.left);

        // The left pane as the editor's text, read where it stands, and the
        // right pane's text handed on in pieces.
        const std::string leftText = left.wholeText();
        EXPECT_EQ(filteredText(leftText, c.box), right.wholeText()) << c.box;
    }
}

TEST(SubstringFilter, MovesMatchingLinesToTheLeftOncePerMatch)
{
    struct Case {
        Lines right;
        std::string box;
        Lines leftAfter;  // the left pane starts as one empty line
        Lines rightAfter;
    } cases[] = {
        {{"aaa", "b"}, "aa", {"", "aaa", "aaa"}, {"b"}},
        {{"\xd6\xd0\xbb\xaa"}, "\xd0\xbb", {"", "\xd6\xd0\xbb\xaa"}, {}},  // 中华 holds the bytes of 谢
        {{"\xd0\xbb\xd0\xbb"}, "\xd0\xbb", {"", "\xd0\xbb\xd0\xbb", "\xd0\xbb\xd0\xbb"}, {}},
        {{" ab ", "   ", ""}, "", {"", "ab", "ab"}, {"   "}},
        {{"x", "", "y", ""}, "q", {""}, {"x", "y"}},
        {{" Email: a@b "}, "Email", {"", "Email: a@b"}, {}},
    };
    for (const auto& c : cases) {
        Pane right = paneOf(c.right);
        Pane left(T("¶"));
        filterBySubstring(right, left, c.box);
        EXPECT_EQ(linesOf(left), c.leftAfter) << c.box;
        EXPECT_EQ(linesOf(right), c.rightAfter) << c.box;
    }
}

TEST(SubstringFilter, StartsANewLineAfterAnUnterminatedLeftLine)
{
    Pane right(T("a@b¶"));
    Pane left("tail");
    filterBySubstring(right, left, "@");
    EXPECT_EQ(left.wholeText(), T("tail¶a@b"));
}

TEST(Transfer, MovesEveryLineAndEmptiesTheSource)
{
    Pane left(T("¶"));
    Pane right;
    transferAll(left, right);
    EXPECT_EQ(right.wholeText(), T("¶"));
    EXPECT_EQ(left.count(), 0u);

    Pane from(T("a¶¶  ¶b"));
    Pane to(T("old¶"));
    transferAll(from, to);
    EXPECT_EQ(to.wholeText(), T("a¶¶  ¶b¶"));
    EXPECT_EQ(from.wholeText(), "");

    Pane empty, target(T("x¶"));
    transferAll(empty, target);
    EXPECT_EQ(target.count(), 0u);
}

TEST(Extraction, PostOfficeCases)
{
    const std::string sep = programTexts(CodePage::utf8()).separatorLine;
    struct Case {
        std::string line;
        std::string box;
        Lines extracts;
    } cases[] = {
        {"u@mx", "mx", {"u@mx"}},
        {"u@mxq", "mx", {"u@mx"}},
        {"u@mx", "MX", {"u@mx"}},
        {"  Mail: u@mx", "mx", {"  Mail: u@mx"}},
        {"a@mx;b@mx", "mx", {"a@mx", "a@mx;b@mx"}},
        {"a@mx b@other", "mx", {"a@mx"}},
        {"u@mx", "mx ", {}},
        {"u@mx and", "mx ", {"u@mx "}},
        {"\x81\x40mx", "mx", {"\x81\x40mx"}},
        {"a@b@", "", {"a@", "a@b@"}},
        {"@mx", "mx", {"@mx"}},
        {"U@MX.EXAMPLE", "mx.example", {"U@MX.EXAMPLE"}},
    };
    for (const auto& c : cases) {
        Pane right = paneOf({c.line});
        Pane left(T("¶"));
        extractByPostOffice(right, left, c.box, CodePage::utf8());
        Lines want {"", sep};
        want.insert(want.end(), c.extracts.begin(), c.extracts.end());
        EXPECT_EQ(linesOf(left), want) << c.line << " / " << c.box;
        EXPECT_EQ(linesOf(right), c.extracts.empty() ? Lines {c.line} : Lines {}) << c.line;
    }
}

TEST(Extraction, SuffixCases)
{
    struct Case {
        std::string line;
        std::string box;
        Lines extracts;
    } cases[] = {
        {"a.b.", "", {"a."}},  // the last byte is never examined
        {"u@h.q", "q", {"u@h.q"}},
        {"u@x.com.cn", "com", {"u@x.com"}},
        {"u@x.com.cn", "cn", {"u@x.com.cn"}},
        {"u@x.COM", "com", {"u@x.COM"}},
        {"nothing", "cn", {}},
    };
    for (const auto& c : cases) {
        Pane right = paneOf({c.line});
        Pane left;
        extractBySuffix(right, left, c.box, CodePage::utf8());
        Lines want {programTexts(CodePage::utf8()).separatorLine};
        want.insert(want.end(), c.extracts.begin(), c.extracts.end());
        EXPECT_EQ(linesOf(left), want) << c.line << " / " << c.box;
    }
}

TEST(Extraction, AppendsTheSeparatorOnEveryClickAndSweepsEmptyLines)
{
    Pane right(T("¶x¶¶"));
    Pane left;
    extractByPostOffice(right, left, "mx", CodePage::cp936());
    extractByPostOffice(right, left, "mx", CodePage::cp936());
    std::string sep;
    for (int k = 0; k < 14; ++k)
        sep += "\xa1\xad";  // the horizontal ellipsis in code page 936
    EXPECT_EQ(left.wholeText(), sep + "\r\n" + sep + "\r\n");
    EXPECT_EQ(linesOf(right), Lines {"x"});
}

// The fast scans against the literal loops, on random panes of bytes that
// make the rules matter: marks, case, lead bytes, spaces, empty lines.
TEST(FiltersAndExtraction, MatchTheLiteralLoopsOnRandomPanes)
{
    std::mt19937 rng(42);
    const std::string bytes[] = {"a", "A", "@", ".", " ", "\x81", "m", "M", "x", "\t", "\xd0", "\xbb"};
    auto randomLine = [&](int maxLen) {
        std::string s;
        const int len = std::uniform_int_distribution<int>(0, maxLen)(rng);
        for (int k = 0; k < len; ++k)
            s += bytes[std::uniform_int_distribution<int>(0, 11)(rng)];
        return s;
    };
    auto randomText = [&] {
        std::string t;
        const int lines = std::uniform_int_distribution<int>(0, 8)(rng);
        for (int k = 0; k < lines; ++k) {
            t += randomLine(9);
            if (k + 1 < lines || rng() % 2)
                t += "\r\n";
        }
        return t;
    };
    for (int round = 0; round < 4000; ++round) {
        const std::string leftText = randomText(), rightText = randomText(), box = randomLine(2);
        const CodePage cp = rng() % 2 ? CodePage::utf8() : CodePage::cp936();
        // Panes made from the text as it stands, or taken over as a whole
        // text (kept flat, lines shared with the panes that copy them).
        Pane left(leftText), right(rightText);
        if (rng() % 2) {
            left.replaceWholeText(leftText, CodePage::utf8());
            right.replaceWholeText(rightText, CodePage::utf8());
        }
        reference::ReferencePane refLeft(leftText), refRight(rightText);
        switch (round % 6) {
        case 0:
            filterByCharacter(left, right, box);
            reference::filterByCharacter(refLeft, refRight, box);
            break;
        case 1:
            filterBySubstring(right, left, box);
            reference::filterBySubstring(refRight, refLeft, box);
            break;
        case 2:
            extractByPostOffice(right, left, box, cp);
            reference::extract(refRight, refLeft, box, '@', true, cp);
            break;
        case 3:
            extractBySuffix(right, left, box, cp);
            reference::extract(refRight, refLeft, box, '.', false, cp);
            break;
        case 4:
            transferAll(left, right);
            reference::transfer(refLeft, refRight);
            break;
        default:
            transferAll(right, left);
            reference::transfer(refRight, refLeft);
            break;
        }
        ASSERT_EQ(left.wholeText(), refLeft.wholeText()) << "round " << round;
        ASSERT_EQ(right.wholeText(), refRight.wholeText()) << "round " << round;
        // Each pane goes on by itself afterwards: the other one's changes
        // never reach it.
        const std::string rightBefore = right.wholeText();
        left.blank(0);
        left.append("z");
        left.sweep();
        left.clear();
        ASSERT_EQ(right.wholeText(), rightBefore) << "round " << round;
        ASSERT_EQ(right.wholeTextSize(), rightBefore.size()) << "round " << round;
    }
}

// On panes of tens of megabytes (kept in their own memory mappings), each
// operation changes only the pane it writes: the pane it reads keeps its
// bytes exactly.
TEST(FiltersAndExtraction, ALargePaneReadByAnOperationKeepsItsBytes)
{
    std::string big;
    for (int i = 0; big.size() < (std::size_t(24) << 20); ++i)
        big += (i % 3 ? "lorem ipsum " : "contact user") + std::to_string(i) + (i % 3 ? "" : "@qq.com") + "\r\n";
    const CodePage cp = CodePage::utf8();
    Pane left, right;
    left.replaceWholeText(big, cp);
    filterByCharacter(left, right, "@");
    EXPECT_EQ(left.wholeText(), big);
    const std::string filtered = right.wholeText();
    EXPECT_EQ(right.count(), (left.count() + 2) / 3);

    Pane other(std::string("kept\r\n"));
    transferAll(right, other);
    EXPECT_EQ(other.wholeText(), filtered);
    EXPECT_EQ(right.count(), 0u);
    EXPECT_EQ(left.wholeText(), big);

    filterBySubstring(other, left, "zzz");  // nothing matches: nothing moves
    EXPECT_EQ(left.wholeText(), big);
    EXPECT_EQ(other.wholeText(), filtered);
    Pane cuts;
    extractByPostOffice(other, cuts, "qq.com", cp);
    EXPECT_EQ(left.wholeText(), big);
    EXPECT_EQ(other.count(), 0u);

    // The filtered lines keep their bytes when the pane they came from goes.
    Pane again;
    filterByCharacter(left, again, "@");
    left.clear();
    EXPECT_EQ(again.wholeText(), filtered);
}

// The character filter over a whole text (as the window gives it the left
// pane) skips the lines without the byte in long strides: it must still cut
// the text where a pane would, lone CRs and LFs staying inside lines.
TEST(CharacterFilter, OverAWholeTextMatchesTheLiteralLoop)
{
    std::mt19937 rng(8);
    const std::string pieces[] = {"a", "@", " ", "\r\n", "\r\n", "\r", "\n", "\t", "x@y", "\xd0"};
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        for (int k = std::uniform_int_distribution<int>(0, 20)(rng); k > 0; --k)
            text += pieces[rng() % std::size(pieces)];
        const std::string box = rng() % 4 ? "@" : " a ";
        reference::ReferencePane refLeft(text), refRight(std::string("old\r\n"));
        reference::filterByCharacter(refLeft, refRight, box);
        ASSERT_EQ(filteredText(text, box), refRight.wholeText()) << ::testing::PrintToString(text);
        Pane flat;
        flat.replaceWholeText(text, CodePage::utf8());
        reference::ReferencePane refFlat(flat.wholeText()), refFlatRight;
        Pane flatRight;
        filterByCharacter(flat, flatRight, box);
        reference::filterByCharacter(refFlat, refFlatRight, box);
        ASSERT_EQ(flatRight.wholeText(), refFlatRight.wholeText()) << ::testing::PrintToString(text);
    }
}
