// SPDX-License-Identifier: GPL-3.0-or-later
// The environment the program starts again with for huge pages, and the one
// it gives back once started again, so the programs it starts get the
// user's.
#include <gtest/gtest.h>

#include "app/huge_pages.h"

using verdalix::app::kStartedAgain;
using verdalix::app::startEnvironment;
using Changes = std::vector<std::pair<std::string, std::optional<std::string>>>;

TEST(StartEnvironment, StartsAgainOnceAndThenGivesTheUsersEnvironmentBack)
{
    struct Case {
        const char* tunables;
        const char* startedAgain;
        bool startAgain;
        Changes changes;
    };
    const Case cases[] = {
        // First start, nothing set: set the tunable, remember it was unset.
        {nullptr, nullptr, true, {{"GLIBC_TUNABLES", "glibc.malloc.hugetlb=1"}, {kStartedAgain, "-"}}},
        // The user's own tunables are kept beside ours, and remembered.
        {"glibc.malloc.arena_max=2",
         nullptr,
         true,
         {{"GLIBC_TUNABLES", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
          {kStartedAgain, "=glibc.malloc.arena_max=2"}}},
        {"", nullptr, true, {{"GLIBC_TUNABLES", "glibc.malloc.hugetlb=1"}, {kStartedAgain, "="}}},
        // The user chose huge pages already: nothing to do.
        {"glibc.malloc.hugetlb=0", nullptr, false, {}},
        // Started again: what the user had comes back, our mark goes.
        {"glibc.malloc.hugetlb=1", "-", false, {{"GLIBC_TUNABLES", std::nullopt}, {kStartedAgain, std::nullopt}}},
        {"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1",
         "=glibc.malloc.arena_max=2",
         false,
         {{"GLIBC_TUNABLES", "glibc.malloc.arena_max=2"}, {kStartedAgain, std::nullopt}}},
        // The tunable did not survive the start: no second start, no loop.
        {nullptr, "-", false, {{"GLIBC_TUNABLES", std::nullopt}, {kStartedAgain, std::nullopt}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tunables ? c.tunables : "(unset)") + " / " +
                     (c.startedAgain ? c.startedAgain : "(unset)"));
        const auto plan = startEnvironment(c.tunables, c.startedAgain);
        EXPECT_EQ(plan.startAgain, c.startAgain);
        EXPECT_EQ(plan.changes, c.changes);
    }
}
