// SPDX-License-Identifier: GPL-3.0-or-later
#include "process_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <utility>

namespace verdalix::store {

int processDescriptor(const std::string& path)
{
    static std::mutex mutex;
    static std::map<std::pair<dev_t, ino_t>, std::pair<pid_t, int>> descriptors;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    const std::lock_guard lock(mutex);
    auto& [owner, fd] = descriptors[{st.st_dev, st.st_ino}];
    struct stat open {};
    // An inode number freed by a deleted file may come back for a new one.
    const bool stale = fd >= 0 && (::fstat(fd, &open) != 0 || open.st_nlink == 0);
    if (owner != ::getpid() || fd < 0 || stale) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        owner = ::getpid();
    }
    return fd;
}

}  // namespace verdalix::store
