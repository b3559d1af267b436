// SPDX-License-Identifier: GPL-3.0-or-later
// What a store pass tells and records: its summary, the origin of each
// record, the history kept through edits, and the undo of the last pass.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "../text/test_util.h"
#include "store/list_maintenance.h"
#include "store/store_pass.h"
#include "table_fixture.h"
#include "text/errors.h"

using namespace verdalix;
using namespace verdalix::store;
using verdalix::testing::linesOf;
using verdalix::testing::T;
using Strings = std::vector<std::string>;

namespace {

class History : public verdalix::testing::TableFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        TableFixture::SetUp();
        table_->onPostError = duplicateWarningRule([this] { ++warnings_; });
    }
    bool lineByLine() const { return GetParam(); }
    // Every record passes this filter, but with it on the pass goes line by line.
    void filterAllIn()
    {
        table_->setFilter("Enabled='1'");
        table_->setFiltered(true);
    }
    StoreSummary store(text::Pane& right, std::string_view comment = "note\r\n", Strings files = {})
    {
        return storePane(right, comment, std::move(files));
    }
    long long count(const std::string& sql) const
    {
        Database db(path_, SQLITE_OPEN_READONLY);
        Statement st(db, sql);
        return st.step() ? st.integer(0) : -1;
    }

    int warnings_ = 0;
};

}  // namespace

TEST_P(History, TheSummaryCountsWhatBecameOfEachLine)
{
    text::Pane before(T("c¶¶"));
    store(before);  // c and the empty address are in the list
    if (lineByLine())
        filterAllIn();
    text::Pane right(T("a¶b¶a¶¶c¶b¶d¶"));
    const StoreSummary s = store(right);
    EXPECT_EQ(s.stored, 3);  // a, b, d
    EXPECT_EQ(s.repeated, 2);  // the second a and b
    EXPECT_EQ(s.alreadyStored, 1);  // c
    EXPECT_EQ(s.emptySwept, 1);
    EXPECT_EQ(s.line(), "stored=3 already-stored=1 repeated=2 empty-swept=1 blocked=0");
    EXPECT_EQ(linesOf(right), (Strings {"a", "c", "b"}));
}

TEST_P(History, EachStoredRecordKnowsItsPass)
{
    add({"typed@grid.example"});  // stored by no pass
    if (lineByLine())
        filterAllIn();
    text::Pane right(T("a@x.example¶b@x.example¶"));
    store(right, "from the archive", {"/home/u/a.txt", "/home/u/b.txt"});
    const auto origin = table_->history().originOf("b@x.example");
    ASSERT_TRUE(origin.has_value());
    EXPECT_EQ(origin->comment, "from the archive");
    EXPECT_EQ(origin->files, (Strings {"/home/u/a.txt", "/home/u/b.txt"}));
    EXPECT_EQ(origin->added, 2);
    EXPECT_EQ(origin->storedAt.size(), 19u);
    EXPECT_FALSE(table_->history().originOf("typed@grid.example").has_value());
    EXPECT_FALSE(table_->history().originOf("nobody@x.example").has_value());

    text::Pane second(T("c@x.example¶"));
    store(second, "later");
    EXPECT_EQ(table_->history().originOf("c@x.example")->comment, "later");
    EXPECT_EQ(table_->history().originOf("a@x.example")->comment, "from the archive");
    EXPECT_EQ(count("SELECT count(*) FROM verdalix_store_passes"), 2);
}

// A pass that ends in the duplicate warning: the summary and the history
// cover exactly the records stored before it.
TEST_P(History, APassEndingInTheWarningRecordsWhatItStored)
{
    text::Pane hidden(T("c¶"));
    store(hidden);
    table_->setFilter("address='zzz'");  // hides c: the pass cannot find it
    table_->setFiltered(true);
    text::Pane right(T("a¶b¶c¶d¶"));
    StoreSummary summary;
    StoreOptions options;
    options.summary = &summary;
    EXPECT_THROW(storeLines(right, *table_, "n", stamp_, text::CodePage::utf8(), options), EAbort);
    EXPECT_EQ(warnings_, 1);
    EXPECT_EQ(summary.stored, 2);
    EXPECT_EQ(count("SELECT added FROM verdalix_store_passes ORDER BY id DESC LIMIT 1"), 2);
    const long long pass = count("SELECT id FROM verdalix_store_passes WHERE comment = 'n'");
    EXPECT_EQ(table_->history().addressesOf(pass), (Strings {"a", "b"}));
}

// A harvested line's record knows the file it came from, in the same
// transaction as the record: a pass that fails part-way keeps the files of
// exactly the records it stored. Lines not harvested have none.
TEST_P(History, EachHarvestedRecordKnowsItsFile)
{
    text::Pane hidden(T("c@x.example¶"));
    store(hidden);
    if (lineByLine()) {
        table_->setFilter("address='zzz'");  // hides c: the pass ends in the warning there
        table_->setFiltered(true);
    }
    const SourceOf sources = {{"a@x.example", "/h/mail.mbox"},
                              {"b@x.example", "/h/pack.zip:inner.tar.gz:b.txt"},
                              {"c@x.example", "/h/mail.mbox"},
                              {"d@x.example", "/h/late.eml"}};
    text::Pane right(T("a@x.example¶typed@x.example¶b@x.example¶c@x.example¶d@x.example¶"));
    StoreOptions options;
    options.sources = &sources;
    if (lineByLine())
        EXPECT_THROW(storeLines(right, *table_, "n", stamp_, text::CodePage::utf8(), options), EAbort);
    else
        storeLines(right, *table_, "n", stamp_, text::CodePage::utf8(), options);
    EXPECT_EQ(table_->history().originOf("a@x.example")->source, "/h/mail.mbox");
    EXPECT_EQ(table_->history().originOf("b@x.example")->source, "/h/pack.zip:inner.tar.gz:b.txt");
    EXPECT_EQ(table_->history().originOf("typed@x.example")->source, std::nullopt);
    EXPECT_EQ(table_->history().originOf("c@x.example")->source, std::nullopt);  // stored before
    if (lineByLine()) {
        EXPECT_FALSE(table_->history().originOf("d@x.example").has_value());
        EXPECT_EQ(count("SELECT count(*) FROM verdalix_address_sources WHERE source = '/h/late.eml'"), 0);
    } else {
        EXPECT_EQ(table_->history().originOf("d@x.example")->source, "/h/late.eml");
    }
    // Each file once per transaction, however many of its addresses.
    EXPECT_EQ(count("SELECT count(*) FROM verdalix_address_sources WHERE source = '/h/mail.mbox'"), 1);
}

