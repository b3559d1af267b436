// What the mail list file allows: read-only places, and no other descriptor
// of this process on it or its companions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "../support/expect_throw_msg.h"
#include "../support/process_locks.h"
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

// Runs check in a child process that may not write the test's folder (as
// the user nobody when the tests run as root) and returns what it found
// wrong, or nothing.
std::string inChildWithoutWriteAccess(const std::function<std::string()>& check)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(channel[0]);
        std::string problem;
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            problem = "cannot become nobody";
        if (problem.empty()) {
            try {
                problem = check();
            } catch (const std::exception& e) {
                problem = std::string("threw: ") + e.what();
            }
        }
        [[maybe_unused]] const auto written = ::write(channel[1], problem.data(), problem.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string problem;
    char chunk[512];
    for (ssize_t got; (got = ::read(channel[0], chunk, sizeof chunk)) > 0;)
        problem.append(chunk, static_cast<std::size_t>(got));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return problem;
}

}  // namespace

TEST_F(TableFixture, AFileInAFolderThatMayNotBeWrittenOpensReadOnly)
{
    add({"a@x", "b@y"});
    table_.reset();
    ::chmod(path_.c_str(), 0444);
    ::chmod(dir_.c_str(), 0555);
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
        return lines.wholeText() == "c@z\r\n" ? "" : "the line changed";
    });
    ::chmod(dir_.c_str(), 0755);
    ::chmod(path_.c_str(), 0644);
    EXPECT_EQ(problem, "");
}

TEST_F(TableFixture, ImportAndExportNeverOpenTheMailListOrItsCompanions)
{
    add({"a@x"});
    const std::string shm = path_ + "-shm";
    const int locks = verdalix::testing::locksHeld(shm);
    ASSERT_GT(locks, 0) << "the engine holds no lock to lose";
    fs::create_hard_link(path_, dir_ / "linked.txt");
    fs::create_symlink(path_ + "-wal", dir_ / "log.txt");
    const std::string names[] = {path_, path_ + "-wal", shm, path_ + "-journal", (dir_ / "linked.txt").string(),
                                 (dir_ / "log.txt").string(), (dir_ / "." / "maillist.db").string()};
    for (const std::string& name : names) {
        text::Pane pane;
        EXPECT_THROW_MSG(text::importTextFile(name, pane, text::CodePage::utf8()), EFOpenError,
                         "Cannot open file " + name);
        EXPECT_THROW_MSG(text::exportTextFile(text::Pane(std::string("text\r\n")), name), EFCreateError,
                         "Cannot create file " + name);
    }
    EXPECT_FALSE(fs::exists(path_ + "-journal"));
    EXPECT_EQ(verdalix::testing::locksHeld(shm), locks);
    add({"b@x"});
    EXPECT_EQ(storedAddresses(), (std::vector<std::string>{"a@x", "b@x"}));
    // Once the table is closed, its file is a file like any other.
    table_.reset();
    text::Pane pane;
    EXPECT_NO_THROW(text::importTextFile(path_, pane, text::CodePage::utf8()));
}
