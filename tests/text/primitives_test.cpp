// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "text/code_page.h"
#include "text/errors.h"
#include "text/primitives.h"

using namespace verdalix;
using namespace verdalix::text;

// Positions count from 1. A start below 1 is taken as 1, so ("abc", -7, 1) still gives "a"; a
// start past the end or a count of zero or less gives an empty result.
TEST(Substring, ClampsStartAndCount)
{
    struct Case {
        const char* s;
        long long p, k;
        const char* want;
    } cases[] = {
        {"abc", 0, 2, "ab"}, {"abc", 3, 5, "c"}, {"abc", 4, 1, ""},   {"abc", 2, 0, ""},
        {"abc", 2, -1, ""},  {"", 1, 1, ""},     {"abc", -7, 1, "a"}, {"abc", 1, 3, "abc"},
    };
    // All rows share this one expectation, so the arguments are streamed to tell which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(substring(c.s, c.p, c.k), c.want) << c.s << " " << c.p << " " << c.k;
}

TEST(Trim, RemovesControlBytesAndSpacesOnly)
{
    EXPECT_EQ(trim("\t x \r"), "x");
    EXPECT_EQ(trim("   "), "");
    // The length is given explicitly because a plain literal would end at its first zero byte.
    EXPECT_EQ(trim(std::string("\0a\0", 3)), "a");
    // The ideographic space (0xA1 0xA1 in code page 936) and byte 127 stay.
    EXPECT_EQ(trim("\xa1\xa1"), "\xa1\xa1");
    // The literal is split because "\x7fa" would read the letter as a third hex digit.
    EXPECT_EQ(trim("\x7f"
                   "a\x7f"),
              "\x7f"
              "a\x7f");
}

TEST(LowerCase, LowersAsciiLettersOnlyAndKeepsTwoByteCharactersWhole)
{
    EXPECT_EQ(lowerCase("X.COM", CodePage::utf8()), "x.com");
    EXPECT_TRUE(equalNoCase("X.COM", "x.com", CodePage::utf8()));
    EXPECT_FALSE(equal("X.COM", "x.com"));
    // 0x81 0x41 is one character in code page 936: its "A" is not a letter.
    EXPECT_EQ(lowerCase("\x81"
                        "AB",
                        CodePage::cp936()),
              "\x81"
              "Ab");
    // The same bytes as above in UTF-8: 0x81 takes no second byte there, so "A" is a letter again
    // and is lowered.
    EXPECT_EQ(lowerCase("\x81"
                        "AB",
                        CodePage::utf8()),
              "\x81"
              "ab");
    EXPECT_EQ(lowerCase("\xd6\xd0Q", CodePage::cp936()), "\xd6\xd0q");
    // A lead byte at the very end keeps the length.
    EXPECT_EQ(lowerCase("A\x81", CodePage::cp936()), "a\x81");
}

TEST(CodePage, FollowsTheLocaleCharset)
{
    // The mixed spellings all have to select code page 936.
    for (const char* name : {"GBK", "gb2312", "GB18030", "CP936", "EUC-CN"})
        EXPECT_EQ(CodePage::fromCharsetName(name), CodePage::cp936()) << name;
    // Other names, and the empty one, fall back to UTF-8.
    for (const char* name : {"UTF-8", "ANSI_X3.4-1968", "ISO-8859-1", ""})
        EXPECT_EQ(CodePage::fromCharsetName(name), CodePage::utf8()) << name;
}

TEST(ErrorBoxText, AppendsAFullStopAfterBytesThatSortAfterIt)
{
    EXPECT_EQ(errorBoxText("Cannot open file /x"), "Cannot open file /x.");
    EXPECT_EQ(errorBoxText("Done."), "Done.");
    // '!' is 0x21, below '.' at 0x2E, so nothing is added.
    EXPECT_EQ(errorBoxText("Stop!"), "Stop!");
    EXPECT_EQ(errorBoxText(""), "");
    EXPECT_EQ(errorBoxText("a-"), "a-");  // '-' sorts before '.'
    // The last byte has to compare as unsigned: 0xF5 is above 0x2E, but as a signed char it would
    // be negative and get no full stop.
    EXPECT_EQ(errorBoxText("\xcc\xf5"), "\xcc\xf5.");
}

#include "text/encoding.h"

TEST(Encoding, ConvertsTheCodePageToUtf8AndBack)
{
    EXPECT_EQ(encodeFromUtf8("\xe6\x97\xa0\xe6\xb3\xa8\xe9\x87\x8a", CodePage::cp936()), "\xce\xde\xd7\xa2\xca\xcd");
    EXPECT_EQ(decodeToUtf8("\xce\xde\xd7\xa2\xca\xcd", CodePage::cp936()), "\xe6\x97\xa0\xe6\xb3\xa8\xe9\x87\x8a");
    // The four UTF-8 bytes are one character, so they become one '?', not four.
    EXPECT_EQ(encodeFromUtf8("a\xf0\x9f\x98\x80"
                             "b",
                             CodePage::cp936()),
              "a?b");  // no emoji in code page 936
    // 0xFF can't occur in UTF-8, so it is carried as a three-byte sequence, which the next check
    // turns back into the single byte.
    EXPECT_EQ(decodeToUtf8("a\xff"
                           "b",
                           CodePage::utf8()),
              "a\xef\x9f\xbf"
              "b");
    EXPECT_EQ(encodeFromUtf8("a\xef\x9f\xbf"
                             "b",
                             CodePage::utf8()),
              "a\xff"
              "b");
}

// Every byte and every byte pair survives the trip through UTF-8, in both
// code pages, and so does text made of them.
TEST(Encoding, EveryByteSequenceSurvivesTheRoundTrip)
{
    for (CodePage cp : {CodePage::cp936(), CodePage::utf8()}) {
        std::string all;
        for (int a = 0; a < 256; ++a) {
            const std::string one(1, static_cast<char>(a));
            ASSERT_EQ(encodeFromUtf8(decodeToUtf8(one, cp), cp), one) << a;
            for (int b = 0; b < 256; ++b) {
                // Braces make a string of these two bytes; parentheses would mean a count and a
                // fill character.
                const std::string two {static_cast<char>(a), static_cast<char>(b)};
                ASSERT_EQ(encodeFromUtf8(decodeToUtf8(two, cp), cp), two) << a << " " << b;
                all += two;
            }
        }
        // Joined, the pairs also meet each other: a lead byte that ends one pair can now take the
        // first byte of the next, which the separate checks don't reach.
        EXPECT_EQ(encodeFromUtf8(decodeToUtf8(all, cp), cp), all);
    }
}
