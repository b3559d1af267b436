// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Groups the writes of a long pass into transactions. Each transaction takes
// the write lock at once (BEGIN IMMEDIATE), so another writer makes the pass
// wait its turn rather than fail, and is committed at least every interval
// and when the pass ends, on every path. A commit that fails is rolled back
// at once: the table never keeps a transaction open after an error.
#include <chrono>
#include <exception>
#include <functional>

namespace verdalix::store {

class MailTable;

class WriteBatch {
public:
    static constexpr std::chrono::milliseconds kDefaultInterval {200};

    // Runs body in a batch. However body ends, what it posted is committed
    // (or rolled back when the commit fails), then the table's listeners
    // hear of the change once, and only then does body's error, or the
    // commit's, go on to the caller. Nothing of this runs in a destructor.
    // The table's commit interval applies (MailTable::commitInterval).
    static void run(MailTable& table, const std::function<void(WriteBatch&)>& body);

    WriteBatch(const WriteBatch&) = delete;
    WriteBatch& operator=(const WriteBatch&) = delete;

    // Told after the posts since the last commit reached the disk, and after
    // they were rolled back; a pass uses them to settle its own books.
    std::function<void()> onCommitted;
    std::function<void()> onRolledBack;
    // Told just before each commit, inside the transaction: the moment to
    // write what describes the posts about to be committed. An error here
    // fails the commit.
    std::function<void()> beforeCommit;
    // Told after each transaction of the pass but the first has begun.
    std::function<void()> afterBegin;
    // Told between two transactions of a long pass, when none is open: the
    // moment for a window to show how far the pass is.
    std::function<void()> betweenTransactions;

    // Commits and begins anew once the interval has passed.
    void commitIfDue();
    // Commits the posts so far. A commit that fails is rolled back, then its
    // error is raised.
    void commit();
    // For a post's error path, before anyone is asked about the error:
    // commits what the batch holds. Returns the commit's error when that
    // failed (and was rolled back); the batch then stays closed.
    std::exception_ptr commitBeforeReport() noexcept;

private:
    WriteBatch(MailTable& table, std::chrono::milliseconds interval);
    ~WriteBatch();
    void begin();
    void rolledBack();

    MailTable& table_;
    std::chrono::milliseconds interval_;
    std::chrono::steady_clock::time_point started_;
    bool open_ = false;
};

}  // namespace verdalix::store
