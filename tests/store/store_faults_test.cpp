// SPDX-License-Identifier: GPL-3.0-or-later
// The store pass under faults: a disk that fills, a lock held by another
// connection, two processes storing at once, a process killed in the
// middle of a pass. After each, every line is either stored or still in
// the pane as it was, and the table has no transaction left open.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <set>
#include <signal.h>
#include <sqlite3.h>
#include <thread>

#include "../support/full_disk_vfs.h"
#include "../support/random_addresses.h"
#include "../text/test_util.h"
#include "store/running_passes.h"
#include "store/store_pass.h"
#include "store/write_batch.h"
#include "table_fixture.h"
#include "text/errors.h"

using namespace verdalix;
using namespace verdalix::store;
using verdalix::testing::FullDiskVfs;
using verdalix::testing::linesOf;
using verdalix::testing::randomAddresses;
using Strings = std::vector<std::string>;

namespace {

class StoreFaults : public verdalix::testing::FullDiskTableFixture {
protected:
    void store(text::Pane& right) { storeLines(right, *table_, "note", stamp_, text::CodePage::utf8()); }

    // After a pass that ended in an error: nothing swept, each line blank
    // exactly when its record is stored, else unchanged. A pass that went
    // line by line stored no line after the first one it left; one that went
    // in key order may have stored any of them.
    void expectStoredOrKept(const Strings& before, const text::Pane& after, bool lineByLine)
    {
        const Strings now = linesOf(after);
        ASSERT_EQ(now.size(), before.size());
        const Strings stored = storedAddresses();
        const std::set<std::string> inTable(stored.begin(), stored.end());
        std::size_t firstKept = before.size();
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (now[i].empty()) {
                EXPECT_TRUE(inTable.count(before[i])) << "line " << i << " blanked but not stored: " << before[i];
                if (lineByLine) {
                    EXPECT_LT(i, firstKept) << "line " << i << " blanked after a line that was left";
                }
            } else {
                EXPECT_EQ(now[i], before[i]) << "line " << i;
                EXPECT_FALSE(inTable.count(before[i])) << "line " << i << " stored but left in the pane";
                firstKept = std::min(firstKept, i);
            }
        }
        EXPECT_FALSE(table_->database().inTransaction());
    }

    // A filter that every line passes makes the pass go line by line.
    void filterAllIn() { table_->setFilter("PostOffice='@x*'"), table_->setFiltered(true); }
};

}  // namespace

TEST_F(StoreFaults, ADiskFullAtTheCommitLeavesEveryLineInThePane)
{
    for (bool lineByLine : {false, true}) {
        SCOPED_TRACE(lineByLine ? "line by line" : "in key order");
        TearDown();
        SetUp();
        if (lineByLine)
            filterAllIn();
        text::Pane right(randomAddresses(6000, 1));
        const Strings before = linesOf(right);
        FullDiskVfs::setBudget(0);
        try {
            store(right);
            ADD_FAILURE() << "the pass reported success";
        } catch (const EDBEngineError& e) {
            EXPECT_EQ(e.errorCode() & 0xFF, SQLITE_FULL) << e.what();
            EXPECT_EQ(e.message(), "database or disk is full");
        }
        EXPECT_EQ(storedAddresses(), Strings {});
        expectStoredOrKept(before, right, lineByLine);
        EXPECT_EQ(linesOf(right), before);

        // Later posts are not swallowed by a transaction left open.
        FullDiskVfs::setBudget(std::nullopt);
        store(right);
        EXPECT_EQ(right.count(), 0u);
        EXPECT_EQ(storedAddresses().size(), 6000u);
    }
}

