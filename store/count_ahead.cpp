// SPDX-License-Identifier: GPL-3.0-or-later
#include "count_ahead.h"

#include <sys/resource.h>
#include <unistd.h>

#include <sqlite3.h>

#include "sqlite_db.h"

namespace verdalix::store {

namespace {

std::function<void(CountAhead::Stage)>& stageHook()
{
    static std::function<void(CountAhead::Stage)> hook;
    return hook;
}

void reached(CountAhead::Stage stage)
{
    if (stageHook())
        stageHook()(stage);
}

}  // namespace

CountAhead::CountAhead(std::string path, std::string countSql, std::optional<KeySteps> keySteps)
    : path_(std::move(path)), countSql_(std::move(countSql)), keySteps_(std::move(keySteps))
{
    thread_ = std::thread([this] { run(); });
}

CountAhead::~CountAhead()
{
    {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
        if (reading_)
            sqlite3_interrupt(reading_);
    }
    if (thread_.joinable())
        thread_.join();
}

void CountAhead::setStageHook(std::function<void(Stage)> hook)
{
    stageHook() = std::move(hook);
}

std::optional<long long> CountAhead::result()
{
    std::unique_lock lock(mutex_);
    counted_.wait(lock, [this] { return countDone_; });
    return count_;
}

bool CountAhead::counted()
{
    const std::lock_guard lock(mutex_);
    return countDone_;
}

bool CountAhead::keysDone()
{
    const std::lock_guard lock(mutex_);
    return keysDone_;
}

std::vector<PlaceLadder::Rung> CountAhead::takeKeys()
{
    const std::lock_guard lock(mutex_);
    return keysDone_ ? std::move(keys_) : std::vector<PlaceLadder::Rung>();
}

void CountAhead::run()
{
    // Work no one waits for yet yields to the work someone does.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    // Read-only, without waiting for a lock: a file another connection
    // holds is counted by the table itself when it needs the count.
    sqlite3* db = nullptr;
    const bool opened =
        sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK;
    {
        const std::lock_guard lock(mutex_);
        if (opened)
            reading_ = db;
    }
    if (opened && !stopping()) {
        // One read for both: the keys are places in the file that was counted.
        if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK) {
            reached(Stage::Reading);
            count(db);
            reached(Stage::Counted);
            std::vector<PlaceLadder::Rung> keys = count_ ? findKeys(db) : std::vector<PlaceLadder::Rung>();
            const std::lock_guard lock(mutex_);
            keys_ = std::move(keys);
        }
    }
    {
        const std::lock_guard lock(mutex_);
        reading_ = nullptr;
        countDone_ = keysDone_ = true;
    }
    counted_.notify_all();
    sqlite3_close(db);  // ends the read
    reached(Stage::KeysDone);
}

void CountAhead::count(sqlite3* db)
{
    std::optional<long long> n;
    try {
        Statement st(db, countSql_);
        if (st.step())
            n = st.integer(0);
    } catch (const std::exception&) {
        // A file locked or changed under the read: the table counts itself.
    }
    {
        const std::lock_guard lock(mutex_);
        count_ = n;
        countDone_ = true;
    }
    counted_.notify_all();
}

std::vector<PlaceLadder::Rung> CountAhead::findKeys(sqlite3* db)
{
    std::vector<PlaceLadder::Rung> keys;
    if (!keySteps_)
        return keys;
    try {
        Statement first(db, keySteps_->first);
        Statement next(db, keySteps_->next);
        // A record without a key (another program's) ends the keys found:
        // the ones before it stand.
        std::optional<std::string> key = first.step() ? first.value(0) : std::nullopt;
        while (key) {
            keys.push_back({static_cast<long long>(keys.size()) * PlaceLadder::kStep, std::move(*key)});
            if (stopping())
                return {};
            next.reset();
            next.bind(1, std::string_view(keys.back().key));
            next.bindInteger(2, PlaceLadder::kStep);
            key = next.step() ? next.value(0) : std::nullopt;
        }
    } catch (const std::exception&) {
        // Keys of a read that failed part way may be right, but are not
        // known to be.
        return {};
    }
    return keys;
}

bool CountAhead::stopping()
{
    const std::lock_guard lock(mutex_);
    return stopped_;
}

}  // namespace verdalix::store
