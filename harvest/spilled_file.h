// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Bytes too many to hold in memory (an archive's member, an attachment),
// written to a temporary file of their own that no one else can open and
// that is gone when closed; Skip when there is no room for them.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "harvest_errors.h"
#include "part_reader.h"

namespace verdalix::harvest {

class SpilledFile {
public:
    explicit SpilledFile(const std::string& data)
    {
        const char* dir = std::getenv("TMPDIR");
        fd_ = ::open(dir && *dir ? dir : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ < 0)
            throw Skip(std::string("no temporary file for it: ") + std::strerror(errno));
        add(data.data(), data.size());
    }
    ~SpilledFile() { ::close(fd_); }
    SpilledFile(const SpilledFile&) = delete;
    SpilledFile& operator=(const SpilledFile&) = delete;

    void add(const char* bytes, std::size_t n)
    {
        while (n > 0) {
            const ssize_t done = ::write(fd_, bytes, n);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0)
                throw Skip(std::string("no room for it in a temporary file: ") + std::strerror(errno));
            bytes += done;
            n -= static_cast<std::size_t>(done);
            size_ += static_cast<std::uint64_t>(done);
        }
    }
    int fd() const { return fd_; }
    std::uint64_t size() const { return size_; }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// The bytes of a part as they come: in memory up to the limit, then in a
// temporary file; read as a part of either.
class PartBytes {
public:
    explicit PartBytes(std::uint64_t heldWhole) : heldWhole_(heldWhole) {}

    // Room for about `expected` bytes at once, as far as they may be held:
    // a part of many megabytes is then not copied over as it grows.
    void expect(std::uint64_t expected)
    {
        if (!spilled_)
            held_.reserve(static_cast<std::size_t>(std::min(expected, heldWhole_)));
    }

    // Skip when they must go to a file and there is no room for them.
    void add(const char* bytes, std::size_t n)
    {
        if (!spilled_ && held_.size() + n > heldWhole_) {
            spilled_.emplace(held_);
            std::string().swap(held_);
        }
        if (spilled_)
            spilled_->add(bytes, n);
        else
            held_.append(bytes, n);
    }
    void readBy(PartReader& reader, const std::string& where, int depth) const
    {
        if (spilled_)
            reader.readPartFile(spilled_->fd(), spilled_->size(), where, depth);
        else
            reader.readPart(held_, where, depth);
    }

private:
    std::uint64_t heldWhole_;
    std::string held_;
    std::optional<SpilledFile> spilled_;
};

}  // namespace verdalix::harvest
