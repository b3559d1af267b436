// SPDX-License-Identifier: GPL-3.0-or-later
// Two programs on one mail list: an undo or a block while another process's
// store pass runs, and pairs of store, undo, block, unblock, read and edit
// started at random times, after which the history and the block list are
// in step with the records.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <numeric>
#include <random>
#include <set>
#include <signal.h>
#include <thread>

#include "../support/expect_throw_msg.h"
#include "store/list_maintenance.h"
#include "store/store_pass.h"
#include "store/table_reading.h"
#include "table_fixture.h"
#include "text/errors.h"

using namespace verdalix;
using namespace verdalix::store;
using Strings = std::vector<std::string>;

namespace {

std::string addressList(const std::vector<int>& numbers, const char* domain = "x.example")
{
    std::string text;
    for (int k : numbers)
        text.append("u").append(std::to_string(k)).append("@").append(domain).append("\r\n");
    return text;
}

// Draws from the 3000 numbers the store turn also shuffles, so that blocks and edits have a fair
// chance of hitting an address that is really in the table.
std::string someAddress(std::mt19937& random)
{
    return std::string("u").append(std::to_string(random() % 3000)).append("@x.example");
}

// A permutation of 0 to n-1, so no number comes twice; the expected summaries with repeated=0 rest
// on that. The seed makes the order repeatable.
std::vector<int> shuffled(int n, unsigned seed)
{
    std::vector<int> numbers(static_cast<std::size_t>(n));
    std::iota(numbers.begin(), numbers.end(), 0);
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(seed));
    return numbers;
}

void writeByte(int fd, char c)
{
    [[maybe_unused]] const auto n = ::write(fd, &c, 1);
}

// Blocks until the other side writes. A closed pipe or an error gives '\0', so a child that dies
// early makes the wait end with an answer instead of hanging.
char readByte(int fd)
{
    char c = 0;
    return ::read(fd, &c, 1) == 1 ? c : '\0';
}

// Waits for the process and reaps it, so it may be called once for each child. An ordinary exit
// gives its own code; a death by signal gives 128 plus the signal, 137 for SIGKILL.
int exitStatusOf(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A store pass in a process of its own that stops between two of its
// transactions, once some records are committed, until it is told to go on.
class PausedPass {
public:
    // The caller must have closed its own table first, because the fork would copy the open SQLite
    // connection into the child.
    PausedPass(const std::string& path, const std::string& lines, bool lineByLine)
    {
        // The child reports through up and is told to go on through down. Each process closes the
        // two ends it does not use.
        int up[2], down[2];
        if (::pipe(up) != 0 || ::pipe(down) != 0)
            throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(up[0]);
            ::close(down[1]);
            int status = 0;
            // Nothing thrown may leave this block: it would unwind into the child's copy of the
            // running test. For the same reason the child ends in _exit, which skips the test
            // program's exit handlers.
            try {
                MailTable table(path);
                table.setCommitInterval(std::chrono::milliseconds(1));
                // All the generated addresses begin with u, so this filter hides none of them.
                // What differs between the two parameter values is just that a filter is on.
                if (lineByLine) {
                    table.setFilter("address='u*'");
                    table.setFiltered(true);
                }
                text::Pane right(lines);
                StoreSummary summary;
                StoreOptions options;
                options.summary = &summary;
                int transactions = 0;
                options.progress = [&](std::size_t, std::size_t) {
                    // Equality, not "at least": the pass stops once and then runs through. The
                    // read holds the storing thread inside the callback until a byte comes or the
                    // parent's end closes.
                    if (++transactions == 3) {
                        writeByte(up[1], 'p');
                        readByte(down[0]);
                    }
                };
                storeLines(right, table, "paused", StampFormat::fromPatterns("%Y", "%H:%M:%S", "AM", "PM"),
                           text::CodePage::utf8(), options);
                const std::string said = summary.line();
                [[maybe_unused]] const auto n = ::write(up[1], said.data(), said.size());
            } catch (...) {
                status = 3;
            }
            ::_exit(status);
        }
        ::close(up[1]);
        ::close(down[0]);
        // With the parent's copy of the writing end closed, the child's exit is what ends the
        // reading in finish().
        fromChild_ = up[0];
        toChild_ = down[1];
    }
    // A pass the test did not let finish or kill does not outlive the test.
    ~PausedPass()
    {
        // Closing the pipes alone would not stop a paused child: its read would return at end of
        // file and the pass would go on storing while the test's folder is being removed.
        if (!ended_) {
            ::kill(pid_, SIGKILL);
            exitStatusOf(pid_);
        }
        ::close(fromChild_);
        ::close(toChild_);
    }
    // Returns once the pass stands between two transactions.
    bool waitUntilPaused() { return readByte(fromChild_) == 'p'; }
    // Lets it run to its end; its summary line.
    std::string finish(int* status)
    {
        // Call it after waitUntilPaused(), which takes the 'p' off the pipe; otherwise that byte
        // would stand at the front of the summary. Reading to the end comes before the wait, so
        // the child cannot be stuck on a full pipe.
        writeByte(toChild_, 'g');
        std::string said;
        char chunk[256];
        for (ssize_t got; (got = ::read(fromChild_, chunk, sizeof chunk)) > 0;)
            said.append(chunk, static_cast<std::size_t>(got));
        *status = exitStatusOf(pid_);
        ended_ = true;
        return said;
    }
    // What the pass had committed stays in the file; SQLite rolls back a transaction that was
    // still open.
    void kill()
    {
        ::kill(pid_, SIGKILL);
        exitStatusOf(pid_);
        ended_ = true;
    }

private:
    pid_t pid_ = -1;
    int fromChild_ = -1, toChild_ = -1;
    // Set once the child is reaped. After that its process number may belong to another process,
    // so the destructor must not signal it.
    bool ended_ = false;
};

