// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <optional>
#include <sqlite3.h>

#include "../support/expect_throw_msg.h"
#include "../support/full_disk_vfs.h"
#include "../support/temporary_folder.h"
#include "store/db_errors.h"
#include "store/sqlite_db.h"

using namespace verdalix::store;

TEST(Statement, BindsAndReadsBytesExactlyIncludingNothing)
{
    Database db(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db.exec("CREATE TABLE t(k TEXT NOT NULL PRIMARY KEY, v TEXT) WITHOUT ROWID");
    Statement insert(db, "INSERT INTO t VALUES(?, ?)");
    const std::string odd("\xff\x81\x40\x00z", 5);
    insert.bind(1, std::string_view(odd));
    insert.bindNull(2);
    insert.run();
    insert.bind(1, std::string_view("e"));
    insert.bind(2, std::string_view(""));
    insert.run();

    Statement select(db, "SELECT k, v FROM t ORDER BY k");
    ASSERT_TRUE(select.step());
    EXPECT_EQ(select.text(0), "e");
    EXPECT_EQ(select.value(1), std::optional<std::string>(""));
    ASSERT_TRUE(select.step());
    EXPECT_EQ(select.text(0), odd);
    EXPECT_EQ(select.value(1), std::nullopt);
    EXPECT_FALSE(select.step());
}

TEST(Statement, ReportsEngineErrorsWithTheirCodes)
{
    Database db(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db.exec("CREATE TABLE t(k TEXT NOT NULL PRIMARY KEY) WITHOUT ROWID");
    try {
        Statement bad(db, "SELEKT 1");
        FAIL() << "prepared a bad statement";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.errorCode(), SQLITE_ERROR);
    }
    Statement insert(db, "INSERT INTO t VALUES(?)");
    insert.bind(1, std::string_view("a"));
    insert.run();
    insert.bind(1, std::string_view("a"));
    EXPECT_THROW_MSG(insert.run(), EDBEngineError, "UNIQUE constraint failed: t.k");
    insert.bindNull(1);
    try {
        insert.run();
        FAIL() << "stored nothing as a key";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.errorCode(), SQLITE_CONSTRAINT_NOTNULL);
    }
    // The statement is usable again after its errors.
    insert.bind(1, std::string_view("b"));
    EXPECT_NO_THROW(insert.run());
}

TEST(Database, NeverCreatesAFileUnlessAsked)
{
    EXPECT_THROW(Database("/nonexistent-folder/x.db", SQLITE_OPEN_READWRITE), EDBEngineError);
}

namespace {

long long countOf(Database& db, const char* table)
{
    Statement count(db, std::string("SELECT count(*) FROM ") + table);
    count.step();
    return count.integer(0);
}

}  // namespace

