// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A pane of a 200 MB file lives in memory the editor component takes from
// malloc. Where the kernel gives huge pages only on request (transparent
// huge pages in "madvise" mode, Debian's default), glibc requests them when
// its tunable glibc.malloc.hugetlb is 1; that cuts the page faults of
// filling such a pane by about 500 times (the import of 200 MB goes from
// about 2.5 s to 1.6 s). glibc reads its tunables once, at start, so the
// program sets the tunable and starts itself again, once, before anything
// else runs; started again, it puts the environment back as the user had it,
// so the programs it starts in turn get what the user gave.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace verdalix::app {

// The variable that marks the second start and carries what GLIBC_TUNABLES
// was before the first.
inline constexpr const char* kStartedAgain = "VERDALIX_STARTED_AGAIN";

// What to do with the environment at start: the variables to set (a value)
// or remove (none), and whether to start again with them.
struct StartEnvironment {
    std::vector<std::pair<std::string, std::optional<std::string>>> changes;
    bool startAgain = false;
};

// The choice alone, from the values of GLIBC_TUNABLES and of kStartedAgain
// (null when unset).
StartEnvironment startEnvironment(const char* tunables, const char* startedAgain);

// Returns only when the program runs with the tunable set already, or when
// starting again was not possible; otherwise the process image is replaced.
void restartWithHugePagesForMalloc(char** argv);

}  // namespace verdalix::app
