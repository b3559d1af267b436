// SPDX-License-Identifier: GPL-3.0-or-later
// Keeping the list clean: the block list in the store pass, the view of the
// suspicious records that every reader shares, and CSV for mail tools.
#include <gtest/gtest.h>

#include "../text/test_util.h"
#include "store/csv_export.h"
#include "store/list_maintenance.h"
#include "store/store_pass.h"
#include "store/table_reading.h"
#include "table_fixture.h"
#include "text/encoding.h"
#include "text/program_texts.h"

using namespace verdalix;
using namespace verdalix::store;
using verdalix::testing::linesOf;
using verdalix::testing::T;
using Strings = std::vector<std::string>;

namespace {

class CleanList : public verdalix::testing::TableFixture, public ::testing::WithParamInterface<bool> {
protected:
    StoreSummary store(text::Pane& right) { return storePane(right); }
};

}  // namespace

// A blocked line stays in the pane as a stored one would, in both ways of
// storing, and blocking removes the record that is there.
TEST_P(CleanList, ABlockedLineIsNeverStoredAgain)
{
    text::Pane first(T("a@x.example¶b@x.example¶"));
    store(first);
    EXPECT_TRUE(blockAddress(*table_, "a@x.example"));
    EXPECT_FALSE(blockAddress(*table_, "a@x.example"));  // once is enough
    EXPECT_TRUE(blockAddress(*table_, "never@x.example"));
    EXPECT_EQ(storedAddresses(), Strings {"b@x.example"});
    EXPECT_EQ(table_->blockList().all(), (Strings {"a@x.example", "never@x.example"}));
    if (GetParam()) {
        table_->setFilter("Enabled='1'");
        table_->setFiltered(true);
    }
    text::Pane right(T("a@x.example¶c@x.example¶never@x.example¶a@x.example¶"));
    const StoreSummary s = store(right);
    EXPECT_EQ(s.stored, 1);
    EXPECT_EQ(s.blocked, 3);
    EXPECT_EQ(linesOf(right), (Strings {"a@x.example", "never@x.example", "a@x.example"}));
    EXPECT_EQ(storedAddresses(), (Strings {"b@x.example", "c@x.example"}));

    EXPECT_TRUE(unblockAddress(*table_, "a@x.example"));
    EXPECT_FALSE(unblockAddress(*table_, "a@x.example"));
    text::Pane again(T("a@x.example¶"));
    EXPECT_EQ(store(again).stored, 1);
}

INSTANTIATE_TEST_SUITE_P(BothWaysOfStoring, CleanList, ::testing::Values(false, true),
                         [](const auto& instance) { return instance.param ? "LineByLine" : "InKeyOrder"; });

// The suspicious records are a view like the filter's: reading the list and
// moving through it see the same records, and the filter still applies.
TEST_F(CleanList, TheSuspiciousViewIsSharedByEveryReader)
{
    text::Pane lines(T("good@qq.com¶logo@2x.png¶--------------------¶user@localhost¶fine@163.com¶"));
    store(lines);
    table_->setSuspiciousOnly(true);
    EXPECT_EQ(table_->recordCount(), 3);
    text::Pane right;
    readAddresses(*table_, right, text::CodePage::utf8());
    EXPECT_EQ(linesOf(right),
              (Strings {"--------------------", "logo@2x.png", "user@localhost",
                        text::summaryLine(3, text::CodePage::utf8())}));
    table_->setFilter("address='logo@2x.png'");
    table_->setFiltered(true);
    EXPECT_EQ(table_->recordCount(), 1);
    table_->setFiltered(false);
    table_->setSuspiciousOnly(false);
    EXPECT_EQ(table_->recordCount(), 5);
    // With the view on, a pass finds no hidden record: it goes line by line.
    table_->setSuspiciousOnly(true);
    EXPECT_FALSE(table_->canStoreInKeyOrder());
}

