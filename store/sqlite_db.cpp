// SPDX-License-Identifier: GPL-3.0-or-later
#include "sqlite_db.h"

#include <sqlite3.h>
#include <thread>

#include "db_errors.h"

namespace verdalix::store {

// Runs SQL on one SQLite connection and turns the engine's result codes into EDBEngineError, with
// the extended code and message read from the connection. Statements prepare, bind, step and reset
// on that connection; a Transaction picks BEGIN or a savepoint by whether one is already open, and
// undoes its work unless commit() succeeded. Destructors and rollback() call the C API directly
// and ignore its result, since they must not throw.
void throwEngineError(sqlite3* db, int rc)
{
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    const char* message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw EDBEngineError(code, message ? message : "Unknown database error");
}

Database::Database(const std::string& path, int flags)
{
    const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still gives a handle, which holds the message and must be closed;
        // it is null only when memory ran out. Message and code are therefore read before the
        // close.
        const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        const int code = db_ ? sqlite3_extended_errcode(db_) : rc;
        sqlite3_close(db_);
        db_ = nullptr;
        throw EDBEngineError(code, message);
    }
    sqlite3_extended_result_codes(db_, 1);
}

Database::~Database()
{
    // The v2 close waits for statements not yet finalized, so a Statement destroyed after its
    // Database still finalizes against a live connection.
    sqlite3_close_v2(db_);
}

void Database::exec(const char* sql)
{
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throwEngineError(db_, rc);
}

void Database::setBusyTimeout(std::chrono::milliseconds timeout)
{
    busyTimeout_ = timeout;
    // A timeout of zero or less removes the handler, and a locked statement then fails at once.
    // The engine keeps the this pointer, so the object must stay at its address.
    sqlite3_busy_handler(db_, timeout.count() > 0 ? &Database::busyWait : nullptr, this);
}

