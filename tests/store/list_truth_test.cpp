// SPDX-License-Identifier: GPL-3.0-or-later
// What the program says of the list is what happened, and what another
// program wrote stays as it wrote it: edits of records changed meanwhile,
// failed passes and their summaries, the block list's matching, the history
// of any address, a pass undone in another locale, columns the program does
// not know, the file's journal mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <random>
#include <set>
#include <sqlite3.h>

#include "../support/expect_throw_msg.h"
#include "../support/full_disk_vfs.h"
#include "../support/random_addresses.h"
#include "../text/test_util.h"
#include "store/list_maintenance.h"
#include "store/store_pass.h"
#include "table_fixture.h"
#include "text/errors.h"

using namespace verdalix;
using namespace verdalix::store;
using verdalix::testing::FullDiskVfs;
using verdalix::testing::linesOf;
using verdalix::testing::randomAddresses;
using verdalix::testing::T;
using Strings = std::vector<std::string>;

namespace {

class ListTruth : public verdalix::testing::FullDiskTableFixture {
protected:
    void TearDown() override
    {
        text::setActiveCodePage(text::CodePage::utf8());
        FullDiskTableFixture::TearDown();
    }
    // Another program's change, through a connection of its own.
    void otherProgram(const std::string& sql)
    {
        Database db(path_, SQLITE_OPEN_READWRITE);
        db.setBusyTimeout(std::chrono::milliseconds(2000));
        db.exec(sql.c_str());
    }
    std::string field(const std::string& address, const char* name)
    {
        Database db(path_, SQLITE_OPEN_READONLY);
        Statement st(db, std::string("SELECT ") + name + " FROM maillist WHERE address = ?1");
        st.bind(1, std::string_view(address));
        return st.step() ? std::string(st.text(0)) : std::string("(none)");
    }
    // The undo of the last pass takes all its n records: none changed since.
    void expectUndoTakesAll(long long n)
    {
        const auto plan = planUndoLastStore(*table_);
        ASSERT_TRUE(plan.has_value());
        EXPECT_EQ(plan->removable, n);
        EXPECT_EQ(plan->changed, 0);
        EXPECT_EQ(undoLastStore(*table_, *plan), n);
        EXPECT_EQ(storedAddresses(), Strings {});
    }
    // A filter every record passes, so that a pass goes line by line.
    void filterAllIn()
    {
        table_->setFilter("Enabled='1'");  // every record a pass stores passes
        table_->setFiltered(true);
    }
};

}  // namespace

TEST_F(ListTruth, AnEditOrDeleteOfARecordAnotherProgramChangedIsRefusedAndShowsItAsItIsNow)
{
    text::Pane right(T("a@x¶b@x¶"));
    storePane(right);
    ASSERT_TRUE(table_->findKey("a@x"));
    table_->edit();
    otherProgram("UPDATE maillist SET Enabled = '0', other = 'theirs' WHERE address = 'a@x'");
    table_->setField("other", std::string("mine"));
    EXPECT_THROW_MSG(table_->post(), EDatabaseError, MailTable::kRecordChanged);
    EXPECT_EQ(field("a@x", "Enabled"), "0");
    EXPECT_EQ(field("a@x", "other"), "theirs");
    EXPECT_EQ(table_->state(), DataSetState::Browse);
    EXPECT_EQ(table_->fieldText("other"), "theirs");  // shown as it is now
    // Read again, it is edited as any record.
    table_->edit();
    table_->setField("other", std::string("mine"));
    table_->post();
    EXPECT_EQ(field("a@x", "other"), "mine");
    EXPECT_EQ(field("a@x", "Enabled"), "0");

    // A delete of a record changed meanwhile leaves it.
    ASSERT_TRUE(table_->findKey("b@x"));
    otherProgram("UPDATE maillist SET Enabled = '2' WHERE address = 'b@x'");
    EXPECT_THROW_MSG(table_->deleteRecord(), EDatabaseError, MailTable::kRecordChanged);
    EXPECT_EQ(field("b@x", "Enabled"), "2");
    EXPECT_EQ(table_->fieldText("Enabled"), "2");
    table_->deleteRecord();
    EXPECT_EQ(field("b@x", "Enabled"), "(none)");

    // One removed meanwhile is gone for the editor too.
    ASSERT_TRUE(table_->findKey("a@x"));
    table_->edit();
    otherProgram("DELETE FROM maillist WHERE address = 'a@x'");
    table_->setField("other", std::string("again"));
    EXPECT_THROW_MSG(table_->post(), EDatabaseError, MailTable::kRecordChanged);
    EXPECT_EQ(storedAddresses(), Strings {});
    EXPECT_FALSE(table_->hasCurrent());
}

