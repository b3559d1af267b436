// SPDX-License-Identifier: GPL-3.0-or-later
#include "write_batch.h"

#include <sqlite3.h>
#include <thread>

#include "db_errors.h"
#include "sqlite_db.h"

namespace verdalix::store {

namespace {
// Between two transactions of a long pass the write lock stays free this
// long, so that a writer waiting for it (polling every millisecond) gets
// its turn instead of waiting out its timeout: without it, on a busy or slow
// machine the pass takes the lock again before the poller wakes.
constexpr std::chrono::milliseconds kTurnForOthers {2};
}  // namespace

void WriteBatch::run(BatchedTable& table, const std::function<void(WriteBatch&)>& body)
{
    std::exception_ptr error;
    {
        WriteBatch batch(table, table.commitInterval());
        try {
            body(batch);
            batch.commit();
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            if (std::exception_ptr commitError = batch.commitBeforeReport())
                error = commitError;
        }
    }
    table.batchClosed();
    if (error)
        std::rethrow_exception(error);
}

WriteBatch::WriteBatch(BatchedTable& table, std::chrono::milliseconds interval) : table_(table), interval_(interval)
{
    if (table_.canModify() && !table_.database().inTransaction())
        begin();
    table_.batchOpened();
}

WriteBatch::~WriteBatch()
{
    if (open_)
        table_.transactionBounds(nullptr);
}

void WriteBatch::begin()
{
    table_.transactionBounds(nullptr);
    table_.database().beginWrite();
    open_ = true;
    table_.transactionBounds(this);
    started_ = std::chrono::steady_clock::now();
    if (afterBegin)
        afterBegin();
}

void WriteBatch::commitIfDue()
{
    if (!open_ || std::chrono::steady_clock::now() - started_ < interval_)
        return;
    commit();
    if (betweenTransactions)
        betweenTransactions();
    std::this_thread::sleep_for(kTurnForOthers);
    begin();
}

void WriteBatch::rolledBack()
{
    table_.afterRollback();
    if (onRolledBack)
        onRolledBack();
}

void WriteBatch::commit()
{
    if (!open_) {
        // Posts made outside a transaction of ours were written one by one.
        if (!table_.database().inTransaction() && onCommitted)
            onCommitted();
        return;
    }
    open_ = false;
    table_.transactionBounds(nullptr);
    if (!table_.database().inTransaction()) {
        // The engine rolled the transaction back itself, as it does after
        // some errors (a full disk).
        rolledBack();
        throw EDBEngineError(SQLITE_ABORT, "The changes were rolled back");
    }
    try {
        if (beforeCommit)
            beforeCommit();
        table_.database().commit();
    } catch (...) {
        table_.database().rollbackQuietly();
        rolledBack();
        throw;
    }
    if (onCommitted)
        onCommitted();
}

std::exception_ptr WriteBatch::commitBeforeReport() noexcept
{
    if (open_ && !table_.database().inTransaction()) {
        // Rolled back by the engine with the error being reported: that
        // error tells the cause.
        open_ = false;
        table_.transactionBounds(nullptr);
        try {
            rolledBack();
        } catch (...) {
        }
        return nullptr;
    }
    try {
        commit();
        return nullptr;
    } catch (...) {
        return std::current_exception();
    }
}

}  // namespace verdalix::store