// The parameter chooses whether the paused pass stores with a filter on. The test of random pairs
// uses this fixture without a parameter and so must not call lineByLine().
class TwoPrograms : public verdalix::testing::TableFixture, public ::testing::WithParamInterface<bool> {
protected:
    bool lineByLine() const { return GetParam(); }
    long long count(const std::string& sql) const
    {
        // A new connection for each call, so the number is what is committed at that moment,
        // whatever state a MailTable in the test is in.
        Database db(path_, SQLITE_OPEN_READONLY);
        db.setBusyTimeout(std::chrono::milliseconds(5000));  // a pass may be opening the file
        Statement st(db, sql);
        return st.step() ? st.integer(0) : -1;
    }
};

}  // namespace

TEST_P(TwoPrograms, AnUndoTakesAWholePassOrNothing)
{
    table_.reset();  // no connection crosses a fork
    const std::string lines = addressList(shuffled(20000, 1));
    // Both rounds use the same file. The first ends with its undo emptying the table, so the
    // second again starts from no records and its counts need no correction.
    for (bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "the pass is killed" : "the pass ends");
        PausedPass pass(path_, lines, lineByLine());
        ASSERT_TRUE(pass.waitUntilPaused());
        {
            MailTable undoing(path_);
            const long long before = count("SELECT count(*) FROM maillist");
            ASSERT_GT(before, 0);
            try {
                planUndoLastStore(undoing);
                ADD_FAILURE() << "a running pass was planned for undo";
            } catch (const EDatabaseError& e) {
                EXPECT_NE(e.message().find("is still running"), std::string::npos) << e.message();
            }
            // The refusal must also leave the records as they were. The paused pass cannot add any
            // meanwhile, so the two counts are comparable.
            EXPECT_EQ(count("SELECT count(*) FROM maillist"), before);
        }
        long long committed = 0;
        if (killed) {
            pass.kill();
            // How far a killed pass came differs from run to run, so the expected number is read
            // from the file.
            committed = count("SELECT count(*) FROM maillist");
        } else {
            int status = -1;
            EXPECT_EQ(pass.finish(&status), "stored=20000 already-stored=0 repeated=0 empty-swept=0 blocked=0");
            EXPECT_EQ(status, 0);
            committed = 20000;
        }
        MailTable undoing(path_);
        const auto plan = planUndoLastStore(undoing);
        ASSERT_TRUE(plan.has_value());
        // This holds for the killed pass too: the count in its history has to match the records
        // committed, although the pass never reached its end.
        EXPECT_EQ(plan->pass.added, committed);
        EXPECT_EQ(plan->removable, committed);
        EXPECT_EQ(undoLastStore(undoing, *plan), committed);
        EXPECT_EQ(count("SELECT count(*) FROM maillist"), 0);
    }
}

