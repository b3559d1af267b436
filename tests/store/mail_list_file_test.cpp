// SPDX-License-Identifier: GPL-3.0-or-later
// What the mail list file allows: read-only places, and no other descriptor
// of this process on it or its companions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "../support/expect_throw_msg.h"
#include "../support/process_locks.h"
#include "store/mail_record.h"
#include "store/store_pass.h"
#include "store/table_reading.h"
#include "table_fixture.h"
#include "text/errors.h"
#include "text/text_file.h"

using namespace verdalix;
using namespace verdalix::store;
using verdalix::testing::TableFixture;
namespace fs = std::filesystem;

namespace {

// Joins texts (GCC 12 warns wrongly about "literal" + std::string chains).
template <typename... Parts> std::string cat(const Parts&... parts)
{
    // The fold appends the parts from left to right. Each must be something std::string::append
    // takes, so numbers go through std::to_string first.
    std::string out;
    (out.append(parts), ...);
    return out;
}

constexpr uid_t kNobody = 65534;
constexpr uid_t kOwner = 4242;  // a user of its own, who owns a list

// Runs check in a child process as the user uid (when the tests run as root)
// and returns what it found wrong, or nothing.
std::string inChildAs(uid_t uid, const std::function<std::string()>& check)
{
    int channel[2];
    // The pipe has to exist before the fork, so that parent and child hold the two ends of the
    // same one.
    if (::pipe(channel) != 0)
        return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(channel[0]);
        std::string problem;
        // The group goes first: once root has given up its user id it may no longer change its
        // group. When the tests do not run as root, the child simply keeps the current user.
        if (::geteuid() == 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0))
            problem = cat("cannot become user ", std::to_string(uid));
        if (problem.empty()) {
            // An exception must not leave the child, where it would unwind into a second copy of
            // the test runner; it travels to the parent as text instead.
            try {
                problem = check();
            } catch (const std::exception& e) {
                problem = std::string("threw: ") + e.what();
            }
        }
        // An empty problem writes nothing, so the parent sees only the end of the pipe. Leaving by
        // _exit afterwards skips the destructors and exit handlers inherited from the parent,
        // which still owns the fixture.
        [[maybe_unused]] const auto written = ::write(channel[1], problem.data(), problem.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string problem;
    char chunk[512];
    // read returns 0 only when no write end is open, which is why the parent closed its own first.
    // Reading comes before waitpid, since a child blocked on a full pipe would never exit.
    for (ssize_t got; (got = ::read(channel[0], chunk, sizeof chunk)) > 0;)
        problem.append(chunk, static_cast<std::size_t>(got));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return problem;
}

// A child that may not write the test's folder (the user nobody).
std::string inChildWithoutWriteAccess(const std::function<std::string()>& check)
{
    return inChildAs(kNobody, check);
}

// What a reader found wrong in the mail list it read, or nothing: each
// address once, the count line true.
std::string tornIn(const text::Pane& read)
{
    std::set<std::string> seen;
    const std::size_t n = read.count();
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (!seen.insert(std::string(read.read(static_cast<long long>(i)))).second)
            return cat("twice: ", std::string(read.read(static_cast<long long>(i))));
    const std::string count(read.read(static_cast<long long>(n - 1)));
    if (count != cat("共有数据:", std::to_string(n - 1), "条"))
        return cat("count line ", count, " for ", std::to_string(n - 1));
    return "";
}

}  // namespace

// A new file's table, made from the record's fields: the key first and not
// null, the rest text, as every file made before holds it.
TEST(MailListFile, ANewTableIsMadeAsEveryFileBeforeIt)
{
    EXPECT_EQ(store::createMailListTableStatement(),
              "CREATE TABLE maillist (address TEXT NOT NULL PRIMARY KEY, PostOffice TEXT, Enabled TEXT, other TEXT, "
              "datetime TEXT) WITHOUT ROWID");
}

