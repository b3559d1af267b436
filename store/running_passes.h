// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which store passes are running right now, in any process. A running pass
// holds a shared lock on one byte of the mail list file of its own (far
// past the bytes the engine locks), taken before the pass's row is
// committed and let go once the pass has ended. The lock belongs to the
// open file description, so it goes with the process however the process
// ends: a pass that was killed is not running.
#include <string>

namespace verdalix::store {

class RunningPasses {
public:
    // For the mail list file at path; a file that cannot be opened for
    // reading makes every call a no-op (and no pass is ever seen running).
    explicit RunningPasses(const std::string& path);

    void hold(long long pass);
    void release(long long pass) noexcept;
    // True when another process (or another descriptor) holds the pass's
    // lock. This process's own passes run on its one thread, between the
    // table's calls, and are never seen running.
    bool isRunning(long long pass) const;

private:
    int fd_ = -1;
};

}  // namespace verdalix::store
