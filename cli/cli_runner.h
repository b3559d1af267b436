// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// verdalix-cli: the window's buttons as steps on two in-memory panes.
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "text/big_array.h"

namespace verdalix::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitAborted = 2;
inline constexpr int kExitUsage = 64;

inline constexpr const char* kVersion = VERDALIX_VERSION;

// Runs the steps in order. An error ends its step only; its message goes to
// err. Returns 1 when any step failed, 2 when the worst was a silent abort,
// 64 for a step word or argument that is missing or unknown (before any
// step runs), else 0.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Where a run meets the world: its output streams, what "import -" reads,
// who answers a question, and the mail list named by the environment
// (VERDALIX_DB; null for none).
struct RunContext {
    std::ostream& out;
    std::ostream& err;
    std::function<text::BigArray<char>()> readInput;
    std::function<bool(const std::string& question)> confirm;
    const char* dbFromEnvironment = nullptr;
};
int run(const std::vector<std::string>& args, const RunContext& context);

std::string usage();
// Every step word, for completion.
std::vector<std::string> stepNames();

}  // namespace verdalix::cli
