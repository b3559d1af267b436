// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A thin RAII layer over the SQLite C API: one connection, prepared
// statements, and the transaction calls a write batch needs.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace verdalix::store {

// Raises the engine error for result code rc of the connection, with
// SQLite's extended code and message.
[[noreturn]] void throwEngineError(sqlite3* db, int rc);

class Database {
public:
    // Opens a file with SQLite's open flags; never creates one unless the
    // flags ask for it. `path` may be a file: URI when the flags say so.
    Database(const std::string& path, int flags);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    sqlite3* handle() const { return db_; }
    void exec(const char* sql);
    bool isReadOnly() const;
    // Refuses every change from now on (a copy in memory of a file that may
    // not be written).
    void makeReadOnly();
    bool inTransaction() const;
    // Rows the last statement inserted, changed or deleted.
    long long changes() const;
    long long lastInsertRowid() const;
    // Changes each time another connection commits to the file.
    long long dataVersion();

    // How long a statement waits for another connection's lock before it
    // fails with "database is locked". The wait polls every millisecond, so
    // a lock that is let go for a moment between two of another writer's
    // transactions is taken then.
    void setBusyTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds busyTimeout() const { return busyTimeout_; }

private:
    friend class Transaction;
    static int busyWait(void* self, int attempt);

    sqlite3* db_ = nullptr;
    bool madeReadOnly_ = false;
    std::chrono::milliseconds busyTimeout_ {0};
    std::chrono::steady_clock::time_point busySince_;
};

// The one owner of a write transaction on a connection. Made, it begins
// one: BEGIN IMMEDIATE, which takes the write lock at once (waiting as the
// busy timeout says), so the transaction never fails later because another
// writer came first; inside a transaction already open, a savepoint of it,
// so what it holds is still all or nothing. commit() makes it hold, and a
// commit that fails is rolled back before its error goes on; rollback(), or
// going out of scope uncommitted, undoes it. A transaction the engine
// already rolled back itself (as after a full disk) is left as it is.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    // Reports nothing: it runs on paths that already carry an error.
    void rollback() noexcept;
    // Whether the engine still holds it: false once it rolled it back of
    // its own accord.
    bool held() const;

private:
    Database& db_;
    bool savepoint_;
    bool done_ = false;
};

// While it lives, the connection reads the file's pages through a memory
// mapping: the pages the system already caches are used in place instead of
// being copied one read at a time. Kept to counting a view, a few tens of
// milliseconds: a file another program cuts short under a mapping ends the
// process instead of failing the read, and a longer read through it would
// count the whole file as the process's memory. A file of large pages is
// read as usual.
class MappedReads {
public:
    explicit MappedReads(Database& db);
    ~MappedReads();
    MappedReads(const MappedReads&) = delete;
    MappedReads& operator=(const MappedReads&) = delete;

private:
    Database& db_;
    bool mapped_ = false;
};

class Statement {
public:
    Statement(Database& db, std::string_view sql);
    // For the few places that work on the engine's handle directly.
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1. Texts are bound as they are, byte for byte.
    void bind(int index, std::string_view text);
    void bind(int index, const std::optional<std::string>& text);
    // The same without a copy, for a statement run at once: the bytes must
    // stay as they are until the statement is reset, and every parameter
    // bound anew before it steps again.
    void bindUncopied(int index, const std::optional<std::string>& text);
    void bindInteger(int index, long long value);
    void bindBlob(int index, std::string_view bytes);
    void bindNull(int index);

    // Steps once: true when a row is ready, false when the statement is done.
    bool step();
    // Steps a statement that writes and expects no row, then resets it.
    void run();
    void reset();

    int columnCount() const;
    bool isNull(int column) const;
    std::string_view text(int column) const;
    std::optional<std::string> value(int column) const;
    long long integer(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace verdalix::store
