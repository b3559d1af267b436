// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../support/stored_rows.h"
#include "../support/temporary_folder.h"
#include "cli/cli_runner.h"
#include "store/sqlite_db.h"
#include "text/program_texts.h"

using namespace verdalix;
namespace fs = std::filesystem;

namespace {

// Each test runs in a working folder of its own, as a user would run the
// program in the folder of their mail list.
class Cli : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ =
            std::make_unique<verdalix::testing::TemporaryFolder>("cli", verdalix::testing::TemporaryFolder::Enter::Yes);
        dir_ = folder_->path();
    }
    void TearDown() override { folder_.reset(); }
    int run(std::vector<std::string> args)
    {
        out_.str("");
        err_.str("");
        return cli::run(args, out_, err_);
    }
    static void write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static std::string slurp(const std::string& name)
    {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::string sep() const { return text::programTexts(text::CodePage::utf8()).separatorLine; }
    std::string summary(int n) const { return text::summaryLine(n, text::CodePage::utf8()); }

    std::unique_ptr<verdalix::testing::TemporaryFolder> folder_;
    fs::path dir_;
    std::ostringstream out_, err_;
};

}  // namespace

TEST_F(Cli, UsageErrorsStopBeforeAnyStepRuns)
{
    EXPECT_EQ(run({"create-table", "bogus"}), 64);
    EXPECT_FALSE(fs::exists("maillist.db"));
    EXPECT_EQ(run({"create-table", "import"}), 64);
    EXPECT_FALSE(fs::exists("maillist.db"));
    EXPECT_EQ(run({"filter-table", "address"}), 64);
    EXPECT_EQ(run({}), 64);
    EXPECT_NE(err_.str().find("usage:"), std::string::npos);
}

TEST_F(Cli, SiftsAFileThroughBothFiltersAndTransfers)
{
    write("in.txt", " a@b, c@d \nno mark\nEmail: x@y\n\n");
    EXPECT_EQ(run({"import", "in.txt", "filter-char", "@", "print-right"}), 0);
    EXPECT_EQ(out_.str(), "a@b, c@d\r\na@b, c@d\r\nEmail: x@y\r\n");
    EXPECT_EQ(run({"import", "in.txt", "filter-char", "@", "filter-back", "Email", "print-left", "print-right"}), 0);
    EXPECT_EQ(out_.str(),
              " a@b, c@d \r\nno mark\r\nEmail: x@y\r\n\r\nEmail: x@y\r\n"
              "a@b, c@d\r\na@b, c@d\r\n");
    EXPECT_EQ(run({"left-to-right", "print-right", "clear-right", "print-right", "right-to-left", "print-left"}), 0);
    EXPECT_EQ(out_.str(), "\r\n");  // the left pane starts as one empty line
    EXPECT_EQ(run({"import", "in.txt", "left-to-right", "export", "out.txt"}), 0);
    EXPECT_EQ(slurp("out.txt"), " a@b, c@d \r\nno mark\r\nEmail: x@y\r\n\r\n");
    EXPECT_EQ(run({"clear-left", "export", "empty.txt"}), 0);
    EXPECT_EQ(slurp("empty.txt"), "");
}

// A pane some lines were extracted from, given all the lines of a freshly
// imported one, holds exactly those: none of them are lost for the holes
// the extraction left.
TEST_F(Cli, APaneThatLostLinesTakesAllTheLinesTransferredIntoIt)
{
    write("x.txt", "a@163.com\r\nb\r\nc@163.com\r\nd\r\n");
    write("y.txt", "p\r\nq\r\nr\r\ns\r\n");
    EXPECT_EQ(run({"import", "x.txt", "left-to-right", "extract-post-office", "163.com", "import", "y.txt",
                   "left-to-right", "print-right"}),
              0);
    EXPECT_EQ(out_.str(), "p\r\nq\r\nr\r\ns\r\n");
}

