// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <random>
#include <sqlite3.h>
#include <thread>

#include "../support/expect_throw_msg.h"
#include "store/count_ahead.h"
#include "store/mail_table.h"
#include "table_fixture.h"
#include "text/errors.h"

using namespace verdalix;
using namespace verdalix::store;
using verdalix::testing::TableFixture;
using Strings = std::vector<std::string>;

namespace {

Strings walk(MailTable& t)
{
    Strings out;
    t.first();
    for (long long k = 0, n = t.recordCount(); k < n; ++k) {
        out.push_back(t.fieldText("address"));
        t.next();
    }
    return out;
}

// The view's keys in order, as a scan of it reads them: what the table's
// reads at places and its places are checked against. The key is the
// first field.
Strings viewKeys(MailTable& t)
{
    Strings out;
    t.scanRecords([&](const Record& r) { out.push_back(r[0].value_or("")); });
    return out;
}

// How many records of the view have keys that sort before key; a record
// without a key (written by another program) sorts first.
long long placeInView(MailTable& t, const std::string& key)
{
    long long before = 0;
    t.scanRecords([&](const Record& r) { before += !r[0] || *r[0] < key; });
    return before;
}

}  // namespace

using MailTableOpen = TableFixture;

TEST_F(MailTableOpen, RefusesFilesThatAreNotAMailList)
{
    auto expectOpenError = [&](const std::string& path, const std::string& fragment) {
        try {
            MailTable t(path);
            ADD_FAILURE() << "opened " << path;
        } catch (const EDBEngineError& e) {
            EXPECT_NE(e.message().find(fragment), std::string::npos) << e.message();
        }
    };
    expectOpenError((dir_ / "missing.db").string(), "Table does not exist");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "missing.db"));

    std::ofstream((dir_ / "text.db").string()) << "this is no database, just some text that is long enough to matter";
    expectOpenError((dir_ / "text.db").string(), "not a database");

    const std::string other = (dir_ / "other.db").string();
    {
        Database db(other, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        db.exec("CREATE TABLE x(a)");
    }
    expectOpenError(other, "Table maillist does not exist");

    const std::string noKey = (dir_ / "nokey.db").string();
    {
        Database db(noKey, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        db.exec("CREATE TABLE maillist(address TEXT, PostOffice TEXT, Enabled TEXT, other TEXT, datetime TEXT)");
    }
    expectOpenError(noKey, "not keyed on address");

    EXPECT_THROW_MSG(createMailListFile(path_), EDatabaseError,
                     "File already exists: " + std::filesystem::absolute(path_).lexically_normal().string());
}

// The form the sqlite3 shell's users write: a rowid table whose key may hold
// nothing. It opens; a record another program wrote with no key reads as
// the empty text, and the program itself never writes one.
TEST_F(MailTableOpen, ATableWhoseKeyMayHoldNothingOpensAndReadsIt)
{
    reopenAs("CREATE TABLE maillist(address TEXT PRIMARY KEY, PostOffice TEXT, Enabled TEXT, other TEXT, "
             "datetime TEXT); INSERT INTO maillist(address, other) VALUES(NULL, 'keyless'), ('b@x', '')");
    EXPECT_EQ(walk(*table_), (Strings {"", "b@x"}));
    text::Pane right(std::string("\r\nc@x\r\n"));
    storePane(right);
    EXPECT_EQ(right.count(), 0u);
    EXPECT_EQ(storedAddresses(), (Strings {"", "", "b@x", "c@x"}));  // NULL, and the empty line as the empty text
    {
        Database db(path_, SQLITE_OPEN_READONLY);
        Statement st(db, "SELECT count(*) FROM maillist WHERE address IS NULL");
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.integer(0), 1);
    }
    // A keyless record cannot be told from another: its edit and delete are
    // refused with a clear error, and nothing is written.
    table_->first();
    EXPECT_THROW_MSG(table_->edit(), EDatabaseError, MailTable::kNoKey);
    EXPECT_THROW_MSG(table_->deleteRecord(), EDatabaseError, MailTable::kNoKey);
    EXPECT_EQ(table_->state(), DataSetState::Browse);
    EXPECT_EQ(storedAddresses(), (Strings {"", "", "b@x", "c@x"}));
}