TEST_F(TableFixture, AReaderWhoMayNotWriteTheListLeavesNothingThatStopsItsOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as two users";
    add({"a@x", "b@y"});
    // The table is closed before any fork, because an SQLite connection must not be carried into a
    // child process.
    table_.reset();
    ::chown(dir_.c_str(), kOwner, kOwner);
    ::chmod(dir_.c_str(), 0777);  // the reader could make files here
    ::chown(path_.c_str(), kOwner, kOwner);
    ::chmod(path_.c_str(), 0644);
    // Starting without a log means that one found after the read was made by the reader.
    ASSERT_FALSE(fs::exists(path_ + "-wal"));
    // Mode 0644 with another owner lets this user read the file but not write it, although the
    // folder would let it create companions there.
    EXPECT_EQ(inChildWithoutWriteAccess([&]() -> std::string {
                  MailTable table(path_);
                  if (table.canModify())
                      return "opened for writing";
                  text::Pane right;
                  readAddresses(table, right, text::CodePage::utf8());
                  return right.wholeText() == "a@x\r\nb@y\r\n共有数据:2条\r\n" ? "" : cat("read ", right.wholeText());
              }),
              "");
    for (const char* companion : {"-wal", "-shm", "-journal"})
        EXPECT_FALSE(fs::exists(path_ + companion)) << companion << " left by the reader";
    // The owner writes after the reader has gone: a companion left behind under the reader's user
    // could lock it out. Storing takes the stored lines out of the pane, so an empty pane means
    // c@z went in.
    EXPECT_EQ(inChildAs(kOwner,
                        [&]() -> std::string {
                            MailTable table(path_);
                            text::Pane right(std::string("c@z\r\n"));
                            storeLines(right, table, "", StampFormat(), text::CodePage::utf8());
                            return right.count() == 0 ? "" : "not stored";
                        }),
              "");
    ::chmod(dir_.c_str(), 0755);
}

TEST_F(TableFixture, AReaderOfAFolderItMayNotWriteGetsATrueSnapshotWhileTheOwnerWrites)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as two users";
    std::string lines;
    for (int i = 0; i < 20000; ++i)
        lines += cat("r", std::to_string(i), "@x.example\r\n");
    text::Pane first(lines);
    storePane(first);
    table_.reset();
    ::chmod(dir_.c_str(), 0755);
    // The owner renames records and stores new ones, transaction after
    // transaction, while the reader reads the list again and again.
    const pid_t owner = ::fork();
    if (owner == 0) {
        int status = 0;
        try {
            MailTable table(path_);
            // A very short interval lets one pass of 20000 lines spread over many commits, giving
            // the reader more chances to meet a change halfway.
            table.setCommitInterval(std::chrono::milliseconds(1));
            for (int round = 0; round < 6; ++round) {
                std::string more;
                for (int i = 0; i < 20000; ++i)
                    more += cat("s", std::to_string(round), ".", std::to_string(i), "@x.example\r\n");
                text::Pane right(more);
                storeLines(right, table, "", StampFormat(), text::CodePage::utf8());
                Database db(path_, SQLITE_OPEN_READWRITE);
                db.setBusyTimeout(std::chrono::milliseconds(5000));
                db.exec(cat("UPDATE maillist SET address = address || '.' || ", std::to_string(round),
                            " WHERE address LIKE 'r%'")
                            .c_str());
            }
        } catch (...) {
            // A failure in this child reaches the parent only through its exit status, checked at
            // the end of the test.
            status = 1;
        }
        ::_exit(status);
    }
    const std::string problem = inChildWithoutWriteAccess([&]() -> std::string {
        int reads = 0, changed = 0;
        for (int attempt = 0; attempt < 40; ++attempt) {
            try {
                // Opening the table anew gives each attempt its own view of the file, at whatever
                // point the owner has reached.
                MailTable table(path_);
                text::Pane right;
                readAddresses(table, right, text::CodePage::utf8());
                const std::string torn = tornIn(right);
                if (!torn.empty())
                    return torn;
                ++reads;
            } catch (const EDatabaseError& e) {
                // Being told that the file changed is an allowed outcome, as the reader cannot
                // write the folder to hold the owner off. Any other error ends the test.
                if (e.message().find("changed while it was read") == std::string::npos)
                    return e.message();
                ++changed;
            }
        }
        // Without one complete read, forty refusals would pass with no list ever checked.
        return reads > 0 ? "" : cat("no read succeeded (", std::to_string(changed), " saw a change)");
    });
    int status = 0;
    ::waitpid(owner, &status, 0);
    EXPECT_EQ(problem, "");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(TableFixture, AFileInAFolderThatMayNotBeWrittenOpensReadOnly)
{
    add({"a@x", "b@y"});
    table_.reset();
    ::chmod(path_.c_str(), 0444);
    ::chmod(dir_.c_str(), 0555);
    // This needs no root: modes 0444 and 0555 keep out the file's own user too, and a root run
    // becomes nobody in the child.
    const std::string problem = inChildWithoutWriteAccess([&]() -> std::string {
        MailTable table(path_);
        if (table.canModify())
            return "opened for writing";
        text::Pane right;
        readAddresses(table, right, text::CodePage::utf8());
        if (right.wholeText() != "a@x\r\nb@y\r\n共有数据:2条\r\n")
            return "read " + right.wholeText();
        filterTable(table, "address", "b*");
        if (table.recordCount() != 1)
            return "the filter kept " + std::to_string(table.recordCount());
        text::Pane lines(std::string("c@z\r\n"));
        try {
            storeLines(lines, table, "", StampFormat(), text::CodePage::utf8());
            return "stored into a read-only table";
        } catch (const EDatabaseError& e) {
            if (e.message() != "Cannot modify a read-only dataset")
                return "store said " + e.message();
        }
        // The refused line must still be in the pane, so that the user loses nothing.
        return lines.wholeText() == "c@z\r\n" ? "" : "the line changed";
    });
    ::chmod(dir_.c_str(), 0755);
    ::chmod(path_.c_str(), 0644);
    // Checked only after the modes are put back, as the child hands over its findings as text.
    EXPECT_EQ(problem, "");
}

