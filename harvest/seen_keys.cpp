// SPDX-License-Identifier: GPL-3.0-or-later
#include "seen_keys.h"

#include <functional>

namespace verdalix::harvest {

// Keeps a set of strings by linear probing over a power-of-two slot table whose slots point into
// one append-only arena.
bool SeenKeys::insert(std::string_view key)
{
    const std::uint64_t hash = std::hash<std::string_view> {}(key);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (!slot.used()) {
            // An empty key stores 1 as its length, so its slot still counts as used.
            slot = Slot {hash, static_cast<std::uint32_t>(arena_.size()), static_cast<std::uint32_t>(key.size() + 1)};
            arena_.append(key);
            // At most half full, so a probe always meets a free slot: key 513 doubles 1024 slots
            // to 2048.
            if (++count_ * 2 > slots_.size())
                grow();
            return true;
        }
        if (holds(slot, hash, key))
            return false;
    }
}

void SeenKeys::grow()
{
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (!slot.used())
            continue;
        std::size_t i = slot.hash & mask;
        // The old keys are all distinct, so any free slot will do without comparing bytes.
        while (slots_[i].used())
            i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

}  // namespace verdalix::harvest
