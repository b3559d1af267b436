// SPDX-License-Identifier: GPL-3.0-or-later
#include "huge_pages.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace verdalix::app {

namespace {

constexpr const char* kTunable = "glibc.malloc.hugetlb=1";
// kStartedAgain's value: "-" when GLIBC_TUNABLES was unset, else "=" and
// its value.
constexpr char kWasUnset = '-';
constexpr char kWasSet = '=';

}  // namespace

StartEnvironment startEnvironment(const char* tunables, const char* startedAgain)
{
    StartEnvironment plan;
    if (startedAgain) {
        // The second start: glibc has read its tunables; give back the
        // user's environment. A value that is not ours is left alone.
        if (startedAgain[0] == kWasUnset)
            plan.changes.emplace_back("GLIBC_TUNABLES", std::nullopt);
        else if (startedAgain[0] == kWasSet)
            plan.changes.emplace_back("GLIBC_TUNABLES", std::string(startedAgain + 1));
        plan.changes.emplace_back(kStartedAgain, std::nullopt);
        return plan;
    }
    if (tunables && std::strstr(tunables, "glibc.malloc.hugetlb"))
        return plan;  // set by the user: keep it as it is
    std::string value = kTunable;
    if (tunables && *tunables)
        value = std::string(tunables) + ":" + value;
    plan.changes.emplace_back("GLIBC_TUNABLES", value);
    plan.changes.emplace_back(kStartedAgain, tunables ? kWasSet + std::string(tunables) : std::string(1, kWasUnset));
    plan.startAgain = true;
    return plan;
}

void restartWithHugePagesForMalloc(char** argv)
{
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    const StartEnvironment plan = startEnvironment(tunables, std::getenv(kStartedAgain));
    const std::string before = tunables ? tunables : "";
    const bool hadTunables = tunables != nullptr;
    for (const auto& [name, value] : plan.changes) {
        const int rc = value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        if (rc != 0 && plan.startAgain)
            return;
    }
    if (!plan.startAgain)
        return;
    ::execv("/proc/self/exe", argv);
    // Not possible here (no /proc, say): run on without, as started.
    if (hadTunables)
        ::setenv("GLIBC_TUNABLES", before.c_str(), 1);
    else
        ::unsetenv("GLIBC_TUNABLES");
    ::unsetenv(kStartedAgain);
}

}  // namespace verdalix::app