TEST_F(TableFixture, ExportThroughALinkToACompanionNotMadeYetIsRefused)
{
    add({"a@x"});
    // The links point at a file that does not exist, so it cannot be recognised by its inode; the
    // target's name has to be worked out. The three cover an absolute target, one relative to the
    // link's folder, and a link to a link.
    fs::create_symlink(path_ + "-journal", dir_ / "journal.txt");
    fs::create_symlink("maillist.db-journal", dir_ / "relative.txt");
    fs::create_symlink("relative.txt", dir_ / "twice.txt");
    for (const char* link : {"journal.txt", "relative.txt", "twice.txt"}) {
        const std::string name = (dir_ / link).string();
        EXPECT_THROW_MSG(text::exportTextFile(text::Pane(std::string("text\r\n")), name), EFCreateError,
                         "Cannot create file " + name);
    }
    // Opening such a link for writing in the ordinary way would have created the journal.
    EXPECT_FALSE(fs::exists(path_ + "-journal"));
}

TEST_F(TableFixture, ImportAndExportNeverOpenTheMailListOrItsCompanions)
{
    add({"a@x"});
    const std::string shm = path_ + "-shm";
    // POSIX record locks belong to the process: closing any descriptor of a file drops all its
    // locks there. Merely opening and closing the -shm file would therefore strip the engine of
    // its locks, which the count taken here is to show.
    const int locks = verdalix::testing::locksHeld(shm);
    ASSERT_GT(locks, 0) << "the engine holds no lock to lose";
    // A hard link has the same inode under an unrelated name, so comparing paths cannot reveal it;
    // the symbolic link and the "." path are further spellings.
    fs::create_hard_link(path_, dir_ / "linked.txt");
    fs::create_symlink(path_ + "-wal", dir_ / "log.txt");
    const std::string names[] = {path_,
                                 path_ + "-wal",
                                 shm,
                                 path_ + "-journal",
                                 (dir_ / "linked.txt").string(),
                                 (dir_ / "log.txt").string(),
                                 (dir_ / "." / "maillist.db").string()};
    for (const std::string& name : names) {
        text::Pane pane;
        EXPECT_THROW_MSG(text::importTextFile(name, pane, text::CodePage::utf8()), EFOpenError,
                         "Cannot open file " + name);
        EXPECT_THROW_MSG(text::exportTextFile(text::Pane(std::string("text\r\n")), name), EFCreateError,
                         "Cannot create file " + name);
    }
    EXPECT_FALSE(fs::exists(path_ + "-journal"));
    EXPECT_EQ(verdalix::testing::locksHeld(shm), locks);
    // The open table must still write and read after all the refusals.
    add({"b@x"});
    EXPECT_EQ(storedAddresses(), (std::vector<std::string> {"a@x", "b@x"}));
    // Once the table is closed, its file is a file like any other.
    table_.reset();
    text::Pane pane;
    EXPECT_NO_THROW(text::importTextFile(path_, pane, text::CodePage::utf8()));
}
