// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "../support/expect_throw_msg.h"
#include "../support/temporary_folder.h"
#include "test_util.h"
#include "text/encoding.h"
#include "text/errors.h"
#include "text/line_breaks.h"
#include "text/pane.h"
#include "text/text_file.h"

using namespace verdalix;
using namespace verdalix::text;
using verdalix::testing::linesOf;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary folder, and the helpers put files there by name. A test writes
// raw bytes, runs an import or export on the path, and compares the resulting lines or bytes, so
// nothing carries over between tests except through the pane a test keeps itself.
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
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before its path is returned. Binary mode keeps CR, LF and zero
        // bytes as given.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string slurp(const std::string& path)
    {
        // Stream buffer iterators take every byte, white space included, so the exact comparisons
        // on export hold.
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
    // Only CR LF counts as one break: LF CR is two, hence the empty line between a and b. The case
    // with a zero byte gives its length, 7, because the literal would otherwise end at the zero;
    // all that follows it is dropped, the line break too.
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
        // The old content is longer than any text exported over it, so an export that did not
        // truncate would leave a tail for the comparison to find. The empty text must leave an
        // empty file.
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
    // The bytes D6 D0 are one character in this code page, and must survive the way out and back
    // unchanged.
    left.replaceWholeText(readTextFile(path), CodePage::cp936());
    EXPECT_EQ(linesOf(left), linesOf(right));
}

TEST_F(TextFileTest, ReportsFilesThatCannotBeOpenedCreatedOrWritten)
{
    const std::string missing = (dir_ / "missing.txt").string();
    EXPECT_THROW_MSG(readTextFile(missing), EFOpenError, "Cannot open file " + missing);
    // A folder exists and may even be opened for reading on POSIX systems, yet import must report
    // it with the same error as a missing file.
    EXPECT_THROW_MSG(readTextFile(dir_.string()), EFOpenError, "Cannot open file " + dir_.string());
    const std::string noFolder = (dir_ / "no" / "such.txt").string();
    EXPECT_THROW_MSG(writeTextFile(noFolder, "x"), EFCreateError, "Cannot create file " + noFolder);
    EXPECT_FALSE(fs::exists(noFolder));
    // This device opens normally and fails each write for lack of space, which reaches the write
    // error rather than the create error. Systems without it skip the check.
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
    // The pane starts with text so that the failed import can be seen to leave it alone.
    Pane pane(std::string("kept\r\n"));
    EXPECT_THROW_MSG(importTextFile(fifo, pane, CodePage::utf8()), EFOpenError, "Cannot open file " + fifo);
    EXPECT_EQ(pane.wholeText(), "kept\r\n");
    EXPECT_THROW_MSG(exportTextFile(pane, fifo), EFCreateError, "Cannot create file " + fifo);

    // A writer that has written and gone: the bytes wait in the FIFO while
    // a reader of our own keeps it open.
    const int keep = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // The reader has to be opened first: a non-blocking open for writing fails while no one has
    // the FIFO open for reading.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(keep, 0);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "a\r\nb\r\n", 6), 6);
    ::close(writer);
    // With the writer closed, import meets the end of the data after the six bytes instead of
    // waiting for more.
    importTextFile(fifo, pane, CodePage::utf8());
    ::close(keep);
    ::alarm(0);
    EXPECT_EQ(linesOf(pane), (Lines {"a", "b"}));
}