TEST_F(StoreFaults, ADiskThatFillsMidwayReportsItselfAndLosesNoLine)
{
    for (bool lineByLine : {false, true}) {
        for (long long budget : {64 << 10, 400 << 10, 2 << 20}) {
            SCOPED_TRACE(std::string(lineByLine ? "line by line, " : "in key order, ") + std::to_string(budget));
            TearDown();
            SetUp();
            if (lineByLine)
                filterAllIn();
            // A small page cache spills pages to the log during the pass.
            table_->database().exec("PRAGMA cache_size=8");
            text::Pane right(randomAddresses(30000, 2));
            const Strings before = linesOf(right);
            FullDiskVfs::setBudget(budget);
            try {
                store(right);
                ADD_FAILURE() << "the pass reported success";
            } catch (const EDBEngineError& e) {
                EXPECT_EQ(e.message(), "database or disk is full");
            }
            FullDiskVfs::setBudget(std::nullopt);
            expectStoredOrKept(before, right, lineByLine);
            // The same lines stored again complete the list (the blank lines
            // of the records stored before store the empty address).
            table_->setFiltered(false);
            store(right);
            Strings stored = storedAddresses();
            std::erase(stored, std::string());
            EXPECT_EQ(stored.size(), 30000u);
        }
    }
}

TEST_F(StoreFaults, AWriterThatCannotGetTheLockFailsAndKeepsItsLines)
{
    Database other(path_, SQLITE_OPEN_READWRITE);
    other.exec("BEGIN IMMEDIATE");
    table_->database().setBusyTimeout(std::chrono::milliseconds(100));
    text::Pane right(randomAddresses(500, 3));
    const Strings before = linesOf(right);
    try {
        store(right);
        ADD_FAILURE() << "stored while another connection held the write lock";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.message(), "database is locked");
    }
    EXPECT_EQ(linesOf(right), before);
    EXPECT_FALSE(table_->database().inTransaction());
    other.exec("COMMIT");
    store(right);
    EXPECT_EQ(storedAddresses().size(), 500u);
}

// A file in rollback-journal mode (another program kept it so) whose commit
// needs every reader gone: the commit fails, is rolled back, and the next
// pass writes to the file for real.
TEST_F(StoreFaults, ACommitThatAReaderBlocksIsRolledBackNotLeftOpen)
{
    table_.reset();
    {
        Database db(path_, SQLITE_OPEN_READWRITE);
        db.exec("PRAGMA journal_mode=DELETE");
    }
    Database reader(path_, SQLITE_OPEN_READONLY);
    reader.exec("BEGIN");
    reader.exec("SELECT count(*) FROM maillist");  // holds its shared lock
    table_ = std::make_unique<MailTable>(path_);
    table_->database().setBusyTimeout(std::chrono::milliseconds(100));
    text::Pane right(randomAddresses(300, 4));
    const Strings before = linesOf(right);
    EXPECT_THROW(store(right), EDBEngineError);
    EXPECT_EQ(linesOf(right), before);
    EXPECT_FALSE(table_->database().inTransaction());
    reader.exec("COMMIT");
    text::Pane later(std::string("late@x.example\r\n"));
    store(later);
    table_.reset();
    EXPECT_EQ(storedAddresses(), Strings {"late@x.example"});
}

namespace {

// Runs body in a child process; returns its pid.
template <class Body> pid_t spawn(Body body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        int status = 0;
        try {
            body();
        } catch (...) {
            status = 1;
        }
        ::_exit(status);
    }
    return pid;
}