TEST_P(TwoPrograms, AnAddressBlockedWhileAPassRunsIsNotStoredAfterItsBlock)
{
    table_.reset();
    const std::vector<int> numbers = shuffled(20000, 2);
    PausedPass pass(path_, addressList(numbers), lineByLine());
    ASSERT_TRUE(pass.waitUntilPaused());
    std::string notYet, already;
    {
        MailTable blocking(path_);
        // Runs through all the numbers, so each variable ends up with the last address of its
        // kind: one the pass has stored and one it has still to reach.
        for (int k : numbers) {
            const std::string a = std::string("u").append(std::to_string(k)).append("@x.example");
            (blocking.stores(a) ? already : notYet) = a;
        }
        ASSERT_FALSE(notYet.empty());
        ASSERT_FALSE(already.empty());
        // In another case, with blanks: the list matches it all the same.
        std::string shouted = notYet;
        std::transform(shouted.begin(), shouted.end(), shouted.begin(), ::toupper);
        EXPECT_TRUE(blockAddress(blocking, " " + shouted));
        EXPECT_TRUE(blockAddress(blocking, already));
    }
    int status = -1;
    // Of 20000 lines, the one blocked before its turn is left out. The other blocked address had
    // been stored before the pause and still counts as stored.
    EXPECT_EQ(pass.finish(&status), "stored=19999 already-stored=0 repeated=0 empty-swept=0 blocked=1");
    EXPECT_EQ(status, 0);
    table_ = std::make_unique<MailTable>(path_);
    EXPECT_FALSE(table_->stores(notYet));
    EXPECT_FALSE(table_->stores(already));
    EXPECT_FALSE(table_->history().originOf(already).has_value());
    // One less than the pass stored, because blocking the address already in the table also took
    // its record out. The pass's own count, checked next, stays at 19999.
    EXPECT_EQ(count("SELECT count(*) FROM maillist"), 19998);
    EXPECT_EQ(count("SELECT added FROM verdalix_store_passes"), 19999);
}

INSTANTIATE_TEST_SUITE_P(BothWaysOfStoring, TwoPrograms, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "LineByLine" : "InKeyOrder"; });

namespace {

// One program's turn on the list; the errors a second program may cause
// (a pass still running, a record changed meanwhile, a lock held too long)
// are answers, not faults. Returns a description of anything else.
using Turn = std::function<void(MailTable&, std::mt19937&)>;

const std::vector<std::pair<std::string, Turn>>& turns()
{
    static const std::vector<std::pair<std::string, Turn>> all = {
        {"store",
         [](MailTable& t, std::mt19937& random) {
             std::vector<int> numbers = shuffled(3000, static_cast<unsigned>(random()));
             // Half of the 3000 numbers: two store turns side by side share some addresses and
             // differ in others.
             numbers.resize(1500);
             // One line in capitals: the block list matches it too.
             std::string lines = addressList(numbers);
             lines.append("U").append(std::to_string(random() % 3000)).append("@X.example\r\n");
             text::Pane right(lines);
             if (random() % 2) {
                 t.setFilter("Enabled='1'");
                 t.setFiltered(true);
             }
             // A short interval gives many small transactions, and so many moments at which the
             // other program can get in between.
             t.setCommitInterval(std::chrono::milliseconds(1));
             storeLines(right, t, "pair", StampFormat::fromPatterns("%Y", "%H:%M:%S", "AM", "PM"),
                        text::CodePage::utf8());
         }},
        {"undo",
         [](MailTable& t, std::mt19937&) {
             // The plan is empty when there is nothing to undo. The other program may act between
             // the plan and the undo; the error that follows is among the accepted answers.
             if (const auto plan = planUndoLastStore(t))
                 undoLastStore(t, *plan);
         }},
        {"block",
         [](MailTable& t, std::mt19937& random) {
             for (int i = 0; i < 20; ++i)
                 blockAddress(t, someAddress(random));
         }},
        {"unblock",
         [](MailTable& t, std::mt19937& random) {
             for (const std::string& a : t.blockList().all())
                 if (random() % 2)
                     unblockAddress(t, a);
         }},
        {"read",
         [](MailTable& t, std::mt19937&) {
             text::Pane right;
             readAddresses(t, right, text::CodePage::utf8());
         }},
        {"edit",
         [](MailTable& t, std::mt19937& random) {
             for (int i = 0; i < 20; ++i) {
                 if (!t.findKey(someAddress(random)))
                     continue;
                 if (random() % 3 == 0) {
                     t.deleteRecord();
                     continue;
                 }
                 t.edit();
                 // Changes the key itself. If u5 was moved before, stored again and is now moved a
                 // second time, the new address already exists; the key violation is an accepted
                 // answer and ends the turn.
                 if (random() % 2)
                     t.setField("address", t.fieldText("address") + ".moved");
                 else
                     t.setField("other", std::string("edited"));
                 t.post();
             }
         }},
    };
    return all;
}

// Looks for the phrase anywhere in the message, so text around it does not matter.
bool isAnAnswer(const std::string& message)
{
    for (const char* answer :
         {"is still running", MailTable::kRecordChanged, "database is locked", "was undone meanwhile", "Key violation"})
        if (message.find(answer) != std::string::npos)
            return true;
    return false;
}

// The parent returns at once with the child's number and must reap it. The child opens its own
// table after the delay; it ends with 0 for success or an accepted error, 3 for another Exception
// and 4 for anything else thrown.
pid_t startTurn(const std::string& path, const Turn& turn, unsigned seed, int delayMs)
{
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    int status = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    try {
        MailTable table(path);
        std::mt19937 random(seed);
        turn(table, random);
    } catch (const Exception& e) {
        if (!isAnAnswer(e.message())) {
            std::fprintf(stderr, "unexpected: %s\n", e.message().c_str());
            status = 3;
        }
    } catch (...) {
        status = 4;
    }
    ::_exit(status);
}

}  // namespace

