// SPDX-License-Identifier: GPL-3.0-or-later
// Bare addresses out of real-looking lines, the pane operation around it,
// and the suspicion checks; random panes in both code pages for "never
// crashes, never splits a character".
#include <gtest/gtest.h>

#include <random>

#include "test_util.h"
#include "text/address_checks.h"
#include "text/bare_addresses.h"
#include "text/encoding.h"

using namespace verdalix;
using verdalix::testing::linesOf;
using verdalix::testing::T;
using Strings = std::vector<std::string>;

namespace {
std::string gbk(std::string_view utf8)
{
    return text::encodeFromUtf8(utf8, text::CodePage::cp936());
}
}  // namespace

TEST(BareAddresses, TakesTheAddressOutOfWhatStandsAroundIt)
{
    struct Case {
        std::string line;
        Strings want;
    } cases[] = {
        {"From: \"Li Si\" <lisi_2023@163.com>", {"lisi_2023@163.com"}},
        {"联系人：李四 <lisi_2023@163.com", {"lisi_2023@163.com"}},
        {"邮箱：Wang.Wu@Sina.COM.cn。电话：010-1234", {"Wang.Wu@sina.com.cn"}},
        {"<a href=\"mailto:info@company.com.cn\">写信</a>", {"info@company.com.cn"}},
        {"mailto:sales@example.org?subject=hi", {"sales@example.org"}},
        {"Contact: a.b@x.example, c+tag@y.example; (d@z.example).", {"a.b@x.example", "c+tag@y.example", "d@z.example"}},
        {"'quoted@x.example'", {"quoted@x.example"}},
        {"end with dots: dots@x.example...", {"dots@x.example"}},
        {"至 zhang@qq.com，抄送 li@qq.com；", {"zhang@qq.com", "li@qq.com"}},
        {"logo@2x.png", {"logo@2x.png"}},  // looks like one; the check tells it apart
        {"no address here", {}},
        {"user@localhost", {}},
        {"a@b.c", {}},                      // a one-letter top-level label is none
        {"x@1.2.3.4", {}},
        {"@nobody.example", {}},
        {".lead@x.example", {"lead@x.example"}},
        {"two@@x.example", {}},
        {"--------------------", {}},
        {"user@exam_ple.com", {}},
        {"user@-bad.example", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::bareAddresses(c.line, text::CodePage::utf8()), c.want) << c.line;
}

// In code page 936 the second byte of a character may be "@" (0x40) or a
// letter: it is never read as one.
TEST(BareAddresses, NeverReadsTheSecondByteOfACharacterAsItsOwn)
{
    const text::CodePage cp = text::CodePage::cp936();
    // 0x81 0x40 is a character; "@qq.com" after it is no address.
    EXPECT_TRUE(text::bareAddresses("\x81@qq.com", cp).empty());
    EXPECT_TRUE(text::bareAddresses("ab\x81@qq.com", cp).empty());
    EXPECT_EQ(text::bareAddresses(gbk("联系人：李四 <lisi@163.com>"), cp), Strings{"lisi@163.com"});
    // A character whose second byte is a letter, right before the address.
    EXPECT_EQ(text::bareAddresses("\x81" "a" "b@x.example", cp), Strings{"b@x.example"});
}

TEST(CleanAddresses, EachLineBecomesItsAddressesAndEmptyOnesGo)
{
    text::Pane pane(T("To: a@x.example, B@Y.Example¶no address¶¶see mailto:c@z.example.¶"
                      "soft.bre=¶ak@qp.example tail¶last@x.example"));
    text::cleanAddresses(pane, text::CodePage::utf8());
    EXPECT_EQ(linesOf(pane), (Strings{"a@x.example", "B@y.example", "c@z.example", "soft.break@qp.example",
                                      "last@x.example"}));
    EXPECT_EQ(pane.wholeText(), "a@x.example\r\nB@y.example\r\nc@z.example\r\nsoft.break@qp.example\r\nlast@x.example\r\n");
}

TEST(CleanAddresses, NeverCrashesNorSplitsACharacterOnRandomPanes)
{
    std::mt19937 rng(20261215);
    const std::string pieces[] = {"@",  ".",  "a",  "Z",  "0",  "-",   "_",  " ",  "<",  ">",
                                  ":",  "\x81", "\x40", "\xA3", "\xAC", "\xFE", "\xE4\xBD\xA0", "com",
                                  "qq", "\r\n", "=",  "mailto:", "，"};
    for (const text::CodePage cp : {text::CodePage::utf8(), text::CodePage::cp936()}) {
        for (int round = 0; round < 3000; ++round) {
            std::string textBytes;
            const int n = std::uniform_int_distribution<int>(0, 40)(rng);
            for (int i = 0; i < n; ++i)
                textBytes += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(rng)];
            text::Pane pane(textBytes);
            text::cleanAddresses(pane, cp);
            for (const std::string& address : linesOf(pane)) {
                // Only ASCII survives, so no character can have been cut, and
                // what comes out is an address again.
                for (unsigned char c : address)
                    ASSERT_LT(c, 0x80) << address;
                ASSERT_EQ(text::bareAddresses(address, cp), Strings{address}) << address;
                // It stood in the text as it is, the domain's case aside.
                ASSERT_NE(textBytes.find(address.substr(0, address.find('@') + 1)), std::string::npos);
            }
        }
    }
}

TEST(SuspicionOf, NamesTheFirstReasonThatApplies)
{
    const text::CodePage utf8 = text::CodePage::utf8();
    struct Case {
        std::string entry;
        std::optional<std::string> reason;
    } cases[] = {
        {"lisi@163.com", std::nullopt},
        {"Wang.Wu@sina.com.cn", std::nullopt},
        {"plain text", "no @"},
        {"a@b@c.example", "several @"},
        {"联系人：李四 <lisi@163.com", "text around the address"},
        {"lisi@163.com。", "trailing punctuation"},
        {"lisi@163.com.", "trailing punctuation"},
        {"lisi@163.com);", "trailing punctuation"},
        {"user@localhost", "domain without a dot"},
        {"logo@2x.png", "file name, not a domain"},
        {"style@main.CSS", "file name, not a domain"},
        {"--------------------", "separator line"},
        {std::string(250, 'a') + "@x.example", "longer than 254 bytes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::suspicionOf(c.entry, utf8), c.reason) << c.entry;
    EXPECT_EQ(text::suspicionOf(gbk("lisi@163.com，"), text::CodePage::cp936()), "trailing punctuation");
}