// Records of one mailbox under two spellings are in the view, each naming
// the other; a refresh finds them again after a store.
TEST_F(CleanList, TheSuspiciousViewHoldsEachSpellingOfOneMailbox)
{
    text::Pane lines(T("Bruce@pixar.com¶good@qq.com¶"));
    store(lines);
    table_->setSuspiciousOnly(true);
    EXPECT_EQ(table_->recordCount(), 0);
    text::Pane more(T("bruce@pixar.com¶"));
    store(more);
    table_->refresh();
    EXPECT_EQ(table_->recordCount(), 2);
    EXPECT_EQ(table_->suspicionOf("Bruce@pixar.com"), "same mailbox as bruce@pixar.com");
    EXPECT_EQ(table_->suspicionOf("bruce@pixar.com"), "same mailbox as Bruce@pixar.com");
    EXPECT_EQ(table_->suspicionOf("good@qq.com"), std::nullopt);
    text::Pane right;
    readAddresses(*table_, right, text::CodePage::utf8());
    EXPECT_EQ(linesOf(right),
              (Strings {"Bruce@pixar.com", "bruce@pixar.com", text::summaryLine(2, text::CodePage::utf8())}));
}

TEST_F(CleanList, CsvForMailToolsInUtf8)
{
    add({"plain@x.example"});
    table_->insert();
    table_->setField("address", std::string("q@x.example"));
    table_->setField("other", std::string("say \"hi\", then\r\nbye"));
    table_->setField("Enabled", std::string("1"));
    table_->post();
    std::string csv;
    writeCsv(*table_, text::CodePage::utf8(), [&](std::string_view rows) { csv += rows; });
    EXPECT_EQ(csv,
              "email,post_office,enabled,comment,stored_at\r\n"
              "plain@x.example,,,,\r\n"
              "q@x.example,,1,\"say \"\"hi\"\", then\r\nbye\",\r\n");

    // Texts of code page 936 arrive as UTF-8.
    table_->insert();
    table_->setField("address", text::encodeFromUtf8("张三@x.example", text::CodePage::cp936()));
    table_->setField("other", text::encodeFromUtf8("无注释", text::CodePage::cp936()));
    table_->post();
    table_->setFilter("address='plain*'");
    table_->setFiltered(true);
    csv.clear();
    writeCsv(*table_, text::CodePage::cp936(), [&](std::string_view rows) { csv += rows; });
    EXPECT_EQ(csv, "email,post_office,enabled,comment,stored_at\r\nplain@x.example,,,,\r\n");  // the view only
    table_->setFiltered(false);
    csv.clear();
    writeCsv(*table_, text::CodePage::cp936(), [&](std::string_view rows) { csv += rows; });
    EXPECT_NE(csv.find("\r\n张三@x.example,,,无注释,\r\n"), std::string::npos) << csv;
}

// A cell a spreadsheet would run as a formula is written behind a "'";
// a raw export writes it as stored.
TEST_F(CleanList, CsvCellsASpreadsheetWouldRunAreNeutralised)
{
    table_->insert();
    table_->setField("address", std::string("a@x.example"));
    table_->setField("PostOffice", std::string("@x.example"));
    table_->setField("other", std::string("=cmd|' /C calc'!A0"));
    table_->setField("Enabled", std::string("+1"));
    table_->setField("datetime", std::string("-2"));
    table_->post();
    table_->insert();
    table_->setField("address", std::string("\tb@x.example"));
    table_->setField("other", std::string("\rc, d"));
    table_->post();
    const auto csvOf = [&](CsvCells cells) {
        std::string csv;
        writeCsv(
            *table_, text::CodePage::utf8(), [&](std::string_view rows) { csv += rows; }, cells);
        return csv;
    };
    EXPECT_EQ(csvOf(CsvCells::Neutralised),
              "email,post_office,enabled,comment,stored_at\r\n"
              "'\tb@x.example,,,\"'\rc, d\",\r\n"
              "a@x.example,'@x.example,'+1,'=cmd|' /C calc'!A0,'-2\r\n");
    EXPECT_EQ(csvOf(CsvCells::Raw),
              "email,post_office,enabled,comment,stored_at\r\n"
              "\tb@x.example,,,\"\rc, d\",\r\n"
              "a@x.example,@x.example,+1,=cmd|' /C calc'!A0,-2\r\n");
}
