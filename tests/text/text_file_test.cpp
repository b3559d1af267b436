// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../support/expect_throw_msg.h"
#include "../support/temporary_folder.h"
#include "test_util.h"
#include "text/errors.h"
#include "text/pane.h"
#include "text/text_file.h"

using namespace verdalix;
using namespace verdalix::text;
using verdalix::testing::linesOf;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

class TextFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = std::make_unique<verdalix::testing::TemporaryFolder>("text-file");
        dir_ = folder_->path();
    }
    void TearDown() override { folder_.reset(); }

    std::string write(const std::string& name, const std::string& bytes)
    {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string slurp(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    Pane import(const std::string& bytes)
    {
        Pane pane(verdalix::testing::T("¶"));
        pane.replaceWholeText(readTextFile(write("in.txt", bytes)), CodePage::utf8());
        return pane;
    }

    std::unique_ptr<verdalix::testing::TemporaryFolder> folder_;
    fs::path dir_;
};

}  // namespace

TEST_F(TextFileTest, ImportNormalisesLineBreaksAndStopsAtAZeroByte)
{
    struct Case {
        std::string bytes;
        Lines lines;
    } cases[] = {
        {"a\nb\n", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"", {}},
        {std::string("ab\0cd\r\n", 7), {"ab"}},
        {"\xef\xbb\xbfx", {"\xef\xbb\xbfx"}},  // a byte-order mark is text like any other
        {"\xff\xfe bad utf-8\tkept", {"\xff\xfe bad utf-8\tkept"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(linesOf(import(c.bytes)), c.lines);
}

TEST_F(TextFileTest, ExportWritesThePaneBytesExactly)
{
    const std::string path = (dir_ / "out.txt").string();
    for (const std::string text : {"x\r\ny\r\n", "x\r\ny", "", "\xa1\xad\x81\x40"}) {
        write("out.txt", "previous content that is longer");
        writeTextFile(path, text);
        EXPECT_EQ(slurp(path), text);
    }
}

TEST_F(TextFileTest, ExportThenImportKeepsTheLines)
{
    const Pane right(verdalix::testing::T("a@b¶¶ c ¶\xd6\xd0¶"));
    const std::string path = (dir_ / "round.txt").string();
    writeTextFile(path, right.wholeText());
    Pane left;
    left.replaceWholeText(readTextFile(path), CodePage::cp936());
    EXPECT_EQ(linesOf(left), linesOf(right));
}

TEST_F(TextFileTest, ReportsFilesThatCannotBeOpenedCreatedOrWritten)
{
    const std::string missing = (dir_ / "missing.txt").string();
    EXPECT_THROW_MSG(readTextFile(missing), EFOpenError, "Cannot open file " + missing);
    EXPECT_THROW_MSG(readTextFile(dir_.string()), EFOpenError, "Cannot open file " + dir_.string());
    const std::string noFolder = (dir_ / "no" / "such.txt").string();
    EXPECT_THROW_MSG(writeTextFile(noFolder, "x"), EFCreateError, "Cannot create file " + noFolder);
    EXPECT_FALSE(fs::exists(noFolder));
    if (fs::exists("/dev/full")) {
        EXPECT_THROW_MSG(writeTextFile("/dev/full", "x"), EWriteError, "Stream write error");
    }
}

// A FIFO with nobody at its other end would block open() for good: import
// and export give their errors at once instead (the alarm ends a test that
// hangs). With a writer at the other end, import reads what it sends.
TEST_F(TextFileTest, AFifoWithoutAnOtherEndFailsAtOnce)
{
    const std::string fifo = (dir_ / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ::alarm(20);
    Pane pane(std::string("kept\r\n"));
    EXPECT_THROW_MSG(importTextFile(fifo, pane, CodePage::utf8()), EFOpenError, "Cannot open file " + fifo);
    EXPECT_EQ(pane.wholeText(), "kept\r\n");
    EXPECT_THROW_MSG(exportTextFile(pane, fifo), EFCreateError, "Cannot create file " + fifo);

    // A writer that has written and gone: the bytes wait in the FIFO while
    // a reader of our own keeps it open.
    const int keep = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(keep, 0);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "a\r\nb\r\n", 6), 6);
    ::close(writer);
    importTextFile(fifo, pane, CodePage::utf8());
    ::close(keep);
    ::alarm(0);
    EXPECT_EQ(linesOf(pane), (Lines {"a", "b"}));
}