TEST_F(ListTruth, AKeyOrderPassThatFailsPartWayBlanksExactlyTheLinesItStored)
{
    for (bool lineByLine : {false, true}) {
        SCOPED_TRACE(lineByLine ? "line by line" : "in key order");
        TearDown();
        SetUp();
        if (lineByLine)
            filterAllIn();
        table_->setCommitInterval(std::chrono::milliseconds(0));  // a commit after every record
        table_->database().exec("PRAGMA cache_size=8");
        table_->database().exec("PRAGMA synchronous=OFF");  // many commits; what reaches the disk is not the point
        text::Pane right(randomAddresses(300, 7));
        const Strings before = linesOf(right);
        FullDiskVfs::setBudget(200 << 10);
        StoreSummary first;
        StoreOptions options;
        options.summary = &first;
        EXPECT_THROW(storeLines(right, *table_, "n", stamp_, text::CodePage::utf8(), options), EDBEngineError);
        FullDiskVfs::setBudget(std::nullopt);
        const Strings after = linesOf(right);
        ASSERT_EQ(after.size(), before.size());
        const Strings stored = storedAddresses();
        const std::set<std::string> inTable(stored.begin(), stored.end());
        long long blank = 0;
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (after[i].empty())
                ++blank;
            else
                EXPECT_EQ(after[i], before[i]);
            EXPECT_EQ(after[i].empty(), inTable.contains(before[i])) << before[i];
        }
        ASSERT_GT(blank, 0) << "the disk filled before the first commit";
        ASSERT_LT(blank, 300) << "the disk never filled";
        EXPECT_EQ(first.stored, blank);
        EXPECT_EQ(static_cast<long long>(stored.size()), blank);
        EXPECT_EQ(first.alreadyStored + first.emptySwept + first.repeated + first.blocked, 0);

        // The second pass ends as after any failed pass: every line stored,
        // the blank ones as the empty address, the pane empty.
        table_->setFiltered(false);
        const StoreSummary second = storePane(right);
        EXPECT_EQ(right.count(), 0u);
        EXPECT_EQ(storedAddresses().size(), 301u);
        EXPECT_EQ(second.stored, 300 - blank + 1);
        EXPECT_EQ(second.repeated, blank - 1);
    }
}

TEST_F(ListTruth, APassThatCannotBeginCountsNoLine)
{
    Database other(path_, SQLITE_OPEN_READWRITE);
    table_->database().setBusyTimeout(std::chrono::milliseconds(50));
    for (bool lineByLine : {false, true}) {
        SCOPED_TRACE(lineByLine ? "line by line" : "in key order");
        if (lineByLine)
            filterAllIn();
        other.exec("BEGIN IMMEDIATE");
        text::Pane right(T("a@x¶b@x¶a@x¶¶"));
        StoreSummary summary;
        StoreOptions options;
        options.summary = &summary;
        EXPECT_THROW(storeLines(right, *table_, "n", stamp_, text::CodePage::utf8(), options), EDBEngineError);
        EXPECT_EQ(summary.line(), "stored=0 already-stored=0 repeated=0 empty-swept=0 blocked=0");
        EXPECT_EQ(right.wholeText(), T("a@x¶b@x¶a@x¶¶"));
        other.exec("COMMIT");
    }
    // A view where the history's table should be: the pass fails at once.
    table_->setFiltered(false);
    other.exec("CREATE VIEW verdalix_store_passes AS SELECT 1 AS id");
    text::Pane right(T("a@x¶¶"));
    StoreSummary summary;
    StoreOptions options;
    options.summary = &summary;
    EXPECT_THROW(storeLines(right, *table_, "n", stamp_, text::CodePage::utf8(), options), EDatabaseError);
    EXPECT_EQ(summary.line(), "stored=0 already-stored=0 repeated=0 empty-swept=0 blocked=0");
    EXPECT_EQ(storedAddresses(), Strings {});
}