// The window imports a file in pieces straight into its editor: what the
// pieces make must be the text a pane makes of the file whole, however the
// file is cut, in either code page.
TEST(LineBreakNormalizer, MakesThePaneTextOfAnyTextCutAnywhere)
{
    // A fixed seed gives the same sequence on each run, so a failing round can be repeated.
    std::mt19937 rng(21);
    // The literal spells out 12 bytes; the length 13 takes in its closing zero, so random texts
    // also contain zero bytes. CR and LF appear twice to be drawn more often.
    const std::string alphabet = std::string("\r\n\r\nab \x81\xfe\x40\xd6\xd0", 13);
    for (const CodePage cp : {CodePage::utf8(), CodePage::cp936()}) {
        for (int round = 0; round < 3000; ++round) {
            std::string u;
            const std::size_t size = rng() % 40;
            for (std::size_t i = 0; i < size; ++i)
                u.push_back(alphabet[rng() % alphabet.size()]);
            // Every fifth round makes a tiny text instead: up to two x's, then up to three copies
            // of one break character, such as "x\r\r". Empty texts and lone breaks at the end thus
            // come up often.
            if (round % 5 == 0)
                u = std::string(rng() % 3, 'x') + std::string(rng() % 4, "\r\n"[rng() % 2]);
            Pane whole;
            whole.replaceWholeText(u, cp);

            std::string streamed;
            std::vector<std::size_t> ends;  // where each handed piece ended
            LineBreakNormalizer normalizer(cp);
            const auto sink = [&](std::string_view piece) {
                EXPECT_FALSE(piece.empty());
                streamed.append(piece);
                ends.push_back(streamed.size());
            };
            // Pieces are 1 to 6 bytes long, the last one cut to what remains, so cuts fall between
            // CR and LF and inside double-byte characters.
            for (std::size_t at = 0; at < u.size();) {
                const std::size_t n = std::min<std::size_t>(u.size() - at, 1 + rng() % 6);
                normalizer.add(std::string_view(u).substr(at, n), sink);
                at += n;
            }
            // Finishing may still hand pieces to the sink, so the comparison has to come after it.
            normalizer.finish(sink);
            ASSERT_EQ(streamed, whole.wholeText()) << ::testing::PrintToString(u) << (cp.isDoubleByte() ? " 936" : "");
            // No piece ends between a CR and its LF, and the pieces of a
            // double-byte text turned into UTF-8 one by one (as the editor
            // takes them) make what the whole text makes.
            std::string decoded;
            std::size_t from = 0;
            for (const std::size_t end : ends) {
                // The size check comes first because the last piece ends at the end of the text,
                // where there is no next byte to look at.
                EXPECT_FALSE(end < streamed.size() && streamed[end - 1] == '\r' && streamed[end] == '\n');
                decoded += decodeToUtf8(std::string_view(streamed).substr(from, end - from), cp);
                from = end;
            }
            if (cp.isDoubleByte()) {
                EXPECT_EQ(decoded, decodeToUtf8(streamed, cp)) << ::testing::PrintToString(u);
            }
        }
    }
}

TEST_F(TextFileTest, ImportInPiecesGivesTheWholeImportsTextAndErrors)
{
    std::string big;
    for (int i = 0; big.size() < (std::size_t(3) << 20); ++i)
        big += "line " + std::to_string(i) + (i % 7 == 0 ? "\n" : i % 11 == 0 ? "\r" : "\r\n");
    const std::string cases[] = {"a\nb\n", "a\r", "", std::string("ab\0cd\r\n", 7), big, big + '\0' + "after"};
    for (const std::string& bytes : cases) {
        const std::string path = write("in.txt", bytes);
        Pane whole;
        importTextFile(path, whole, CodePage::utf8());
        std::string pieces;
        std::size_t lastDone = 0;
        importTextFileInPieces(
            path, CodePage::utf8(), [&](std::string_view piece) { pieces.append(piece); },
            [&](std::size_t done, std::size_t) {
                // Progress may repeat a value but must not go back; the count starts again from
                // zero for each file.
                EXPECT_GE(done, lastDone);
                lastDone = done;
            });
        EXPECT_EQ(pieces, whole.wholeText()) << bytes.size();
    }
    const std::string missing = (dir_ / "missing.txt").string();
    EXPECT_THROW_MSG(importTextFileInPieces(missing, CodePage::utf8(), [](std::string_view) {}), EFOpenError,
                     "Cannot open file " + missing);
    // A sink that runs out of memory stands for an editor that cannot take the text: the bad_alloc
    // must come out as an Exception with this message.
    EXPECT_THROW_MSG(
        importTextFileInPieces(write("x.txt", "x"), CodePage::utf8(), [](std::string_view) { throw std::bad_alloc(); }),
        Exception, "Text exceeds memo capacity");
}
