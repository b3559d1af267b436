// SPDX-License-Identifier: GPL-3.0-or-later
// The harvest itself, beside the script through the real binary: the same
// findings in the same order on one thread as on many, and each limit
// reached is a skip with its reason while the rest is read.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "../support/temporary_folder.h"
#include "harvest/compressed_rtf.h"
#include "harvest/harvest.h"
#include "harvest/harvest_errors.h"

using namespace verdalix;
using Found = std::vector<std::pair<std::string, std::string>>;  // address, where

namespace {

void write(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

struct Outcome {
    Found found;
    harvest::HarvestSummary summary;
};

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
    for (int i = 0; big.size() < (std::size_t(17) << 20); ++i)
        big += "filler words " + std::to_string(i) + " user" + std::to_string(i % 50000) + "@big.example\r\n";
    write(root / "zz-big.txt", big);

    const Outcome one = harvestOf(root, 1);
    const Outcome many = harvestOf(root, 4);
    EXPECT_EQ(one.found, many.found);
    EXPECT_EQ(one.summary.files, many.summary.files);
    EXPECT_EQ(one.summary.addresses, many.summary.addresses);
    EXPECT_EQ(one.summary.skipped, many.summary.skipped);
    EXPECT_EQ(one.summary.addresses, 60 * 4 + 1 + 50000);  // Repeat@X.example once
    EXPECT_EQ(one.found.front().first, "plain0@x.example");
}

TEST(Harvest, EachLimitReachedIsASkipAndTheRestIsRead)
{
    verdalix::testing::TemporaryFolder folder("harvest");
    const std::filesystem::path root = folder.path();
    write(root / "a-deep.eml", mailAround("From: innermost@x.example\n\nbody\n", 3));
    write(root / "b-large.eml",
          "From: large@x.example\nContent-Type: application/octet-stream\n"
          "Content-Transfer-Encoding: base64\n\n" +
              std::string(4 << 20, 'A') + "\n");
    write(root / "c-after.txt", "after@x.example\n");
    harvest::Limits limits;
    limits.maxDepth = 2;
    limits.maxExpanded = std::uint64_t(1) << 20;
    const Outcome o = harvestOf(root, 2, limits);
    Found addresses;
    for (const auto& [address, where] : o.found)
        addresses.emplace_back(address, std::filesystem::path(where).filename().string());
    EXPECT_EQ(addresses,
              (Found {{"level2@x.example", "a-deep.eml"},
                      {"level1@x.example", "a-deep.eml"},
                      {"level0@x.example", "a-deep.eml"},
                      {"large@x.example", "b-large.eml"},
                      {"after@x.example", "c-after.txt"}}));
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
    EXPECT_EQ(harvest::uncompressedRtf(compressed, 10), rtf.substr(0, 10));

    std::string stored = bytes({0, 0, 0, 0, 0x2b, 0, 0, 0, 0x4d, 0x45, 0x4c, 0x41, 0, 0, 0, 0}) + rtf;
    stored[0] = static_cast<char>(stored.size() - 4);
    EXPECT_EQ(harvest::uncompressedRtf(stored, 1 << 20), rtf);

    EXPECT_THROW(harvest::uncompressedRtf(compressed.substr(0, 12), 1 << 20), harvest::Skip);
    EXPECT_THROW(harvest::uncompressedRtf(compressed.substr(0, 18), 1 << 20), harvest::Skip);  // a reference cut
    std::string unknown = compressed;
    unknown[8] = 'X';
    EXPECT_THROW(harvest::uncompressedRtf(unknown, 1 << 20), harvest::Skip);
}