int exitStatusOf(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

TEST_F(StoreFaults, TwoProcessesStoringAtOnceBothFinish)
{
    table_.reset();  // no connection crosses a fork
    const std::string first = randomAddresses(150000, 5);
    const std::string second = randomAddresses(150000, 6) + randomAddresses(50000, 7, "y.example");
    auto pass = [this](const std::string& text) {
        return [this, text] {
            MailTable table(path_);
            text::Pane right(text);
            storeLines(right, table, "", stamp_, text::CodePage::utf8());
        };
    };
    const pid_t a = spawn(pass(first));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const pid_t b = spawn(pass(second));
    EXPECT_EQ(exitStatusOf(a), 0);
    EXPECT_EQ(exitStatusOf(b), 0);
    EXPECT_EQ(storedAddresses().size(), 200000u);
}

TEST_F(StoreFaults, AProcessKilledMidPassLeavesWholeBatchesAndTheNextPassCompletes)
{
    table_.reset();
    const std::string text = randomAddresses(300000, 8);
    const pid_t child = spawn([&] {
        MailTable table(path_);
        // A commit after every record: the pass is certain to be in the
        // middle when the kill comes, however the machine is loaded.
        table.setCommitInterval(std::chrono::milliseconds(0));
        text::Pane right(text);
        storeLines(right, table, "", stamp_, text::CodePage::utf8());
    });
    // However this test ends, the child does not outlive it (its output
    // would keep the test runner waiting).
    struct KillAtEnd {
        pid_t pid;
        ~KillAtEnd() { ::kill(pid, SIGKILL); }
    } killAtEnd {child};
    long long seen = 0;
    {
        Database watcher(path_, SQLITE_OPEN_READONLY);
        // The child's first opening of the file may hold its index a moment.
        watcher.setBusyTimeout(std::chrono::milliseconds(5000));
        Statement count(watcher, "SELECT count(*) FROM maillist");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (seen == 0 && std::chrono::steady_clock::now() < deadline) {
            count.step();
            seen = count.integer(0);
            count.reset();
        }
    }
    ::kill(child, SIGKILL);
    EXPECT_NE(exitStatusOf(child), 0);
    ASSERT_GT(seen, 0);

    {
        Database db(path_, SQLITE_OPEN_READWRITE);
        Statement check(db, "PRAGMA integrity_check");
        ASSERT_TRUE(check.step());
        EXPECT_EQ(check.text(0), "ok");
        // The history is in step with the records: the pass lists exactly
        // the records there are, and counts them.
        Statement inStep(db, "SELECT (SELECT count(*) FROM maillist), (SELECT added FROM verdalix_store_passes)");
        ASSERT_TRUE(inStep.step());
        EXPECT_EQ(inStep.integer(1), inStep.integer(0));
        RunningPasses passes(path_);
        StoreHistory history(
            db, [](std::string_view, text::CodePage) { return std::string(); }, passes);
        const Strings listed = history.addressesOf(1);
        Statement all(db, "SELECT address FROM maillist ORDER BY address");
        Strings stored;
        while (all.step())
            stored.emplace_back(all.text(0));
        EXPECT_EQ(listed, stored);
    }
    // The records written are the first ones in key order, with no gap: each
    // committed batch is there whole, nothing of an uncommitted one.
    const Strings stored = storedAddresses();
    text::Pane all(text);
    Strings sorted = linesOf(all);
    std::sort(sorted.begin(), sorted.end());
    ASSERT_LE(stored.size(), sorted.size());
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), sorted.begin()));
    EXPECT_LT(stored.size(), sorted.size()) << "the pass ended before it was killed";

    table_ = std::make_unique<MailTable>(path_);
    store(all);
    EXPECT_EQ(storedAddresses().size(), 300000u);
    EXPECT_EQ(all.count(), stored.size());  // the lines stored before stay, as stored ones do
}

// Viewers hear of a pass once it has ended, on the error path too: with no
// exception on its way and no transaction open, so what they do there (read
// the table again) runs as at any other time.
TEST_F(StoreFaults, ListenersHearAFailedPassAfterItHasEnded)
{
    std::vector<std::pair<int, bool>> heard;
    table_->addListener([&] { heard.emplace_back(std::uncaught_exceptions(), table_->database().inTransaction()); });
    for (bool lineByLine : {false, true}) {
        heard.clear();
        if (lineByLine)
            filterAllIn();
        heard.clear();
        text::Pane right(randomAddresses(100, lineByLine ? 10 : 11));
        FullDiskVfs::setBudget(0);
        EXPECT_THROW(store(right), EDBEngineError);
        FullDiskVfs::setBudget(std::nullopt);
        ASSERT_FALSE(heard.empty());
        for (const auto& [unwinding, inTransaction] : heard) {
            EXPECT_EQ(unwinding, 0);
            EXPECT_FALSE(inTransaction);
        }
    }
}