// One owner of begin, commit and rollback: what it committed stays, what it
// did not commit goes, a commit that fails leaves no transaction open, and
// inside a transaction that is not its own it is a savepoint of it: its
// part is all or nothing, and the open transaction decides the rest.
TEST(Transaction, CommitsOrRollsBackWhatItOwnsAndNothingElse)
{
    Database db(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db.exec("PRAGMA foreign_keys=ON");
    db.exec("CREATE TABLE p(id INTEGER PRIMARY KEY)");
    db.exec("CREATE TABLE c(pid INTEGER REFERENCES p(id) DEFERRABLE INITIALLY DEFERRED)");

    {
        Transaction t(db);
        EXPECT_TRUE(db.inTransaction());
        db.exec("INSERT INTO p VALUES(1)");
        t.commit();
        EXPECT_FALSE(db.inTransaction());
    }
    EXPECT_EQ(countOf(db, "p"), 1);

    {
        Transaction t(db);
        db.exec("INSERT INTO p VALUES(2)");
    }  // never committed
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(countOf(db, "p"), 1);

    {
        // The deferred key check fails the commit itself.
        Transaction t(db);
        db.exec("INSERT INTO p VALUES(3)");
        db.exec("INSERT INTO c VALUES(99)");
        try {
            t.commit();
            ADD_FAILURE() << "a commit breaking a deferred key committed";
        } catch (const EDBEngineError& e) {
            EXPECT_EQ(e.errorCode(), SQLITE_CONSTRAINT_FOREIGNKEY);
        }
        EXPECT_FALSE(db.inTransaction());
        t.commit();  // nothing left to do, and no error
    }
    EXPECT_EQ(countOf(db, "p"), 1);
    EXPECT_EQ(countOf(db, "c"), 0);

    {
        Transaction outer(db);
        db.exec("INSERT INTO p VALUES(4)");
        {
            Transaction inner(db);
            db.exec("INSERT INTO p VALUES(5)");
            inner.commit();
            EXPECT_TRUE(db.inTransaction()) << "committed a transaction it did not begin";
        }
        {
            Transaction inner(db);
            db.exec("INSERT INTO p VALUES(6)");
            {
                Transaction innermost(db);
                db.exec("INSERT INTO p VALUES(7)");
                innermost.commit();
            }
        }  // never committed: 6 and 7 go, 4 and 5 stay
        EXPECT_TRUE(db.inTransaction()) << "rolled back a transaction it did not begin";
        {
            Transaction inner(db);
            db.exec("INSERT INTO p VALUES(8)");
            inner.rollback();
            inner.commit();  // nothing left to do
        }
        outer.commit();
    }
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(countOf(db, "p"), 3);
}

// A disk that fills inside a transaction: whether the engine rolls back
// of its own accord or the commit fails, the transaction's writes are all
// gone, the outer one's earlier part included when a savepoint held them,
// no transaction stays open, and the file takes the same writes once there
// is room again.
TEST(Transaction, ADiskThatFillsLeavesNothingOfItAndNothingOpen)
{
    using verdalix::testing::FullDiskVfs;
    FullDiskVfs::install();
    const verdalix::testing::TemporaryFolder folder("full");
    const std::string path = (folder.path() / "list.db").string();
    Database db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db.exec("PRAGMA journal_mode=WAL");
    db.exec("CREATE TABLE p(v TEXT)");
    const auto fill = [&db] {
        for (int i = 0; i < 2000; ++i)
            db.exec("INSERT INTO p VALUES(hex(randomblob(512)))");
    };
    for (const bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "in a savepoint" : "a transaction of its own");
        FullDiskVfs::setBudget(64 << 10);
        bool failed = false;
        try {
            Transaction outer(db);
            std::optional<Transaction> inner;
            if (nested)
                inner.emplace(db);
            fill();
            if (inner)
                inner->commit();
            outer.commit();
        } catch (const EDBEngineError& e) {
            failed = true;
            EXPECT_TRUE((e.errorCode() & 0xff) == SQLITE_FULL || e.errorCode() == SQLITE_ABORT) << e.errorCode();
        }
        FullDiskVfs::setBudget(std::nullopt);
        EXPECT_TRUE(failed) << "the disk never filled";
        EXPECT_FALSE(db.inTransaction());
        EXPECT_EQ(countOf(db, "p"), 0);
    }
    {
        Transaction again(db);
        fill();
        again.commit();
    }
    EXPECT_EQ(countOf(db, "p"), 2000);
}

TEST(MappedReads, MapOnlyForTheirLifeAndSeeEveryCommitOfAnotherConnection)
{
    const verdalix::testing::TemporaryFolder folder("mapped");
    const std::string path = (folder.path() / "list.db").string();
    Database writer(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    writer.exec("PRAGMA journal_mode=WAL");
    writer.exec("CREATE TABLE t(v TEXT)");
    writer.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                "INSERT INTO t SELECT printf('%0100d', i) FROM n");
    writer.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    Database reader(path, SQLITE_OPEN_READWRITE);
    const auto mappedSize = [&] {
        Statement st(reader, "PRAGMA mmap_size");
        st.step();
        return st.integer(0);
    };

    const auto mappedCount = [&] {
        const MappedReads mapped(reader);
        EXPECT_GT(mappedSize(), 0);
        return countOf(reader, "t");
    };
    EXPECT_EQ(mappedCount(), 20000);
    EXPECT_EQ(mappedSize(), 0);

    // Pages still in the log, then a file grown and a file shrunk under the
    // mapping of an earlier read.
    writer.exec("INSERT INTO t VALUES('one more')");
    EXPECT_EQ(mappedCount(), 20001);
    writer.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    EXPECT_EQ(mappedCount(), 20001);
    writer.exec("DELETE FROM t WHERE rowid > 10");
    writer.exec("VACUUM");
    writer.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    EXPECT_EQ(mappedCount(), 10);
    EXPECT_EQ(mappedSize(), 0);
}
