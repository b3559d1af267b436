// SPDX-License-Identifier: GPL-3.0-or-later
#include "write_batch.h"

#include <sqlite3.h>

#include "mail_table.h"

namespace verdalix::store {

void WriteBatch::run(MailTable& table, const std::function<void(WriteBatch&)>& body)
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
    table.changed();
    if (error)
        std::rethrow_exception(error);
}

WriteBatch::WriteBatch(MailTable& table, std::chrono::milliseconds interval) : table_(table), interval_(interval)
{
    if (!table_.readOnly_ && !table_.db_->inTransaction())
        begin();
    ++table_.batchDepth_;
}

WriteBatch::~WriteBatch()
{
    --table_.batchDepth_;
    if (table_.openBatch_ == this)
        table_.openBatch_ = nullptr;
}

void WriteBatch::begin()
{
    table_.invalidateCursor();
    table_.db_->beginWrite();
    open_ = true;
    table_.openBatch_ = this;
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
        if (!table_.db_->inTransaction() && onCommitted)
            onCommitted();
        return;
    }
    open_ = false;
    table_.openBatch_ = nullptr;
    table_.invalidateCursor();
    if (!table_.db_->inTransaction()) {
        // The engine rolled the transaction back itself, as it does after
        // some errors (a full disk).
        rolledBack();
        throw EDBEngineError(SQLITE_ABORT, "The changes were rolled back");
    }
    try {
        if (beforeCommit)
            beforeCommit();
        table_.db_->commit();
    } catch (...) {
        table_.db_->rollbackQuietly();
        rolledBack();
        throw;
    }
    if (onCommitted)
        onCommitted();
}

std::exception_ptr WriteBatch::commitBeforeReport() noexcept
{
    if (open_ && !table_.db_->inTransaction()) {
        // Rolled back by the engine with the error being reported: that
        // error tells the cause.
        open_ = false;
        table_.openBatch_ = nullptr;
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
