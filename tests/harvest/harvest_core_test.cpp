// SPDX-License-Identifier: GPL-3.0-or-later
// The harvest itself, beside the script through the real binary: the same
// findings in the same order on one thread as on many, and each limit
// reached is a skip with its reason while the rest is read.
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../support/temporary_folder.h"
#include "harvest/compressed_rtf.h"
#include "harvest/harvest.h"
#include "harvest/harvest_errors.h"
#include "harvest/held_bytes.h"

using namespace verdalix;
using Found = std::vector<std::pair<std::string, std::string>>;  // address, where

namespace {

// Makes the missing parent folders, so a test can name a file in a subfolder directly. The stream
// is a temporary that closes at the end of its statement, so the bytes are in the file before a
// harvest starts. Binary mode keeps line ends and zero bytes as given.
void write(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

struct Outcome {
    Found found;
    harvest::HarvestSummary summary;
};

// Runs one harvest over the folder and keeps its findings in the order they were reported. The
// callback copies the address, which arrives as a view, and appends without a lock, so it relies
// on the calls not overlapping even with several threads. The summary is taken after run() has
// returned.
Outcome harvestOf(const std::filesystem::path& folder, unsigned threads, harvest::Limits limits = {})
{
    Outcome o;
    harvest::Harvest h(
        text::CodePage::utf8(), [&](std::string_view a, const std::string& where) { o.found.emplace_back(a, where); },
        limits);
    h.threads = threads;
    h.addPath(folder.string());
    h.run();
    o.summary = h.summary();
    return o;
}

// Each round puts a new header in front, so the highest number ends up outermost. With three
// levels the order from the outside is level2, level1, level0, inner. With levels at 0 the inner
// mail comes back unchanged.
std::string mailAround(const std::string& inner, int levels)
{
    std::string mail = inner;
    for (int i = 0; i < levels; ++i)
        mail = "From: level" + std::to_string(i) + "@x.example\nContent-Type: message/rfc822\n\n" + mail;
    return mail;
}

}  // namespace

TEST(Harvest, OneThreadAndManyFindTheSameInTheSameOrder)
{
    verdalix::testing::TemporaryFolder folder("harvest");
    const std::filesystem::path root = folder.path();
    for (int i = 0; i < 60; ++i) {
        const std::string n = std::to_string(i);
        write(root / ("f" + n + ".txt"), "line with plain" + n + "@x.example and Repeat@X.example\n");
        write(root / "pages" / ("p" + n + ".html"),
              "<html><body><p>Call</p><div>page" + n + "@y.example</div></body></html>");
        write(root / "mail" / ("m" + n + ".eml"),
              "From: from" + n + "@mail.example\nMessage-ID: <" + n + "@mid.example>\nSubject: s\n\nbody" + n +
                  "@mail.example\n");
    }
    // A text large enough to be read by several threads in parts.
    std::string big;
    // A line is at most 43 bytes, so 17 MiB takes over 400000 of them. The user numbers wrap at
    // 50000, so each address comes back several times, far apart in the file, and must still be
    // reported once.
    for (int i = 0; big.size() < (std::size_t(17) << 20); ++i)
        big += "filler words " + std::to_string(i) + " user" + std::to_string(i % 50000) + "@big.example\r\n";
    write(root / "zz-big.txt", big);

    const Outcome one = harvestOf(root, 1);
    const Outcome many = harvestOf(root, 4);
    EXPECT_EQ(one.found, many.found);
    EXPECT_EQ(one.summary.files, many.summary.files);
    EXPECT_EQ(one.summary.addresses, many.summary.addresses);
    EXPECT_EQ(one.summary.skipped, many.summary.skipped);
    // Each of the 60 rounds gives four addresses: plain, page, from and body. The Message-ID looks
    // like an address but is not counted. The total is 240 + 1 + 50000 = 50241.
    EXPECT_EQ(one.summary.addresses, 60 * 4 + 1 + 50000);  // Repeat@X.example once
    EXPECT_EQ(one.found.front().first, "plain0@x.example");
}

TEST(Harvest, EachLimitReachedIsASkipAndTheRestIsRead)
{
    verdalix::testing::TemporaryFolder folder("harvest");
    const std::filesystem::path root = folder.path();
    // Three wrappers against a maxDepth of 2: the senders of all three wrappers are found, and
    // only the mail inside the last one is skipped.
    write(root / "a-deep.eml", mailAround("From: innermost@x.example\n\nbody\n", 3));
    // Base64 turns four characters into three bytes, so these 4 MiB unpack to 3 MiB, over the 1
    // MiB set below. The sender in the header is still found.
    write(root / "b-large.eml",
          "From: large@x.example\nContent-Type: application/octet-stream\n"
          "Content-Transfer-Encoding: base64\n\n" +
              std::string(4 << 20, 'A') + "\n");
    write(root / "c-after.txt", "after@x.example\n");
    harvest::Limits limits;
    limits.maxDepth = 2;
    limits.maxExpanded = std::uint64_t(1) << 20;
    const Outcome o = harvestOf(root, 2, limits);
    // Only the file name of each place is kept, since the temporary folder's path differs from run
    // to run.
    Found addresses;
    for (const auto& [address, where] : o.found)
        addresses.emplace_back(address, std::filesystem::path(where).filename().string());
    EXPECT_EQ(addresses,
              (Found {{"level2@x.example", "a-deep.eml"},
                      {"level1@x.example", "a-deep.eml"},
                      {"level0@x.example", "a-deep.eml"},
                      {"large@x.example", "b-large.eml"},
                      {"after@x.example", "c-after.txt"}}));
    // Stops the test on a wrong count, because the next lines index into the list.
    ASSERT_EQ(o.summary.skipped.size(), 2u) << ::testing::PrintToString(o.summary.skipped);
    EXPECT_NE(o.summary.skipped[0].second.find("nested more than 2 levels deep"), std::string::npos);
    EXPECT_NE(o.summary.skipped[1].second.find("unpacks to more than 1 MiB"), std::string::npos);
}

// A text converted to fewer bytes than a string holds in place: the text
// is read from where the string is, not from where it was.
TEST(Harvest, ReadsShortTextsInEveryEncoding)
{
    Found found;
    harvest::Harvest h(text::CodePage::utf8(),
                       [&](std::string_view a, const std::string& where) { found.emplace_back(a, where); });
    h.threads = 1;
    const std::string le = std::string("\xFF\xFE") + std::string("x\0@\0y\0.\0c\0n\0", 12);
    const std::string be = std::string("\xFE\xFF") + std::string("\0z\0@\0y\0.\0c\0n", 12);
    h.addBytes(le, "le");
    h.addBytes(be, "be");
    h.run();
    EXPECT_EQ(found, (Found {{"x@y.cn", "le"}, {"z@y.cn", "be"}}));
}

// Outlook's compressed RTF: the example its format's documentation gives,
// the same text stored as it is, and damaged bodies.
TEST(CompressedRtf, UnpacksTheBodyOrSaysItIsDamaged)
{
    // Takes ints because a value above 0x7F in a braced list of char would be a narrowing error
    // where char is signed.
    const auto bytes = [](std::initializer_list<int> values) {
        std::string s;
        for (const int v : values)
            s += static_cast<char>(v);
        return s;
    };
    const std::string compressed =
        bytes({0x2d, 0x00, 0x00, 0x00, 0x2b, 0x00, 0x00, 0x00, 0x4c, 0x5a, 0x46, 0x75, 0xf1, 0xc5, 0xc7, 0xa7, 0x03,
               0x00, 0x0a, 0x00, 0x72, 0x63, 0x70, 0x67, 0x31, 0x32, 0x35, 0x42, 0x32, 0x0a, 0xf3, 0x20, 0x68, 0x65,
               0x6c, 0x09, 0x00, 0x20, 0x62, 0x77, 0x05, 0xb0, 0x6c, 0x64, 0x7d, 0x0a, 0x80, 0x0f, 0xa0});
    const std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n";
    EXPECT_EQ(harvest::uncompressedRtf(compressed, 1 << 20), rtf);
    // A limit below the full size cuts the text there and is not an error: the first 10 bytes come
    // back.
    EXPECT_EQ(harvest::uncompressedRtf(compressed, 10), rtf.substr(0, 10));

    std::string stored = bytes({0, 0, 0, 0, 0x2b, 0, 0, 0, 0x4d, 0x45, 0x4c, 0x41, 0, 0, 0, 0}) + rtf;
    // The first field counts the bytes after itself: 16 of header and 43 of text, less its own 4,
    // make 55. That fits in one byte, so the other three stay zero.
    stored[0] = static_cast<char>(stored.size() - 4);
    EXPECT_EQ(harvest::uncompressedRtf(stored, 1 << 20), rtf);

    // Twelve bytes end inside the 16-byte header.
    EXPECT_THROW(harvest::uncompressedRtf(compressed.substr(0, 12), 1 << 20), harvest::Skip);
    EXPECT_THROW(harvest::uncompressedRtf(compressed.substr(0, 18), 1 << 20), harvest::Skip);  // a reference cut
    std::string unknown = compressed;
    // Byte 8 begins the mark that tells a compressed body from a stored one. Changed, it matches
    // neither, and the body is refused rather than guessed at.
    unknown[8] = 'X';
    EXPECT_THROW(harvest::uncompressedRtf(unknown, 1 << 20), harvest::Skip);
}

namespace {

// A zip archive of the members given, in order, written by libarchive.
std::string zipOf(const std::vector<std::pair<std::string, std::string>>& members)
{
    // libarchive writes into this fixed buffer and does not grow it, so the finished archive has
    // to fit in 64 MiB. The unused rest is cut off at the end.
    std::string out(std::size_t(64) << 20, '\0');
    std::size_t used = 0;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_memory(a, out.data(), out.size(), &used);
    for (const auto& [name, bytes] : members) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        archive_entry_set_size(e, static_cast<la_int64_t>(bytes.size()));
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_write_header(a, e);
        archive_write_data(a, bytes.data(), bytes.size());
        archive_entry_free(e);
    }
    // Closing writes the zip's directory after the last member, so the used size is final only
    // now. Resizing before this would lose the directory.
    archive_write_close(a);
    archive_write_free(a);
    out.resize(used);
    return out;
}

// Joins make(0) to make(n - 1) in order; the number passed in lets each piece carry an address of
// its own.
std::string repeated(int n, const std::function<std::string(int)>& make)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += make(i);
    return s;
}

}  // namespace