// Records whose key holds nothing sort first and no key comparison finds
// them: the table still walks over each of them, both ways, and knows each
// record's place.
TEST_F(MailTableOpen, MovesOverKeylessRecordsByTheirPlaces)
{
    reopenAs("CREATE TABLE maillist(address TEXT PRIMARY KEY, PostOffice TEXT, Enabled TEXT, other TEXT, "
             "datetime TEXT); INSERT INTO maillist(address, other) VALUES(NULL, 'n1'), (NULL, 'n2'), "
             "('', 'empty'), ('a@x', 'a')");
    const Strings order = {"n1", "n2", "empty", "a"};
    Strings forward, back;
    table_->first();
    for (std::size_t i = 0; i < order.size(); ++i) {
        forward.push_back(table_->fieldText("other"));
        EXPECT_EQ(table_->recNo(), static_cast<long long>(i));
        table_->next();
    }
    EXPECT_TRUE(table_->eof());
    EXPECT_EQ(forward, order);
    table_->last();
    for (std::size_t i = order.size(); i > 0; --i) {
        back.insert(back.begin(), table_->fieldText("other"));
        table_->prior();
    }
    EXPECT_TRUE(table_->bof());
    EXPECT_EQ(back, order);
    EXPECT_TRUE(table_->findKey("a@x"));
    EXPECT_EQ(table_->recNo(), 3);
    EXPECT_EQ(placeInView(*table_, ""), 2);
    EXPECT_TRUE(table_->goToPlace(1));
    EXPECT_EQ(table_->fieldText("other"), "n2");
    EXPECT_FALSE(table_->goToPlace(4));
    EXPECT_EQ(table_->fieldText("other"), "n2");
}

TEST_F(MailTableOpen, AReadOnlyTableRefusesChanges)
{
    add({"a@x"});
    table_.reset();
    MailTable ro(path_, true);
    EXPECT_FALSE(ro.canModify());
    EXPECT_EQ(walk(ro), Strings {"a@x"});
    EXPECT_THROW_MSG(ro.insert(), EDatabaseError, "Cannot modify a read-only dataset");
}

TEST_F(TableFixture, KeepsRecordsInKeyOrderComparedByteForByte)
{
    add({"b", "B", "a", "\xd6\xd0", "a "});
    EXPECT_EQ(walk(*table_), (Strings {"B", "a", "a ", "b", "\xd6\xd0"}));
    EXPECT_TRUE(table_->findKey("a "));
    EXPECT_EQ(table_->fieldText("ADDRESS"), "a ");
    EXPECT_FALSE(table_->findKey("A"));
    EXPECT_THROW_MSG(table_->fieldIndex("mail"), EDatabaseError, "Table1: Field 'mail' not found");
}

TEST_F(TableFixture, NavigationFlagsFollowTheEnds)
{
    table_->first();
    EXPECT_TRUE(table_->bof() && table_->eof());
    add({"a", "b", "c"});
    table_->first();
    EXPECT_TRUE(table_->bof());
    EXPECT_FALSE(table_->eof());
    table_->next();
    table_->next();
    EXPECT_EQ(table_->fieldText("address"), "c");
    EXPECT_FALSE(table_->eof());
    table_->next();  // past the end: the last record stays
    EXPECT_TRUE(table_->eof());
    EXPECT_EQ(table_->fieldText("address"), "c");
    table_->prior();
    EXPECT_EQ(table_->fieldText("address"), "b");
    table_->last();
    EXPECT_TRUE(table_->eof());
    EXPECT_EQ(table_->fieldText("address"), "c");
}

TEST_F(TableFixture, AFailedPostLeavesTheRecordPendingUntilCancelled)
{
    add({"dup"});
    int calls = 0;
    table_->onPostError = [&](MailTable&, const EDatabaseError& e, PostErrorAction&) {
        ++calls;
        EXPECT_EQ(dynamic_cast<const EDBEngineError&>(e).errorCode(), kKeyViolation);
    };
    table_->insert();
    table_->setField("address", std::string("dup"));
    table_->setField("other", std::string("note"));
    EXPECT_THROW(table_->post(), EDBEngineError);
    EXPECT_EQ(table_->state(), DataSetState::Insert);
    EXPECT_EQ(table_->fieldText("other"), "note");

    // Every later operation that settles posts it again, and fails again.
    EXPECT_THROW(table_->first(), EDBEngineError);
    EXPECT_THROW(table_->findKey("x"), EDBEngineError);
    EXPECT_THROW(table_->setFiltered(true), EDBEngineError);
    EXPECT_FALSE(table_->filtered());
    EXPECT_EQ(calls, 4);

    table_->cancel();
    EXPECT_EQ(walk(*table_), Strings {"dup"});
}

