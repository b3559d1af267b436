// SPDX-License-Identifier: GPL-3.0-or-later
#include "count_ahead.h"

#include <sys/resource.h>
#include <unistd.h>

#include <sqlite3.h>

#include "mail_record.h"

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

// One statement, finalized however its use ends.
class Stepper {
public:
    Stepper(sqlite3* db, const std::string& sql)
    {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st_, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st_);
            st_ = nullptr;
        }
    }
    ~Stepper() { sqlite3_finalize(st_); }
    Stepper(const Stepper&) = delete;
    Stepper& operator=(const Stepper&) = delete;
    sqlite3_stmt* get() const { return st_; }
    explicit operator bool() const { return st_ != nullptr; }

private:
    sqlite3_stmt* st_ = nullptr;
};

}  // namespace

CountAhead::CountAhead(std::string path, std::optional<KeySteps> keySteps)
    : path_(std::move(path)), keySteps_(std::move(keySteps))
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
    const std::string sql = std::string("SELECT count(*) FROM ") + kMailListTable;
    Stepper st(db, sql);
    std::optional<long long> n;
    if (st && sqlite3_step(st.get()) == SQLITE_ROW)
        n = sqlite3_column_int64(st.get(), 0);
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
    Stepper first(db, keySteps_->first);
    Stepper next(db, keySteps_->next);
    if (!first || !next)
        return keys;
    // A record without a key (another program's) ends the keys found: the
    // ones before it stand.
    int stepped = SQLITE_OK;
    const auto keyOf = [&stepped](sqlite3_stmt* st) -> std::optional<std::string> {
        stepped = sqlite3_step(st);
        if (stepped != SQLITE_ROW || sqlite3_column_type(st, 0) == SQLITE_NULL)
            return std::nullopt;
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(st, 0));
        return std::string(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
    };
    std::optional<std::string> key = keyOf(first.get());
    while (key) {
        keys.push_back({static_cast<long long>(keys.size()) * PlaceLadder::kStep, std::move(*key)});
        if (stopping())
            return {};
        sqlite3_reset(next.get());
        const std::string& from = keys.back().key;
        sqlite3_bind_text(next.get(), 1, from.data(), static_cast<int>(from.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(next.get(), 2, PlaceLadder::kStep);
        key = keyOf(next.get());
    }
    // Keys of a read that failed part way may be right, but are not known
    // to be.
    if (stepped != SQLITE_ROW && stepped != SQLITE_DONE)
        keys.clear();
    return keys;
}

bool CountAhead::stopping()
{
    const std::lock_guard lock(mutex_);
    return stopped_;
}

}  // namespace verdalix::store
