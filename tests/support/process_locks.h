// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The POSIX record locks a process holds on a file, as /proc/locks lists
// them.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace verdalix::testing {

inline int locksHeld(const std::string& path, pid_t pid = ::getpid())
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    std::ifstream in("/proc/locks");
    std::string line;
    int held = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, kind, mode, access, owner, device;
        fields >> id >> kind;
        if (kind == "->")  // a waiter, listed under the lock it waits for
            fields >> kind;
        fields >> mode >> access >> owner >> device;
        const auto inode = device.substr(device.rfind(':') + 1);
        if (owner == std::to_string(pid) && inode == std::to_string(st.st_ino))
            ++held;
    }
    return held;
}

}  // namespace verdalix::testing
