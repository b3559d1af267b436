// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keys a harvest has handed on, for "each address once": an
// open-addressing table of hashes over one arena of the keys' bytes, so a
// million keys cost two allocations, not a million.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace verdalix::harvest {

class SeenKeys {
public:
    // True when the key is new (and now seen).
    bool insert(std::string_view key);
    std::size_t size() const { return count_; }

private:
    struct Slot {  // 16 bytes: four to a cache line
        std::uint64_t hash = 0;
        std::uint32_t offset = 0;
        std::uint32_t lengthAndOne = 0;  // 0: free
        bool used() const { return lengthAndOne != 0; }
    };
    void grow();
    bool holds(const Slot& slot, std::uint64_t hash, std::string_view key) const
    {
        return slot.hash == hash && std::string_view(arena_).substr(slot.offset, slot.lengthAndOne - 1) == key;
    }

    std::vector<Slot> slots_ = std::vector<Slot>(1024);
    std::string arena_;
    std::size_t count_ = 0;
};

}  // namespace verdalix::harvest