INSTANTIATE_TEST_SUITE_P(BothWaysOfStoring, History, ::testing::Values(false, true),
                         [](const auto& instance) { return instance.param ? "LineByLine" : "InKeyOrder"; });

namespace {
class HistoryTable : public verdalix::testing::TableFixture {
protected:
    void store(const std::string& lines, std::string_view comment = "note")
    {
        text::Pane right(T(lines));
        storePane(right, comment);
    }
    void edit(const std::string& address, std::string_view field, const std::string& value)
    {
        ASSERT_TRUE(table_->findKey(address));
        table_->edit();
        table_->setField(field, value);
        table_->post();
    }
};
}  // namespace

TEST_F(HistoryTable, AFileFromBeforeGainsTheTablesAndKeepsMaillistAsItWas)
{
    add({"old@x.example"});
    EXPECT_FALSE(table_->history().present());
    table_.reset();
    Database db(path_, SQLITE_OPEN_READWRITE);
    Statement before(db, "SELECT sql FROM sqlite_schema WHERE name = 'maillist'");
    ASSERT_TRUE(before.step());
    const std::string schema(before.text(0));
    before.reset();

    table_ = std::make_unique<MailTable>(path_);
    EXPECT_FALSE(table_->history().originOf("old@x.example").has_value());
    store("new@x.example¶");
    EXPECT_TRUE(table_->history().present());
    EXPECT_FALSE(table_->history().originOf("old@x.example").has_value());
    EXPECT_TRUE(table_->history().originOf("new@x.example").has_value());
    EXPECT_EQ(table_->history().originOf("new@x.example")->source, std::nullopt);
    ASSERT_TRUE(before.step());
    EXPECT_EQ(before.text(0), schema);  // maillist itself untouched
    Statement columns(db, "SELECT * FROM maillist");
    EXPECT_EQ(columns.columnCount(), 5);
}

TEST_F(HistoryTable, AnEditedKeyTakesItsHistoryAlongAndADeleteDropsIt)
{
    store("a@x.example¶b@x.example¶");
    edit("a@x.example", "address", "a2@x.example");
    EXPECT_FALSE(table_->history().originOf("a@x.example").has_value());
    ASSERT_TRUE(table_->history().originOf("a2@x.example").has_value());
    EXPECT_EQ(table_->history().originOf("a2@x.example")->comment, "note");
    ASSERT_TRUE(table_->findKey("b@x.example"));
    table_->deleteRecord();
    EXPECT_FALSE(table_->history().originOf("b@x.example").has_value());
}

TEST_F(HistoryTable, UndoTakesBackTheLastPassAndKeepsWhatChangedSince)
{
    add({"typed@x.example"});
    store("first@x.example¶", "one");
    store("a@x.example¶b@x.example¶c@x.example¶typed@x.example¶", "two");
    edit("b@x.example", "Enabled", "0");  // changed since: kept
    edit("c@x.example", "address", "c2@x.example");  // changed since: kept

    auto plan = planUndoLastStore(*table_);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->pass.comment, "two");
    EXPECT_EQ(plan->removable, 1);
    EXPECT_EQ(plan->changed, 2);
    EXPECT_EQ(undoLastStore(*table_, *plan), 1);
    EXPECT_EQ(storedAddresses(), (Strings {"b@x.example", "c2@x.example", "first@x.example", "typed@x.example"}));

    // The next undo takes back the pass before it.
    plan = planUndoLastStore(*table_);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->pass.comment, "one");
    EXPECT_EQ(undoLastStore(*table_, *plan), 1);
    EXPECT_EQ(storedAddresses(), (Strings {"b@x.example", "c2@x.example", "typed@x.example"}));
    EXPECT_FALSE(planUndoLastStore(*table_).has_value());
}

TEST_F(HistoryTable, AnUndoThatCannotFinishChangesNothing)
{
    store("a@x.example¶b@x.example¶");
    const auto plan = planUndoLastStore(*table_);
    ASSERT_TRUE(plan.has_value());
    // Another program holds the write lock for longer than the table waits.
    Database other(path_, SQLITE_OPEN_READWRITE);
    other.exec("BEGIN IMMEDIATE");
    table_->database().setBusyTimeout(std::chrono::milliseconds(50));
    EXPECT_THROW(undoLastStore(*table_, *plan), EDBEngineError);
    other.exec("ROLLBACK");
    EXPECT_EQ(storedAddresses(), (Strings {"a@x.example", "b@x.example"}));
    EXPECT_EQ(planUndoLastStore(*table_)->removable, 2);
    EXPECT_EQ(undoLastStore(*table_, *planUndoLastStore(*table_)), 2);
    EXPECT_TRUE(storedAddresses().empty());
}
