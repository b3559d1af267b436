// SPDX-License-Identifier: GPL-3.0-or-later
#include "write_batch.h"

#include <sqlite3.h>
#include <thread>

#include "db_errors.h"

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
    if (transaction_) {
        table_.transactionBoundary();
        transaction_.reset();
    }
}

void WriteBatch::begin()
{
    table_.transactionBoundary();
    transaction_.emplace(table_.database());
    started_ = std::chrono::steady_clock::now();
    if (afterBegin)
        afterBegin();
}

void WriteBatch::commitIfDue()
{
    if (!transaction_ || std::chrono::steady_clock::now() - started_ < interval_)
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
    if (!transaction_) {
        // Posts made outside a transaction of ours were written one by one.
        if (!table_.database().inTransaction() && onCommitted)
            onCommitted();
        return;
    }
    table_.transactionBoundary();
    if (!transaction_->held()) {
        // The engine rolled the transaction back itself, as it does after
        // some errors (a full disk).
        transaction_.reset();
        rolledBack();
        throw EDBEngineError(SQLITE_ABORT, "The changes were rolled back");
    }
    try {
        if (beforeCommit)
            beforeCommit();
        transaction_->commit();
    } catch (...) {
        transaction_.reset();  // rolled back, if the commit did not get as far
        rolledBack();
        throw;
    }
    transaction_.reset();
    if (onCommitted)
        onCommitted();
}

std::exception_ptr WriteBatch::commitBeforeReport() noexcept
{
    if (transaction_ && !transaction_->held()) {
        // Rolled back by the engine with the error being reported: that
        // error tells the cause.
        transaction_.reset();
        table_.transactionBoundary();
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
