// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "../support/expect_throw_msg.h"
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