// A window shows how far a long pass is between two of its transactions,
// never while one is open: whatever it repaints then may read the table.
TEST_F(StoreFaults, ProgressIsToldBetweenTransactionsOnly)
{
    for (bool lineByLine : {false, true}) {
        TearDown();
        SetUp();
        if (lineByLine)
            filterAllIn();
        table_->setCommitInterval(std::chrono::milliseconds(0));
        text::Pane right(randomAddresses(200, 12));
        std::vector<std::size_t> told;
        StoreOptions options;
        options.progress = [&](std::size_t done, std::size_t total) {
            EXPECT_FALSE(table_->database().inTransaction());
            EXPECT_EQ(total, 200u);
            told.push_back(done);
        };
        storeLines(right, *table_, "note", stamp_, text::CodePage::utf8(), options);
        EXPECT_GT(told.size(), 10u) << (lineByLine ? "line by line" : "in key order");
        EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
        EXPECT_EQ(storedAddresses().size(), 200u);
    }
}

// A long pass leaves the write lock free for a moment between two of its
// transactions: another writer polling for it (every millisecond) gets its
// turn within a few transactions, not only once the pass has ended. Without
// the pause, on a slow build (the sanitizers') the pass takes the lock
// again before the poller wakes, and the writer waits out its timeout.
TEST_F(StoreFaults, AWriterWaitingBesideALongPassGetsItsTurnBetweenTwoTransactions)
{
    table_->setCommitInterval(std::chrono::milliseconds(20));
    filterAllIn();  // line by line: writing all the time
    text::Pane right(randomAddresses(200000, 13));
    std::atomic<bool> passEnded = false, passWriting = false;
    std::thread pass([&] {
        StoreOptions options;
        options.progress = [&](std::size_t, std::size_t) { passWriting = true; };
        storeLines(right, *table_, "note", stamp_, text::CodePage::utf8(), options);
        passEnded = true;
    });
    Database other(path_, SQLITE_OPEN_READWRITE);
    other.setBusyTimeout(std::chrono::milliseconds(200));  // ten transactions of the pass
    int turns = 0, turnsDuringThePass = 0;
    while (!passWriting && !passEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the pass has the lock again
        try {
            other.exec("BEGIN IMMEDIATE");
            other.exec("COMMIT");
            ++turns;
            turnsDuringThePass += passEnded ? 0 : 1;
        } catch (const EDBEngineError& e) {
            ADD_FAILURE() << "turn " << i << ": " << e.message();
        }
    }
    pass.join();
    EXPECT_EQ(turns, 10);
    EXPECT_GE(turnsDuringThePass, 5) << "the pass ended too soon to tell";
    EXPECT_EQ(storedAddresses().size(), 200000u);
}

// The moment itself: from the end of one transaction of a batch to the
// beginning of the next, the lock stays free for at least two polls of a
// waiting writer.
TEST_F(StoreFaults, ABatchLeavesTheLockFreeBetweenTwoTransactions)
{
    table_->setCommitInterval(std::chrono::milliseconds(0));
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::duration> gaps;
    WriteBatch::run(*table_, [&](WriteBatch& batch) {
        Clock::time_point committed;
        batch.betweenTransactions = [&] {
            EXPECT_FALSE(table_->database().inTransaction());
            committed = Clock::now();
        };
        batch.afterBegin = [&] { gaps.push_back(Clock::now() - committed); };
        for (int i = 0; i < 5; ++i)
            batch.commitIfDue();
    });
    ASSERT_EQ(gaps.size(), 5u);
    for (const Clock::duration gap : gaps)
        EXPECT_GE(gap, std::chrono::milliseconds(2));
}