// A table of another program's decides what it keeps: a trigger that
// deletes or changes each insert, a key that holds whole numbers only. The
// pass stops with words that say why, counts only what the list holds, and
// the line it could not store stays in the pane as it was.
TEST_F(ListTruth, WhatTheTableDoesNotKeepIsNeitherCountedNorTakenFromThePane)
{
    const std::string table = "CREATE TABLE maillist(address TEXT PRIMARY KEY, PostOffice TEXT, Enabled TEXT, "
                              "other TEXT, datetime TEXT);";
    const std::string notKept = "The table did not keep the record of 'a@x': something of its own (a trigger) "
                                "refused, removed or changed it";
    const struct {
        std::string schema, message;
    } cases[] = {
        {table + "CREATE TRIGGER eat AFTER INSERT ON maillist BEGIN DELETE FROM maillist; END;", notKept},
        {table + "CREATE TRIGGER ignore BEFORE INSERT ON maillist BEGIN SELECT RAISE(IGNORE); END;", notKept},
        {table +
             "CREATE TRIGGER upper AFTER INSERT ON maillist BEGIN "
             "UPDATE maillist SET address = upper(address) WHERE address = new.address; END;",
         notKept},
        {"CREATE TABLE maillist(address INTEGER PRIMARY KEY, PostOffice TEXT, Enabled TEXT, other TEXT, "
         "datetime TEXT);",
         "Type mismatch for field 'address': the table's key holds whole numbers only (INTEGER PRIMARY KEY), and "
         "'a@x' is none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.schema);
        reopenAs(c.schema);
        text::Pane right(T("a@x¶"));
        StoreSummary summary;
        StoreOptions options;
        options.summary = &summary;
        EXPECT_THROW_MSG(storeLines(right, *table_, "n", stamp_, text::CodePage::utf8(), options), EDatabaseError,
                         c.message);
        EXPECT_EQ(summary.line(), "stored=0 already-stored=0 repeated=0 empty-swept=0 blocked=0");
        EXPECT_EQ(right.wholeText(), T("a@x¶"));
        table_->cancel();
        Database db(path_, SQLITE_OPEN_READONLY);
        Statement count(db, "SELECT count(*) FROM maillist WHERE address = 'a@x'");
        ASSERT_TRUE(count.step());
        EXPECT_EQ(count.integer(0), 0);
    }
}

TEST_F(ListTruth, TheBlockListMatchesWhateverTheCaseAndBlanks)
{
    for (text::CodePage cp : {text::CodePage::utf8(), text::CodePage::cp936()}) {
        SCOPED_TRACE(cp.iconvName());
        TearDown();
        text::setActiveCodePage(cp);
        SetUp();
        // In 936, \x81A is one character whose second byte is no letter.
        add({"BAD@x.com",
             "\x81"
             "A@y.com"});
        blockAddress(*table_, "bad@x.com");
        blockAddress(*table_,
                     " \x81"
                     "A@Y.COM\t");
        EXPECT_EQ(storedAddresses(), Strings {});
        EXPECT_FALSE(blockAddress(*table_, "Bad@X.com"));  // blocked already
        text::Pane right(T("bad@X.COM¶Bad@x.com¶ bad@x.com ¶\x81"
                           "A@y.com¶ok@x.com¶"));
        const StoreSummary s = storePane(right);
        EXPECT_EQ(s.blocked, 4);
        EXPECT_EQ(s.stored, 1);
        if (cp.isDoubleByte()) {
            // \x81a is another character: not blocked.
            text::Pane other(T("\x81"
                               "a@y.com¶"));
            EXPECT_EQ(storePane(other).stored, 1);
        }
        EXPECT_TRUE(unblockAddress(*table_, "BAD@x.COM "));
        text::Pane again(T("bad@X.COM¶"));
        EXPECT_EQ(storePane(again).stored, 1);
    }
}

TEST_F(ListTruth, TheHistoryHoldsAnyAddressAndTheEmptyOne)
{
    for (bool lineByLine : {false, true}) {
        SCOPED_TRACE(lineByLine ? "line by line" : "in key order");
        TearDown();
        SetUp();
        if (lineByLine)
            filterAllIn();
        // A line feed inside a line (read back from a record another program
        // wrote), and the empty line the start-up pane holds.
        text::Pane right;
        right.append("a\nb@x");
        right.append("");
        right.append("c@x");
        const StoreSummary s = storePane(right);
        EXPECT_EQ(s.stored, 3);
        ASSERT_TRUE(table_->history().originOf("a\nb@x").has_value());
        ASSERT_TRUE(table_->history().originOf("").has_value());
        EXPECT_EQ(table_->history().addressesOf(1), (Strings {"", "a\nb@x", "c@x"}));
        expectUndoTakesAll(3);
    }
}

TEST_F(ListTruth, AHistoryWrittenBeforeReadsAsBefore)
{
    // The tables as the program made them before lists could hold any byte.
    otherProgram(
        "CREATE TABLE verdalix_store_passes (id INTEGER PRIMARY KEY, stored_at TEXT NOT NULL, comment TEXT NOT NULL,"
        " files TEXT NOT NULL, added INTEGER NOT NULL DEFAULT 0, stamps TEXT NOT NULL DEFAULT '', undone_at TEXT);"
        "CREATE TABLE verdalix_pass_records (pass INTEGER NOT NULL, first TEXT NOT NULL, last TEXT NOT NULL,"
        " addresses BLOB NOT NULL);"
        "CREATE TABLE verdalix_origin_edits (address TEXT NOT NULL PRIMARY KEY, pass INTEGER) WITHOUT ROWID;"
        "INSERT INTO verdalix_store_passes VALUES (1, '2026-01-01 00:00:00', 'old', '', 2, 's', NULL);"
        "INSERT INTO verdalix_pass_records VALUES (1, 'a@x', 'b@X', CAST('a@x' || char(10) || 'b@X' || char(10) AS "
        "BLOB));"
        "INSERT INTO maillist VALUES ('a@x', '@x', '1', 'old', 's'), ('b@X', '@x', '1', 'old', 's');");
    table_.reset();
    table_ = std::make_unique<MailTable>(path_);
    ASSERT_TRUE(table_->history().originOf("b@X").has_value());
    text::Pane right(T("c@x¶"));
    storePane(right);
    EXPECT_EQ(table_->history().originOf("c@x")->id, 2);
    EXPECT_EQ(table_->history().originOf("a@x")->id, 1);
    EXPECT_EQ(undoLastStore(*table_, *planUndoLastStore(*table_)), 1);
    const auto plan = planUndoLastStore(*table_);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->pass.id, 1);
    EXPECT_EQ(plan->removable, 2);  // old passes match the post office of either code page
    EXPECT_EQ(undoLastStore(*table_, *plan), 2);
}