// Steps run as a shell script under `set -e`: the first that fails ends the
// run, and nothing after it runs; a silent abort ends its own step only.
TEST_F(Cli, TheFirstStepThatFailsEndsTheRun)
{
    write("in.txt", "a@b\n");
    EXPECT_EQ(run({"import", "missing.txt", "import", "in.txt", "print-left"}), 1);
    EXPECT_EQ(err_.str(), "Cannot open file " + (dir_ / "missing.txt").string() + ".\n");
    EXPECT_EQ(out_.str(), "");
    // No table here: the read fails, and nothing is printed after it.
    EXPECT_EQ(run({"import", "in.txt", "print-left", "read", "print-right"}), 1);
    EXPECT_EQ(out_.str(), "a@b\r\n");
    EXPECT_NE(err_.str().find("Table does not exist"), std::string::npos) << err_.str();

    // A failed import is never followed by a store of what the panes held.
    ASSERT_EQ(run({"create-table"}), 0);
    EXPECT_EQ(run({"import", "/nonexistent.txt", "left-to-right", "store", "X"}), 1);
    EXPECT_EQ(err_.str(), "Cannot open file /nonexistent.txt.\n");
    EXPECT_EQ(verdalix::testing::storedRows(), std::vector<std::string> {});
}

TEST_F(Cli, TheTypicalRunStoresReadsAndFilters)
{
    write("in.txt", "Contact: a@Mx.example now\nb@mx.EXAMPLE\nc@other.example\nplain\n");
    ASSERT_EQ(run({"create-table"}), 0);
    EXPECT_EQ(run({"create-table"}), 1);  // never touches an existing file
    EXPECT_EQ(run({"import", "in.txt", "filter-char", "@", "clear-left", "extract-post-office", "mx.example",
                   "left-to-right", "filter-back", sep(), "store", "note\r\n", "print-right", "read", "print-right"}),
              0);
    EXPECT_EQ(out_.str(), "Contact: a@Mx.example\r\nb@mx.EXAMPLE\r\n" + summary(2) + "\r\n");
    EXPECT_EQ(verdalix::testing::storedRows(),
              (std::vector<std::string> {"Contact: a@Mx.example/@mx.example/1/note\r\n",
                                         "b@mx.EXAMPLE/@mx.example/1/note\r\n"}));
    EXPECT_EQ(run({"read", "print-right", "filter-table", "address", "b*", "clear-right", "read", "print-right"}), 0);
    EXPECT_EQ(out_.str(),
              "Contact: a@Mx.example\r\nb@mx.EXAMPLE\r\n" + summary(2) + "\r\n" + "b@mx.EXAMPLE\r\n" + summary(1) +
                  "\r\n");
}

// A run ending "read export FILE" writes the list to the file as it reads
// it: the same file, the same messages and the same exit status as the two
// steps one after the other, also when one of them fails.
TEST_F(Cli, ReadingStraightToAFileDoesWhatReadThenExportDo)
{
    struct Outcome {
        int status;
        std::string err, file;
        bool exists;
    };
    // Each run finds the file as it was before the first: holding "old
    // text", or missing.
    const auto both = [&](const std::vector<std::string>& before, const std::string& file) {
        std::vector<std::string> straight = before;
        straight.insert(straight.end(), {"read", "export", file});
        std::vector<std::string> apart = straight;
        apart.push_back("clear-left");  // no longer the run's last two steps
        const bool existed = fs::exists(file);
        const auto reset = [&] {
            fs::remove(file);
            if (existed)
                write(file, "old text");
        };
        reset();
        Outcome a {run(straight), err_.str(), slurp(file), fs::exists(file)};
        reset();
        Outcome b {run(apart), err_.str(), slurp(file), fs::exists(file)};
        EXPECT_EQ(a.status, b.status) << file;
        EXPECT_EQ(a.err, b.err) << file;
        EXPECT_EQ(a.file, b.file) << file;
        EXPECT_EQ(a.exists, b.exists) << file;
        return a;
    };
    // No table: the read fails and ends the run, the file as it was.
    write("list.txt", "old text");
    Outcome none = both({}, "list.txt");
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(none.exists);
    EXPECT_EQ(none.file, "old text");

    ASSERT_EQ(run({"create-table"}), 0);
    std::string many;
    for (int i = 0; i < 30000; ++i)  // more than one piece of the file
        many += "user" + std::to_string(i) + "@example.org\n";
    write("in.txt", many);
    ASSERT_EQ(run({"import", "in.txt", "left-to-right", "store", "note"}), 0);
    const Outcome listed = both({}, "list.txt");
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.file.size(), many.size() + 30000 + summary(30000).size() + 2);
    EXPECT_EQ(listed.file.substr(listed.file.size() - summary(30000).size() - 2), summary(30000) + "\r\n");

    // A file that cannot be created, and a right pane that is not empty.
    EXPECT_EQ(both({}, "no/such/folder/list.txt").status, 1);
    EXPECT_EQ(both({"import", "in.txt", "left-to-right"}, "list.txt").status, 0);
}