TEST_F(TwoPrograms, PairsAtRandomTimesKeepTheHistoryAndTheBlockListInStepWithTheRecords)
{
    table_.reset();
    // The fixed seed repeats the pairs, delays and kills; how the two processes interleave still
    // varies. The list is not emptied between rounds, so later turns meet records, blocks and
    // passes left by earlier ones.
    std::mt19937 random(20261215);
    const auto& all = turns();
    constexpr int kRounds = 40;
    for (int round = 0; round < kRounds; ++round) {
        const auto& [nameA, turnA] = all[random() % all.size()];
        const auto& [nameB, turnB] = all[random() % all.size()];
        SCOPED_TRACE("round " + std::to_string(round) + ": " + nameA + " beside " + nameB);
        const pid_t a = startTurn(path_, turnA, static_cast<unsigned>(random()), static_cast<int>(random() % 20));
        const pid_t b = startTurn(path_, turnB, static_cast<unsigned>(random()), static_cast<int>(random() % 20));
        // Now and then one of them is killed midway.
        if (random() % 6 == 0) {
            // The turn may be over by now. It has not been reaped yet, so the number is still its
            // own, the signal does nothing and its status stays 0; hence both results are accepted
            // for the first program.
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
            ::kill(a, SIGKILL);
        }
        const int statusA = exitStatusOf(a);
        const int statusB = exitStatusOf(b);
        EXPECT_TRUE(statusA == 0 || statusA == 128 + SIGKILL) << nameA << " ended with " << statusA;
        EXPECT_EQ(statusB, 0) << nameB;

        MailTable list(path_);
        StoreHistory& history = list.history();
        if (!history.present())
            continue;
        // Each pass counts what its lists hold; each address a pass not
        // undone lists is still in the table, or changed since: its history
        // says it left, or a later pass stored it again.
        Database db(path_, SQLITE_OPEN_READONLY);
        // Newest first, so that when a pass is checked, storedLater already holds the addresses of
        // all passes after it.
        Statement passes(db, "SELECT id, added, undone_at IS NOT NULL FROM verdalix_store_passes ORDER BY id DESC");
        std::set<std::string> storedLater;
        while (passes.step()) {
            const long long id = passes.integer(0);
            const Strings listed = history.addressesOf(id);
            EXPECT_EQ(passes.integer(1), static_cast<long long>(listed.size())) << "pass " << id;
            const bool undone = passes.integer(2) != 0;
            for (const std::string& address : listed) {
                // Say pass 4 stored u7 and an edit deleted it: the history must no longer name
                // pass 4 as its origin. If pass 6 also lists u7, its absence says nothing about
                // pass 4, and the check is skipped.
                if (!undone && !list.stores(address) && !storedLater.contains(address)) {
                    const auto origin = history.originOf(address);
                    EXPECT_TRUE(!origin || origin->id != id) << address << " left pass " << id << " unsaid";
                }
                // Undone passes add theirs too: an address stored again by a later pass and
                // removed by that pass's undo is rightly missing for the earlier one.
                storedLater.insert(address);
            }
        }
        // Every record came from a pass the history names, and none is blocked.
        const BlockedAddresses blocked = list.blockList().forPass();
        Statement records(db, "SELECT address FROM maillist");
        while (records.step()) {
            const std::string address(records.text(0));
            EXPECT_TRUE(history.originOf(address).has_value()) << address << " stored by no recorded pass";
            EXPECT_FALSE(blocked.contains(address)) << address << " is blocked and stored";
        }
        // The next rounds would build on the same damaged list and report the same failure again,
        // so the first bad round is the last.
        if (::testing::Test::HasFailure())
            break;
    }
}