TEST_F(ListTruth, AnUndoRecognisesWhatAPassStoredWhateverTheLocale)
{
    TearDown();
    text::setActiveCodePage(text::CodePage::cp936());
    SetUp();
    text::Pane right(T("u@\x81"
                       "A.com¶v@X.com¶"));
    storeLines(right, *table_, "n", stamp_, text::CodePage::cp936());
    EXPECT_EQ(field("u@\x81"
                    "A.com",
                    "PostOffice"),
              "@\x81"
              "A.com");
    table_.reset();
    text::setActiveCodePage(text::CodePage::utf8());
    table_ = std::make_unique<MailTable>(path_);
    expectUndoTakesAll(2);
}

TEST_F(ListTruth, ColumnsTheProgramDoesNotKnowTakeTheirOwnDefault)
{
    table_.reset();
    otherProgram("ALTER TABLE maillist ADD COLUMN flag TEXT DEFAULT 'dflt'");
    table_ = std::make_unique<MailTable>(path_);
    for (bool lineByLine : {false, true}) {
        if (lineByLine)
            filterAllIn();
        const std::string line = lineByLine ? "b@x" : "a@x";
        text::Pane right(line + "\r\n");
        EXPECT_EQ(storePane(right).stored, 1);
        EXPECT_EQ(field(line, "flag"), "dflt") << line;
    }
    // A field the grid sets is written as set, also to nothing.
    table_->setFiltered(false);
    table_->insert();
    table_->setField("address", std::string("c@x"));
    table_->setField("flag", std::nullopt);
    table_->post();
    EXPECT_EQ(field("c@x", "flag IS NULL"), "1");
}

TEST_F(ListTruth, AFileKeepsItsJournalModeUnlessTheProgramMadeIt)
{
    {
        Database db(path_, SQLITE_OPEN_READONLY);
        Statement mode(db, "PRAGMA journal_mode");
        ASSERT_TRUE(mode.step());
        EXPECT_EQ(mode.text(0), "wal");  // made by the program
    }
    table_.reset();
    otherProgram("PRAGMA journal_mode=DELETE");
    table_ = std::make_unique<MailTable>(path_);
    text::Pane right(T("a@x¶"));
    storePane(right);
    table_.reset();
    Database db(path_, SQLITE_OPEN_READONLY);
    Statement mode(db, "PRAGMA journal_mode");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.text(0), "delete");
}
