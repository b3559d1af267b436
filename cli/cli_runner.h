#pragma once
// verdalix-cli: the window's buttons as steps on two in-memory panes.
#include <iosfwd>
#include <string>
#include <vector>

namespace verdalix::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitAborted = 2;
inline constexpr int kExitUsage = 64;

// Runs the steps in order. An error ends its step only; its message goes to
// err. Returns 1 when any step failed, 2 when the worst was a silent abort,
// 64 for a step word or argument that is missing or unknown (before any
// step runs), else 0.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

std::string usage();

}  // namespace verdalix::cli