TEST_F(TableFixture, PostErrorActionsAbortOrRetry)
{
    add({"dup"});
    table_->onPostError = [](MailTable&, const EDatabaseError&, PostErrorAction& action) {
        action = PostErrorAction::Abort;
    };
    table_->insert();
    table_->setField("address", std::string("dup"));
    EXPECT_THROW(table_->post(), EAbort);

    int tries = 0;
    table_->onPostError = [&](MailTable& t, const EDatabaseError&, PostErrorAction& action) {
        ++tries;
        t.setField("address", std::string("fixed"));
        action = PostErrorAction::Retry;
    };
    table_->post();
    EXPECT_EQ(tries, 1);
    EXPECT_EQ(storedAddresses(), (Strings {"dup", "fixed"}));
}

TEST_F(TableFixture, SettlingDropsAnUnchangedRecordAndPostsAChangedOne)
{
    add({"a", "b"});
    table_->first();
    table_->edit();
    table_->next();  // nothing set: dropped
    EXPECT_EQ(table_->state(), DataSetState::Browse);
    table_->edit();
    table_->setField("address", std::string("c"));
    table_->first();  // changed: posted
    EXPECT_EQ(storedAddresses(), (Strings {"a", "c"}));
    table_->insert();
    table_->first();
    EXPECT_EQ(storedAddresses(), (Strings {"a", "c"}));
}

TEST_F(TableFixture, NothingAndTheEmptyTextStayDistinct)
{
    table_->insert();
    table_->setField("address", std::string("x"));
    table_->setField("other", std::string(""));
    table_->post();
    EXPECT_EQ(table_->value(table_->fieldIndex("other")), std::optional<std::string>(""));
    EXPECT_EQ(table_->value(table_->fieldIndex("PostOffice")), std::nullopt);
    table_->insert();
    EXPECT_THROW(table_->post(), EDBEngineError);  // the key may not hold nothing
    table_->cancel();
}

TEST_F(TableFixture, DeleteMovesToTheNextRecord)
{
    add({"a", "b", "c"});
    EXPECT_TRUE(table_->findKey("b"));
    table_->deleteRecord();
    EXPECT_EQ(table_->fieldText("address"), "c");
    table_->deleteRecord();
    EXPECT_EQ(table_->fieldText("address"), "a");
    table_->deleteRecord();
    EXPECT_FALSE(table_->hasCurrent());
    EXPECT_THROW(table_->deleteRecord(), EDatabaseError);
}

TEST_F(TableFixture, FilterTextAndSwitchAreIndependent)
{
    add({"ab", "abc", "abd", "Abc", "a", "b"});
    table_->setFilter("address='ab*'");
    EXPECT_FALSE(table_->filtered());
    EXPECT_EQ(table_->recordCount(), 6);
    table_->setFiltered(true);
    EXPECT_EQ(walk(*table_), (Strings {"ab", "abc", "abd"}));
    table_->setFilter("address='b'");  // replaces the old filter at once
    EXPECT_EQ(walk(*table_), Strings {"b"});
    EXPECT_THROW(table_->setFilter("mail='x'"), EDatabaseError);
    EXPECT_EQ(table_->filter(), "address='b'");
    EXPECT_EQ(walk(*table_), Strings {"b"});
    table_->setFiltered(false);
    EXPECT_EQ(table_->filter(), "address='b'");
    EXPECT_EQ(table_->recordCount(), 6);
    // A record the filter hides is not found.
    table_->setFiltered(true);
    EXPECT_FALSE(table_->findKey("a"));
    EXPECT_TRUE(table_->findKey("b"));
}

TEST_F(TableFixture, WriteBatchKeepsEveryPostWhenItEnds)
{
    table_->setCommitInterval(std::chrono::milliseconds(0));
    WriteBatch::run(*table_, [&](WriteBatch& batch) {
        add({"a"});
        batch.commitIfDue();
        add({"b"});
    });
    EXPECT_EQ(storedAddresses(), (Strings {"a", "b"}));
}

