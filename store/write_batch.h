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
#include <optional>

#include "sqlite_db.h"

namespace verdalix::store {

// What a batch needs of the table it writes to, and all it may touch: the
// connection its transactions run on, and four things the table does when
// they begin and end. The table implements it.
class BatchedTable {
public:
    virtual Database& database() = 0;
    virtual bool canModify() const = 0;
    virtual std::chrono::milliseconds commitInterval() const = 0;
    // A batch opens, and closes: while any is open the table's listeners
    // wait; the last one's close tells them once.
    virtual void batchOpened() = 0;
    virtual void batchClosed() = 0;
    // A transaction of the batch begins or ends (committed or rolled back):
    // nothing the table steps through may run across it.
    virtual void transactionBoundary() = 0;
    // The transaction was rolled back: the table forgets what it held of it.
    virtual void afterRollback() noexcept = 0;

protected:
    ~BatchedTable() = default;
};

class WriteBatch {
public:
    static constexpr std::chrono::milliseconds kDefaultInterval {200};

    // Runs body in a batch. However body ends, what it posted is committed
    // (or rolled back when the commit fails), then the table's listeners
    // hear of the change once, and only then does body's error, or the
    // commit's, go on to the caller. Nothing of this runs in a destructor.
    // The table's commit interval applies (MailTable::commitInterval).
    static void run(BatchedTable& table, const std::function<void(WriteBatch&)>& body);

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
    // Whether a transaction of the batch is open.
    bool holdsTransaction() const { return transaction_.has_value(); }
    // For a post's error path, before anyone is asked about the error:
    // commits what the batch holds. Returns the commit's error when that
    // failed (and was rolled back); the batch then stays closed.
    std::exception_ptr commitBeforeReport() noexcept;

private:
    WriteBatch(BatchedTable& table, std::chrono::milliseconds interval);
    ~WriteBatch();
    void begin();
    void rolledBack();

    BatchedTable& table_;
    std::chrono::milliseconds interval_;
    std::chrono::steady_clock::time_point started_;
    std::optional<Transaction> transaction_;
};

}  // namespace verdalix::store
