// SPDX-License-Identifier: GPL-3.0-or-later
#include "running_passes.h"

#include <fcntl.h>

#include <string>

#include "db_errors.h"
#include "process_descriptor.h"

namespace verdalix::store {

namespace {

// The engine locks bytes from 2^30 on, a few hundred of them; pass n locks
// byte kFirstPassByte + n.
constexpr off_t kFirstPassByte = off_t {1} << 40;

struct flock byteOf(long long pass, short type)
{
    // Zeroed, so l_pid is 0, as the F_OFD_ commands require.
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    // Pass 7 locks only the byte at 2^40 + 7, so passes do not block each other; a lock may lie
    // past the end of the file.
    l.l_start = kFirstPassByte + static_cast<off_t>(pass);
    l.l_len = 1;
    return l;
}

}  // namespace

RunningPasses::RunningPasses(const std::string& path) : fd_(processDescriptor(path)) {}

void RunningPasses::hold(long long pass)
{
    if (fd_ < 0)
        return;
    // A shared lock, since the descriptor is read-only and a write lock needs one open for
    // writing.
    struct flock l = byteOf(pass, F_RDLCK);
    if (::fcntl(fd_, F_OFD_SETLK, &l) != 0)
        throw EDatabaseError("Cannot mark store pass " + std::to_string(pass) + " as running");
}

void RunningPasses::release(long long pass) noexcept
{
    if (fd_ < 0)
        return;
    struct flock l = byteOf(pass, F_UNLCK);
    ::fcntl(fd_, F_OFD_SETLK, &l);
}

bool RunningPasses::isRunning(long long pass) const
{
    if (fd_ < 0)
        return false;
    // Takes no lock: it asks whether a write lock would fit, which even a shared lock of another
    // description prevents. l_type comes back as F_UNLCK when nothing is in the way.
    struct flock l = byteOf(pass, F_WRLCK);
    return ::fcntl(fd_, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
}

}  // namespace verdalix::store