TEST_F(TableFixture, ListenersHearChangesOncePerBatch)
{
    int heard = 0;
    const int id = table_->addListener([&] { ++heard; });
    add({"a"});
    EXPECT_GT(heard, 0);
    heard = 0;
    WriteBatch::run(*table_, [&](WriteBatch&) { add({"b", "c", "d"}); });
    EXPECT_EQ(heard, 1);
    table_->removeListener(id);
    add({"e"});
    EXPECT_EQ(heard, 1);
}

TEST_F(TableFixture, KnowsWhereTheCurrentRecordStandsAndReadsPagesFromAnyEnd)
{
    add({"a", "b", "c", "d", "e"});
    table_->first();
    EXPECT_EQ(table_->recNo(), 0);
    table_->next();
    table_->next();
    EXPECT_EQ(table_->recNo(), 2);
    table_->prior();
    EXPECT_EQ(table_->recNo(), 1);
    table_->last();
    EXPECT_EQ(table_->recNo(), 4);
    table_->findKey("c");
    EXPECT_EQ(table_->recNo(), 2);
    table_->setFilter("address>'a'");
    table_->setFiltered(true);
    table_->findKey("c");
    EXPECT_EQ(table_->recNo(), 1);

    auto keys = [](const std::vector<Record>& rows) {
        Strings out;
        for (const Record& r : rows)
            out.push_back(*r[0]);
        return out;
    };
    const long long count = table_->recordCount();
    EXPECT_EQ(keys(table_->readAt(1, 2, count)), (Strings {"c", "d"}));
    EXPECT_EQ(keys(table_->readAt(count - 2, 2, count)), (Strings {"d", "e"}));
    EXPECT_EQ(keys(table_->readAfter("b", 2)), (Strings {"c", "d"}));
    EXPECT_EQ(keys(table_->readBefore("e", 2)), (Strings {"c", "d"}));
    EXPECT_EQ(keys(table_->readBefore("b", 5)), Strings {});
}

TEST_F(TableFixture, TheCountFollowsEveryChangeOfTheView)
{
    add({"a", "b"});
    EXPECT_EQ(table_->recordCount(), 2);
    const auto version = table_->dataVersion();
    add({"c"});
    EXPECT_EQ(table_->recordCount(), 3);
    EXPECT_GT(table_->dataVersion(), version);
    table_->first();
    table_->deleteRecord();
    EXPECT_EQ(table_->recordCount(), 2);
    table_->setFilter("address='c'");
    table_->setFiltered(true);
    EXPECT_EQ(table_->recordCount(), 1);
    // Another program's write shows once the view is read anew.
    {
        Database other(path_, SQLITE_OPEN_READWRITE);
        other.exec("INSERT INTO maillist(address) VALUES('c2')");
    }
    table_->setFilter("address='c*'");
    EXPECT_EQ(table_->recordCount(), 2);
    const auto beforePosition = table_->dataVersion();
    table_->next();
    EXPECT_EQ(table_->dataVersion(), beforePosition);  // a move changes no data
}

TEST_F(TableFixture, WhatIsStillBeingTypedIsWrittenBeforeASettle)
{
    add({"a"});
    table_->first();
    table_->edit();
    table_->beforeSettle = [this] { table_->setField("other", std::string("typed")); };
    table_->first();  // the hook sets a field, so the settle posts
    table_->beforeSettle = nullptr;
    EXPECT_EQ(table_->fieldText("other"), "typed");
    EXPECT_EQ(table_->state(), DataSetState::Browse);
}

// After a post the count of the view and the record's place in it are what
// counting them again gives, whether the edit kept the key (the view of
// every record keeps both without counting), changed it, or took the record
// out of a filtered view.
TEST_F(TableFixture, APostLeavesTheCountAndThePlaceRight)
{
    struct Case {
        const char* filter;  // none: every record
        const char* field;
        const char* value;
    } cases[] = {
        {nullptr, "other", "edited"},       {nullptr, "address", "z@x"},         {nullptr, "address", "0@x"},
        {"other<>'gone'", "other", "gone"}, {"other<>'gone'", "other", "stays"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.filter ? c.filter : "every record") + ": " + c.field + "=" + c.value);
        TearDown();
        SetUp();
        add({"a@x", "b@x", "c@x", "d@x"});
        if (c.filter) {
            table_->setFilter(c.filter);
            table_->setFiltered(true);
        }
        ASSERT_TRUE(table_->findKey("c@x"));
        EXPECT_EQ(table_->recNo(), 2);
        EXPECT_EQ(table_->recordCount(), 4);
        table_->edit();
        table_->setField(c.field, std::string(c.value));
        table_->post();
        const long long count = table_->recordCount(), place = table_->recNo();
        table_->refresh();  // counted again
        EXPECT_EQ(count, table_->recordCount());
        if (table_->hasCurrent()) {
            EXPECT_EQ(place, table_->recNo());
        }
    }
}