// A file larger than may be held whole is read from the disk as it goes
// (mail, markup, archives, text in any encoding, text runs) or from a
// temporary file (an archive's large member): it gives what it gives when
// held whole, in the same order.
TEST(Harvest, FilesReadAsTheyGoFindWhatFilesHeldWholeFind)
{
    verdalix::testing::TemporaryFolder folder("harvest");
    const std::filesystem::path root = folder.path();
    const auto n = [](int i) { return std::to_string(i); };
    // The senders repeat after 700 mails while the bodies do not, so the 3000 mails give 700 +
    // 3000 addresses. The address on the "From " separator line is not among them.
    write(root / "a.mbox", repeated(3000, [&](int i) {
              return "From x@y Mon Jan  1 00:00:00 2024\nFrom: from" + n(i % 700) +
                  "@mail.example\nSubject: s\n\nbody" + n(i) + "@mail.example\n\n";
          }));
    write(root / "b.xml",
          "<?xml version=\"1.0\"?>\n<r xmlns:w=\"urn:w\">\n" + repeated(8000, [&](int i) {
              return "<w:p><w:r><w:t>Mail</w:t></w:r><w:r><w:t>p" + n(i) + "@xml.example</w:t></w:r></w:p>\n";
          }) + "</r>\n");
    write(root / "c.html",
          "<html><body>\n" + repeated(8000, [&](int i) {
              return "<span>Sales</span><div>h" + n(i) + "@html.example</div>\n";
          }) + "</body></html>\n");
    // Named as XML and opening with a bracket, but plain text inside. The first address must be
    // found too, not dropped as a tag.
    write(root / "d.xml",
          "<first@x.example>\n" + repeated(8000, [&](int i) { return "t" + n(i) + "@text.example\n"; }));
    std::string utf16 = "\xFF\xFE";
    for (const char c : repeated(8000, [&](int i) { return "line u" + n(i) + "@utf16.example\n"; }))
        utf16 += std::string {c, '\0'};
    write(root / "e.txt", utf16);
    // The filler runs from 0x80 to 0xE3, so it holds no ASCII letter, and a zero byte on each side
    // sets the address apart.
    std::string binary;
    for (int i = 0; i < 3000; ++i)
        binary += std::string(97, static_cast<char>(0x80 + i % 100)) + '\0' + "b" + n(i) + "@bin.example" + '\0';
    write(root / "f.bin", binary);
    // The large member unpacks to 142890 bytes, more than the 65536 of the second run. The small
    // one after it shows that reading goes on in the same archive.
    write(root / "g.zip",
          zipOf({{"big.txt", repeated(8000, [&](int i) { return "z" + n(i) + "@zip.example\n"; })},
                 {"after.txt", "after@zip.example\n"}}));

    const Outcome held = harvestOf(root, 2);
    harvest::Limits streaming;
    streaming.heldWhole = 64 << 10;
    const Outcome streamed = harvestOf(root, 2, streaming);
    // Checked against a fixed total, so that two runs missing the same addresses cannot pass as
    // equal. The terms follow the files in order: two for the mailbox, one each for b.xml and
    // c.html, two for d.xml, one each for e.txt and f.bin, two for the zip.
    EXPECT_EQ(held.found.size(), std::size_t(700 + 3000 + 8000 + 8000 + 1 + 8000 + 8000 + 3000 + 8000 + 1));
    EXPECT_EQ(streamed.found, held.found);
    EXPECT_EQ(streamed.summary.skipped, held.summary.skipped);
    EXPECT_TRUE(held.summary.skipped.empty()) << ::testing::PrintToString(held.summary.skipped);
}

