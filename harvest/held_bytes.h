// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bytes of files held whole in memory by all a harvest's threads at
// once, kept under a bound: a thread that would go past it waits until
// others let go. One that needs more than the bound alone waits until it
// is alone, so a harvest's memory does not grow with its threads. A thread
// that holds bytes already (a part of a file it holds) never waits: it
// would wait for itself.
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace verdalix::harvest {

class HeldBytes {
public:
    explicit HeldBytes(std::uint64_t bound) : bound_(bound) {}

    // Holds `n` bytes while it lives.
    class Hold {
    public:
        Hold(HeldBytes* pool, std::uint64_t n) : pool_(pool), n_(n)
        {
            if (pool_)
                pool_->take(n_);
        }
        ~Hold()
        {
            if (pool_)
                pool_->give(n_);
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        HeldBytes* pool_;
        std::uint64_t n_;
    };

    std::uint64_t peak() const
    {
        std::lock_guard lock(mutex_);
        return peak_;
    }

private:
    static int& holdsHere()
    {
        thread_local int holds = 0;
        return holds;
    }
    void take(std::uint64_t n)
    {
        std::unique_lock lock(mutex_);
        if (holdsHere()++ == 0)
            room_.wait(lock, [&] { return held_ == 0 || held_ + n <= bound_; });
        held_ += n;
        peak_ = std::max(peak_, held_);
    }
    void give(std::uint64_t n)
    {
        {
            std::lock_guard lock(mutex_);
            held_ -= n;
            --holdsHere();
        }
        room_.notify_all();
    }

    const std::uint64_t bound_;
    mutable std::mutex mutex_;
    std::condition_variable room_;
    std::uint64_t held_ = 0;
    std::uint64_t peak_ = 0;
};

}  // namespace verdalix::harvest