int Database::busyWait(void* self, int attempt)
{
    auto* db = static_cast<Database*>(self);
    const auto now = std::chrono::steady_clock::now();
    // The engine counts attempts from 0 for each lock it waits on, so the clock starts anew every
    // time. Returning 0 gives up, and the statement fails as busy.
    if (attempt == 0)
        db->busySince_ = now;
    else if (now - db->busySince_ >= db->busyTimeout_)
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

bool Database::isReadOnly() const
{
    // The engine's answer does not cover query_only, so makeReadOnly() is remembered in a flag of
    // its own.
    return madeReadOnly_ || sqlite3_db_readonly(db_, "main") == 1;
}

void Database::makeReadOnly()
{
    exec("PRAGMA query_only=ON");
    madeReadOnly_ = true;
}

bool Database::inTransaction() const
{
    // Autocommit is off from BEGIN to the end of the transaction, and on again when the engine
    // rolls back by itself; Transaction relies on this to notice such a rollback.
    return sqlite3_get_autocommit(db_) == 0;
}

long long Database::changes() const
{
    return sqlite3_changes64(db_);
}

long long Database::dataVersion()
{
    Statement st(*this, "PRAGMA data_version");
    return st.step() ? st.integer(0) : 0;
}

long long Database::lastInsertRowid() const
{
    return sqlite3_last_insert_rowid(db_);
}

MappedReads::MappedReads(Database& db) : db_(db)
{
    // Pages of 16 KiB and more are read faster one at a time: a mapping
    // pays a fault for every few of them (a count of ten million records on
    // 16 KiB pages: 0.25 s read, 0.46 s mapped).
    Statement size(db_, "PRAGMA page_size");
    mapped_ = size.step() && size.integer(0) < 16384;
    // The engine caps the size at what it was built to map (2 GB here).
    if (mapped_)
        db_.exec("PRAGMA mmap_size=2147418112");
}

MappedReads::~MappedReads()
{
    if (mapped_)
        sqlite3_exec(db_.handle(), "PRAGMA mmap_size=0", nullptr, nullptr, nullptr);
}

// savepoint_ is settled before anything begins and later picks the matching ending. If the
// statement in the body throws, the destructor does not run, and there is nothing to undo.
Transaction::Transaction(Database& db) : db_(db), savepoint_(db.inTransaction())
{
    db_.exec(savepoint_ ? "SAVEPOINT verdalix_part" : "BEGIN IMMEDIATE");
}

Transaction::~Transaction()
{
    rollback();
}

bool Transaction::held() const
{
    return !done_ && db_.inTransaction();
}

void Transaction::commit()
{
    if (done_)
        return;
    // Without this check a transaction the engine had dropped would look like a failed COMMIT; the
    // caller is told that its changes are gone.
    if (!db_.inTransaction()) {
        done_ = true;
        throw EDBEngineError(SQLITE_ABORT, "The changes were rolled back");
    }
    try {
        db_.exec(savepoint_ ? "RELEASE verdalix_part" : "COMMIT");
    } catch (...) {
        // A COMMIT that fails, as on a busy file, can leave the transaction open, so it is ended
        // here.
        rollback();
        throw;
    }
    done_ = true;
}

void Transaction::rollback() noexcept
{
    if (done_)
        return;
    done_ = true;
    if (!db_.inTransaction())
        return;  // the engine rolled it back itself
    // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE then removes it, and
    // the outer transaction goes on.
    sqlite3_exec(db_.handle(), savepoint_ ? "ROLLBACK TO verdalix_part; RELEASE verdalix_part" : "ROLLBACK", nullptr,
                 nullptr, nullptr);
}

Statement::Statement(Database& db, std::string_view sql) : Statement(db.handle(), sql) {}

int Statement::columnCount() const
{
    return sqlite3_column_count(stmt_);
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

long long Statement::integer(int column) const
{
    return sqlite3_column_int64(stmt_, column);
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db)
{
    // Only the first statement in sql is compiled, as the tail pointer is null. On an error the
    // engine leaves stmt_ null, so throwing from the constructor leaks nothing.
    const int rc =
        sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    if (rc != SQLITE_OK)
        throwEngineError(db, rc);
}

Statement::~Statement()
{
    sqlite3_finalize(stmt_);
}

void Statement::bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT: the bytes are copied, so the caller's buffer may go.
    // An empty view may have no data at all, which the engine would bind as
    // NULL: the empty text is a text.
    const char* bytes = text.data() ? text.data() : "";
    const int rc = sqlite3_bind_text64(stmt_, index, bytes, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK)
        throwEngineError(db_, rc);
}

void Statement::bind(int index, const std::optional<std::string>& text)
{
    if (text)
        bind(index, std::string_view(*text));
    else
        bindNull(index);
}

void Statement::bindUncopied(int index, const std::optional<std::string>& text)
{
    if (!text) {
        bindNull(index);
        return;
    }
    // c_str() is never null, so an empty text is bound as a text and not as NULL.
    const int rc = sqlite3_bind_text64(stmt_, index, text->c_str(), text->size(), SQLITE_STATIC, SQLITE_UTF8);
    if (rc != SQLITE_OK)
        throwEngineError(db_, rc);
}

void Statement::bindInteger(int index, long long value)
{
    const int rc = sqlite3_bind_int64(stmt_, index, value);
    if (rc != SQLITE_OK)
        throwEngineError(db_, rc);
}

void Statement::bindBlob(int index, std::string_view bytes)
{
    // SQLITE_TRANSIENT: the statement keeps its own copy. No data would
    // bind NULL.
    const char* data = bytes.data() ? bytes.data() : "";
    const int rc = sqlite3_bind_blob64(stmt_, index, data, bytes.size(), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        throwEngineError(db_, rc);
}

void Statement::bindNull(int index)
{
    const int rc = sqlite3_bind_null(stmt_, index);
    if (rc != SQLITE_OK)
        throwEngineError(db_, rc);
}

bool Statement::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The reset ends the failed statement and lets it be run again; the error stays on the
    // connection for throwEngineError() to read.
    sqlite3_reset(stmt_);
    throwEngineError(db_, rc);
}

void Statement::run()
{
    step();
    reset();
}

void Statement::reset()
{
    sqlite3_reset(stmt_);
}

std::string_view Statement::text(int column) const
{
    // The text is asked for before its length, because fetching it may convert the value and
    // change the byte count. The view lasts until the next step, reset or finalize. NULL gives an
    // empty view, so only isNull() or value() tells it from an empty text.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    const int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::string_view(p, static_cast<std::size_t>(n)) : std::string_view();
}

std::optional<std::string> Statement::value(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return std::string(text(column));
}

}  // namespace verdalix::store