// However many threads read, the files they hold whole together stay
// under the bound; one larger than the bound is held alone.
TEST(HeldBytes, ThreadsTogetherStayUnderTheBound)
{
    harvest::HeldBytes held(100);
    std::atomic<int> inside {0};
    std::atomic<bool> largeWasAlone {true};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Three holds of 30 fit under the bound of 100 and a fourth would make 120. Every
                // twentieth round of the first thread asks for 150, which can never fit and must
                // be let in alone.
                const std::uint64_t n = (t == 0 && i % 20 == 0) ? 150 : 30;
                // Lives until the end of the round and so is released after the counter goes down.
                // The counter therefore never includes a thread without a hold.
                const harvest::HeldBytes::Hold hold(&held, n);
                const int now = ++inside;
                if (n > 100 && now != 1)
                    largeWasAlone = false;
                std::this_thread::yield();
                --inside;
            }
        });
    for (std::thread& t : threads)
        t.join();
    // Exactly 150 shows that the large hold was granted and that nothing joined it: one small hold
    // beside it would make 180. This also covers a small hold arriving later, which the check
    // inside the loop does not flag.
    EXPECT_EQ(held.peak(), 150u);
    EXPECT_TRUE(largeWasAlone);
}

TEST(Harvest, TheOtherLimitsReachedAreSkipsAndTheRestIsRead)
{
    verdalix::testing::TemporaryFolder folder("harvest");
    const std::filesystem::path root = folder.path();
    write(root / "a-large.txt", std::string(2 << 20, 'x') + " large@x.example\n");
    std::string parts = "From: nested@x.example\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b0\"\n\n";
    // Each round opens a multipart inside the one before, with the next boundary: b0 from the
    // header, then b1 to b5. The text part sits inside six of them, well past the limit of 3.
    for (int i = 0; i < 5; ++i)
        parts += "--b" + std::to_string(i) + "\nContent-Type: multipart/mixed; boundary=\"b" + std::to_string(i + 1) +
            "\"\n\n";
    parts += "--b5\nContent-Type: text/plain\n\ninnermost@x.example\n";
    write(root / "b-parts.eml", parts);
    // The first member is over the 64 KiB that may be held, so it needs a temporary file. The
    // second is small and needs none.
    write(root / "c-member.zip",
          zipOf({{"big.txt", std::string(200 << 10, 'y') + " member@x.example\n"}, {"next.txt", "next@x.example\n"}}));
    write(root / "d-after.txt", "after@x.example\n");
    harvest::Limits limits;
    limits.largestFile = 1 << 20;
    limits.maxMailNesting = 3;
    limits.heldWhole = 64 << 10;
    const char* tmp = std::getenv("TMPDIR");
    // Copied before the variable is changed, since the pointer from getenv may not survive that.
    // Afterwards the pointer only tells whether the variable was set.
    const std::string saved = tmp ? tmp : "";
    ::setenv("TMPDIR", (root / "no-such-folder").c_str(), 1);
    const Outcome o = harvestOf(root, 2, limits);
    // Put back before any check, because a failed ASSERT leaves the function at once and later
    // tests would inherit the missing folder.
    tmp ? ::setenv("TMPDIR", saved.c_str(), 1) : ::unsetenv("TMPDIR");
    Found addresses;
    for (const auto& [address, where] : o.found)
        addresses.emplace_back(address, std::filesystem::path(where).filename().string());
    // A member's place is the archive's path, a colon and the member's name, so taking the file
    // name keeps both parts.
    EXPECT_EQ(addresses,
              (Found {{"nested@x.example", "b-parts.eml"},
                      {"next@x.example", "c-member.zip:next.txt"},
                      {"after@x.example", "d-after.txt"}}));
    ASSERT_EQ(o.summary.skipped.size(), 3u) << ::testing::PrintToString(o.summary.skipped);
    EXPECT_EQ(o.summary.skipped[0].second, "larger than 1 MiB");
    EXPECT_EQ(o.summary.skipped[1].second, "parts nested more than 3 levels deep");
    // Searching backwards from position 0 can match only at the start. The rest of the message is
    // left open and is printed on failure.
    EXPECT_EQ(o.summary.skipped[2].second.rfind("larger than may be held in memory, and no temporary file for it: ", 0),
              0u)
        << o.summary.skipped[2].second;
}
