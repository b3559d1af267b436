#include "mail_table.h"

namespace verdalix::store {

MailTable::WriteBatch::WriteBatch(MailTable& table, std::chrono::milliseconds interval)
    : table_(table), interval_(interval), started_(std::chrono::steady_clock::now())
{
    ++table_.batchDepth_;
    if (!table_.readOnly_ && !table_.db_->inTransaction()) {
        table_.db_->exec("BEGIN");
        open_ = true;
        table_.openBatch_ = this;
    }
}

MailTable::WriteBatch::~WriteBatch()
{
    try {
        commit();
    } catch (...) {
        // The connection ends the transaction itself when it closes.
    }
    if (--table_.batchDepth_ == 0)
        table_.changed();
}

void MailTable::WriteBatch::commitIfDue()
{
    if (!open_ || std::chrono::steady_clock::now() - started_ < interval_)
        return;
    commit();
    table_.db_->exec("BEGIN");
    open_ = true;
    table_.openBatch_ = this;
    started_ = std::chrono::steady_clock::now();
}

void MailTable::WriteBatch::commit()
{
    if (!open_)
        return;
    open_ = false;
    if (table_.openBatch_ == this)
        table_.openBatch_ = nullptr;
    table_.invalidateCursor();
    table_.db_->exec("COMMIT");
}

}  // namespace verdalix::store