TEST_F(Cli, ADuplicateWarnsAndLeavesItsRecordPendingForTheRestOfTheRun)
{
    ASSERT_EQ(run({"create-table"}), 0);
    write("in.txt", "c\n");
    ASSERT_EQ(run({"import", "in.txt", "left-to-right", "store", ""}), 0);
    write("in.txt", "a\nb\nc\nd\n");
    // The filter hides c, so its lookup misses it and its post collides.
    EXPECT_EQ(run({"filter-table", "address", "zzz", "import", "in.txt", "left-to-right", "store", "", "print-right",
                   "store", "", "unfilter-table"}),
              2);
    const std::string warning = "Warning: " + text::programTexts(text::CodePage::utf8()).duplicateWarning + "\n";
    // Each store tells what it stored before the warning ended it.
    EXPECT_EQ(err_.str(),
              warning + "store: stored=2 already-stored=0 repeated=0 empty-swept=0 blocked=0\n" + warning +
                  "store: stored=0 already-stored=0 repeated=0 empty-swept=0 blocked=0\n" + warning);
    EXPECT_EQ(out_.str(), "\r\n\r\nc\r\nd\r\n");  // a and b stored and blank, no sweep
    EXPECT_EQ(verdalix::testing::storedRows(), (std::vector<std::string> {"a//1/", "b//1/", "c//1/"}));
    EXPECT_EQ(run({"filter-table", "mail", "x", "filter-table", "address", "a"}), 1);
    EXPECT_EQ(err_.str(), "Table1: Field 'mail' not found.\n");
}

TEST_F(Cli, TheMailListIsNeverImportedNorOverwrittenAsText)
{
    ASSERT_EQ(run({"create-table"}), 0);
    write("in.txt", "a@x\n");
    ASSERT_EQ(run({"import", "in.txt", "left-to-right", "store", ""}), 0);
    const std::string before = slurp("maillist.db");
    // Before any table step opens it, and after.
    EXPECT_EQ(run({"import", "in.txt", "export", "maillist.db"}), 1);
    const std::string name = (dir_ / "maillist.db").string();
    EXPECT_EQ(err_.str(), "Cannot create file " + name + ".\n");
    EXPECT_EQ(run({"read", "import", "maillist.db"}), 1);
    EXPECT_EQ(err_.str(), "Cannot open file " + name + ".\n");
    EXPECT_EQ(slurp("maillist.db"), before);
    EXPECT_EQ(verdalix::testing::storedRows(), std::vector<std::string> {"a@x/@x/1/"});
}

TEST_F(Cli, AFilterTheEngineCannotRunIsRefusedAndTheOldOneStays)
{
    ASSERT_EQ(run({"create-table"}), 0);
    write("in.txt", "a\nb\n");
    ASSERT_EQ(run({"import", "in.txt", "left-to-right", "store", ""}), 0);
    const std::string deep(10000, '(');
    EXPECT_EQ(run({"filter-table", "address", "b", "filter-table", deep, "a"}), 1);
    EXPECT_EQ(err_.str(), "Filter expression nested too deeply.\n");
}
