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
#include "harvest/harvest.h"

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
