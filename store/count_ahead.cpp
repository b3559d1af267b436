// SPDX-License-Identifier: GPL-3.0-or-later
#include "count_ahead.h"

#include <sys/resource.h>
#include <unistd.h>

#include <sqlite3.h>

#include "mail_record.h"

namespace verdalix::store {

CountAhead::CountAhead(std::string path) : path_(std::move(path))
{
    thread_ = std::thread([this] { run(); });
}

CountAhead::~CountAhead()
{
    {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
        if (counting_)
            sqlite3_interrupt(counting_);
    }
    if (thread_.joinable())
        thread_.join();
}

std::optional<long long> CountAhead::result()
{
    if (thread_.joinable())
        thread_.join();
    return count_;
}

void CountAhead::run()
{
    // Work no one waits for yet yields to the work someone does.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    // Read-only, without waiting for a lock: a file another connection
    // holds is counted by the table itself when it needs the count.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        if (stopped_) {
            sqlite3_close(db);
            return;
        }
        counting_ = db;
    }
    const std::string sql = std::string("SELECT count(*) FROM ") + kMailListTable;
    sqlite3_stmt* st = nullptr;
    std::optional<long long> count;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        count = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    {
        const std::lock_guard lock(mutex_);
        counting_ = nullptr;
    }
    sqlite3_close(db);
    count_ = count;
}

}  // namespace verdalix::store