// The count made on a thread of its own as the table opens is the count of
// the view when it is asked for, whatever happened between: nothing, a
// change through the table, another program's commit, a filter.
TEST_F(TableFixture, ACountMadeAheadIsTheViewsCountWhenAskedFor)
{
    const auto fill = [this](int n, const char* journal) {
        table_.reset();
        Database db(path_, SQLITE_OPEN_READWRITE);
        db.exec((std::string("PRAGMA journal_mode=") + journal).c_str());
        db.exec("DELETE FROM maillist");
        const std::string insert = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(n) + ") INSERT INTO maillist(address) SELECT 'u' || i || '@x' FROM n";
        db.exec(insert.c_str());
    };
    const auto otherProgram = [this](const char* sql) {
        Database other(path_, SQLITE_OPEN_READWRITE);
        other.exec(sql);
    };
    struct Case {
        const char* what;
        const char* journal;
        std::function<void()> meanwhile;
        long long count;
    } cases[] = {
        {"nothing", "WAL", [] {}, 3000},
        {"another program's insert", "WAL", [&] { otherProgram("INSERT INTO maillist(address) VALUES('new@x')"); },
         3001},
        {"another program's delete", "WAL", [&] { otherProgram("DELETE FROM maillist WHERE address < 'u2'"); }, 1889},
        {"a post", "WAL", [this] { add({"new@x"}); }, 3001},
        {"a delete", "WAL",
         [this] {
             table_->first();
             table_->deleteRecord();
         },
         2999},
        {"a filter", "WAL",
         [this] {
             table_->setFilter("address='u1*'");
             table_->setFiltered(true);
         },
         1111},
        {"nothing, in a file without WAL", "DELETE", [] {}, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fill(3000, c.journal);
        table_ = std::make_unique<MailTable>(path_);
        table_->startCountAhead();
        // The count of 3000 records is made by now: what follows makes it stale.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        c.meanwhile();
        EXPECT_EQ(table_->recordCount(), c.count);
        table_->refresh();  // counted again by the table itself
        EXPECT_EQ(table_->recordCount(), c.count);
    }
    // A table closed while its count runs stops it and waits for it.
    fill(200'000, "WAL");
    for (int round = 0; round < 5; ++round) {
        table_ = std::make_unique<MailTable>(path_);
        table_->startCountAhead();
        table_.reset();
    }
    table_ = std::make_unique<MailTable>(path_);
    EXPECT_EQ(table_->recordCount(), 200'000);
}

// A viewer that shows no more than a bound of records at once asks the
// count only up to it: a larger view answers none, without waiting for a
// count made ahead, and begins one when none runs (after a refresh dropped
// the first); a view within the bound, or a count at hand, answers exactly.
TEST_F(TableFixture, ACountUpToABoundNeedsNoWholeCount)
{
    table_.reset();
    {
        Database db(path_, SQLITE_OPEN_READWRITE);
        db.exec("PRAGMA journal_mode=WAL");
        db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                "INSERT INTO maillist(address) SELECT 'u' || i || '@x' FROM n");
    }
    std::promise<void> go;
    std::shared_future<void> goes = go.get_future().share();
    std::atomic<int> reads {0};
    CountAhead::setStageHook([&](CountAhead::Stage stage) {
        if (stage == CountAhead::Stage::Reading) {
            ++reads;
            goes.wait();
        }
    });
    table_ = std::make_unique<MailTable>(path_);
    table_->startCountAhead();
    while (reads == 0)  // held where its read begins
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(table_->recordCountIfAtMost(2999), std::nullopt);
    EXPECT_EQ(table_->recordCountIfAtMost(3000), 3000);
    go.set_value();
    EXPECT_EQ(table_->recordCount(), 3000);
    EXPECT_EQ(table_->recordCountIfAtMost(10), 3000);

    table_->refresh();
    goes = {};
    go = {};
    goes = go.get_future().share();
    EXPECT_EQ(table_->recordCountIfAtMost(10), std::nullopt);
    go.set_value();
    EXPECT_EQ(table_->recordCount(), 3000);
    EXPECT_EQ(reads, 2) << "a count begun again";
    table_.reset();
    CountAhead::setStageHook({});
}

// The table keeps its count through its own inserts and deletes, in a view
// of every record or a filtered one, and counts again once another program
// commits: each step's count is what counting the file gives.
TEST_F(TableFixture, TheCountFollowsTheTablesOwnChangesAndAnotherProgramsCommits)
{
    const auto countedApart = [this](const char* where) {
        Database other(path_, SQLITE_OPEN_READONLY);
        Statement st(other, std::string("SELECT count(*) FROM maillist WHERE ") + where);
        return st.step() ? st.integer(0) : -1;
    };
    add({"a@x", "b@x", "c@x"});
    for (const char* filter : {static_cast<const char*>(nullptr), "address='b*'"}) {
        SCOPED_TRACE(filter ? filter : "every record");
        const std::string tag = filter ? "f" : "";
        const char* where = filter ? "address >= 'b' AND address < 'c'" : "1";
        if (filter) {
            table_->setFilter(filter);
            table_->setFiltered(true);
        }
        const std::vector<std::pair<const char*, std::function<void()>>> steps = {
            {"a post of a new record", [&] { add({"b2" + tag + "@x"}); }},
            {"a record stored if absent",
             [&] {
                 Record r(table_->fields().size());
                 r[0] = "b3" + tag + "@x";
                 EXPECT_TRUE(table_->insertIfAbsent(r));
             }},
            {"a record stored if absent, outside the filter",
             [&] {
                 Record r(table_->fields().size());
                 r[0] = "z" + tag + "@x";
                 EXPECT_TRUE(table_->insertIfAbsent(r));
             }},
            {"a delete",
             [this] {
                 table_->first();
                 table_->deleteRecord();
             }},
            {"another program's insert",
             [this] {
                 Database other(path_, SQLITE_OPEN_READWRITE);
                 other.exec("INSERT INTO maillist(address) VALUES('b9@x'), ('y@x')");
             }},
            {"another program's delete",
             [this] {
                 Database other(path_, SQLITE_OPEN_READWRITE);
                 other.exec("DELETE FROM maillist WHERE address IN ('b9@x', 'y@x')");
             }},
        };
        for (const auto& [what, step] : steps) {
            SCOPED_TRACE(what);
            ASSERT_GE(table_->recordCount(), 0);  // a count is known before the step
            step();
            EXPECT_EQ(table_->recordCount(), countedApart(where));
        }
    }
}

// A record's place, counted from the end of the view when it stands near
// it, taken over from a record deleted before it, or counted from the
// record the table stood on when it was added, is the number of records
// before it, through random inserts, deletes and filters.
TEST_F(TableFixture, ARecordsPlaceIsTheCountOfTheRecordsBeforeIt)
{
    {
        Database db(path_, SQLITE_OPEN_READWRITE);
        db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
                "INSERT INTO maillist(address) SELECT 'u' || i || '@x' FROM n");
    }
    table_ = std::make_unique<MailTable>(path_);
    std::mt19937 random(21);
    const auto someKey = [&] { return std::string("u").append(std::to_string(random() % 6500)).append("@x"); };
    for (int round = 0; round < 300; ++round) {
        switch (random() % 6) {
        case 0:
            table_->setFilter("address='u5*'");
            table_->setFiltered(random() % 2);
            break;
        case 1:
            if (table_->findKey(someKey())) {
                table_->recordCount();
                table_->recNo();  // a place known, as the grid knows it
                table_->deleteRecord();
                if (table_->hasCurrent()) {
                    const std::string after = table_->fieldText("address");
                    SCOPED_TRACE(after + " after a delete");
                    const long long place = table_->recNo();
                    EXPECT_EQ(place, placeInView(*table_, after));
                }
            }
            break;
        case 2: {
            Record r(table_->fields().size());
            r[0] = someKey();
            table_->insertIfAbsent(r);
            break;
        }
        case 3:
            // A new record posted while the table stands on a record whose
            // place it knows, as in the grid.
            if (table_->findKey(someKey())) {
                table_->recordCount();
                table_->recNo();
                const std::string added =
                    std::string("u").append(std::to_string(random() % 6500)).append("n").append(std::to_string(round));
                table_->insert();
                table_->setField("address", added);
                table_->post();
                SCOPED_TRACE(added + " added");
                const long long place = table_->recNo();
                EXPECT_EQ(place, placeInView(*table_, added));
            }
            break;
        default:
            break;
        }
        const std::string k = someKey();
        table_->recordCount();  // a count known, as the grid has one
        if (!table_->findKey(k))
            continue;
        SCOPED_TRACE(std::string(k).append(" in round ").append(std::to_string(round)));
        const long long place = table_->recNo();
        EXPECT_EQ(place, placeInView(*table_, k));
    }
    // The last record deleted: the one before it is the last now.
    table_->last();
    table_->deleteRecord();
    ASSERT_TRUE(table_->eof());
    EXPECT_EQ(table_->recNo(), table_->recordCount() - 1);
    const long long lastPlace = table_->recNo();
    EXPECT_EQ(lastPlace, placeInView(*table_, table_->fieldText("address")));

    // Another program writes before the record the table stands on: the
    // place the table knew no longer holds, and a delete or an insert there
    // finds its place anew.
    table_->setFiltered(false);
    int step = 0;
    for (const std::string sql : {"DELETE FROM maillist WHERE address = (SELECT min(address) FROM maillist)",
                                  "INSERT INTO maillist(address) SELECT 'a' || ?1 || '@x'"}) {
        SCOPED_TRACE(sql);
        for (bool deleting : {true, false}) {
            ++step;
            table_->first();
            for (int k = 0; k < 10; ++k)
                table_->next();
            table_->recordCount();
            table_->recNo();
            const std::string stoodOn = table_->fieldText("address");
            {
                Database other(path_, SQLITE_OPEN_READWRITE);
                Statement change(other, sql);
                if (sql.find("?1") != std::string::npos)
                    change.bindInteger(1, step);
                change.run();
            }
            if (deleting) {
                table_->deleteRecord();
            } else {
                table_->insert();
                table_->setField("address", stoodOn + "n" + std::to_string(step));
                table_->post();
            }
            const std::string now = table_->fieldText("address");
            const long long place = table_->recNo();
            EXPECT_EQ(place, placeInView(*table_, now)) << (deleting ? "delete" : "insert");
        }
    }
}

namespace {

// Fills the list with n records under random keys.
void fillWithRandomKeys(const std::string& path, long long n, std::mt19937& random)
{
    Database db(path, SQLITE_OPEN_READWRITE);
    db.exec("BEGIN");
    Statement insert(db, "INSERT INTO maillist(address) VALUES(?)");
    for (long long k = 0; k < n; ++k) {
        const std::string address = std::to_string(random()) + "@" + std::to_string(k % 7) + ".example";
        insert.bind(1, std::string_view(address));
        insert.run();
    }
    db.exec("COMMIT");
}

// Stands the table on the record at place, walking there as a user would.
void moveTo(MailTable& table, long long place)
{
    table.first();
    for (long long k = 0; k < place; ++k)
        table.next();
}

Strings keysOf(const std::vector<Record>& rows)
{
    Strings out;
    for (const Record& r : rows)
        out.push_back(r[0].value_or("(none)"));
    return out;
}

// Reads at places, and finds records and asks their places, through the
// table: each compared with reading or counting from the view's start.
void expectPlacesAsFromTheStart(MailTable& table, std::mt19937& random, const char* when)
{
    SCOPED_TRACE(when);
    constexpr long long kStep = PlaceLadder::kStep;
    const long long count = table.recordCount();
    ASSERT_GT(count, 2 * kStep);
    std::vector<long long> offsets {0, kStep - 1, kStep, 2 * kStep + 1, count - 1, count - 40, count / 2};
    for (int k = 0; k < 40; ++k)
        offsets.push_back(static_cast<long long>(random() % static_cast<unsigned>(count)));
    const Strings all = viewKeys(table);
    ASSERT_EQ(static_cast<long long>(all.size()), count);
    for (const long long offset : offsets) {
        const long long limit = 1 + static_cast<long long>(random() % 300);
        const auto from = all.begin() + offset;
        const Strings expected(from, from + std::min<long long>(limit, count - offset));
        ASSERT_EQ(keysOf(table.readAt(offset, limit, count)), expected) << "at " << offset << ", " << limit;
    }
    for (int k = 0; k < 20; ++k) {
        const long long at = static_cast<long long>(random() % static_cast<unsigned>(count));
        const std::string& key = all[static_cast<std::size_t>(at)];
        ASSERT_TRUE(table.findKey(key));
        ASSERT_EQ(table.recNo(), at) << key;
    }
}

}  // namespace

// Reading at a place takes the shortest way there, and the place of a
// record is counted from the nearest key found before: both agree with
// counting from the start, in a view of every record and in a filtered
// one, after the table's own changes and after another program's.
TEST_F(TableFixture, ReadingAtAPlaceReadsWhatReadingFromTheStartReads)
{
    constexpr long long kStep = PlaceLadder::kStep;
    std::mt19937 random(7);
    fillWithRandomKeys(path_, 5 * kStep + 500, random);
    const auto compare = [&](const char* when) { expectPlacesAsFromTheStart(*table_, random, when); };
    compare("every record");

    table_->last();
    table_->insert();
    table_->setField("address", "0@first.example");
    table_->post();
    compare("after an insert");
    // The record at a key the table read from (where the one added before
    // moved it), and one between.
    for (const long long at : {kStep + 1, kStep + 1000}) {
        moveTo(*table_, at);
        table_->deleteRecord();
        compare("after a delete");
    }
    {
        Database other(path_, SQLITE_OPEN_READWRITE);
        other.exec("DELETE FROM maillist WHERE address IN (SELECT address FROM maillist ORDER BY address LIMIT 3)");
        other.exec("INSERT INTO maillist(address) VALUES('00@other.example')");
    }
    compare("after another program's changes");

    table_->setFilter("address<'3'");
    table_->setFiltered(true);
    compare("filtered");
    table_->setFiltered(false);
    compare("unfiltered again");
}

// The keys found beside the table as it opens are taken once found, and
// follow the table's own inserts, deletes and edits made while they were
// being found; another program's commit, or a filter, meanwhile drops them.
// Whichever way, reading at places agrees with reading from the start.
TEST_F(TableFixture, KeysFoundBesideTheTableAgreeWithReadingFromTheStart)
{
    constexpr long long kStep = PlaceLadder::kStep;
    std::mt19937 random(11);
    fillWithRandomKeys(path_, 5 * kStep + 500, random);
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
        bool letGoFirst = false;
    } cases[] = {
        {"nothing", [] {}},
        {"the table's own changes",
         [&] {
             table_->insert();
             table_->setField("address", "0@first.example");
             table_->post();
             moveTo(*table_, kStep + 1);  // where a key is found
             table_->deleteRecord();
             moveTo(*table_, 3 * kStep + 7);
             table_->deleteRecord();
             moveTo(*table_, 2 * kStep);
             table_->edit();
             table_->setField("other", "edited");
             table_->post();
             table_->insert();
             table_->setField("address", "zz@last.example");
             table_->post();
         }},
        // A pass's many records are not followed: the keys are dropped,
        // their search stopped and waited for (so it is let go on first).
        {"a store pass",
         [this] {
             text::Pane right("1@pass.example\r\n9@pass.example\r\nzzz@pass.example\r\n");
             EXPECT_EQ(storePane(right).stored, 3);
         },
         true},
        {"another program's insert",
         [this] {
             Database other(path_, SQLITE_OPEN_READWRITE);
             other.exec("INSERT INTO maillist(address) VALUES('00@other.example')");
         }},
        // A view changed: the same.
        {"a filter",
         [this] {
             table_->setFilter("address<'3'");
             table_->setFiltered(true);
             table_->setFiltered(false);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::promise<void> go;
        std::shared_future<void> goes = go.get_future().share();
        std::promise<void> done;
        std::future<void> keysDone = done.get_future();
        CountAhead::setStageHook([&](CountAhead::Stage stage) {
            if (stage == CountAhead::Stage::Counted)
                goes.wait();
            else if (stage == CountAhead::Stage::KeysDone)
                done.set_value();
        });
        table_ = std::make_unique<MailTable>(path_);
        table_->startCountAhead();
        table_->recordCount();
        if (c.letGoFirst)
            go.set_value();
        c.meanwhile();
        if (!c.letGoFirst)
            go.set_value();
        keysDone.wait();
        expectPlacesAsFromTheStart(*table_, random, "keys found");
        table_->last();
        table_->deleteRecord();
        moveTo(*table_, 4 * kStep);
        table_->deleteRecord();
        expectPlacesAsFromTheStart(*table_, random, "then deletes");
        table_.reset();  // and with it the thread that called the hook
        CountAhead::setStageHook({});
    }
}
