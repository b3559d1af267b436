// SPDX-License-Identifier: GPL-3.0-or-later
#include "place_ladder.h"

#include <algorithm>

namespace verdalix::store {

// Keeps known keys of a view with their places and finds the nearest one below a place or a key by
// binary search. Both searches need rungs_ to rise in place and key together, so add() must be
// given keys in order. A version mismatch in keepFor() empties the ladder, while follow() keeps it
// through a single record change by shifting the later places.
void PlaceLadder::keepFor(unsigned long long viewVersion, long long fileVersion)
{
    if (holdsFor(viewVersion, fileVersion))
        return;
    rungs_.clear();
    viewVersion_ = viewVersion;
    fileVersion_ = fileVersion;
}

const PlaceLadder::Rung* PlaceLadder::atOrBefore(long long place) const
{
    const auto after =
        std::upper_bound(rungs_.begin(), rungs_.end(), place, [](long long p, const Rung& r) { return p < r.place; });
    // With rungs at 0, 4096 and 8192, place 5000 finds 8192 as the first one past it and returns
    // the rung at 4096.
    return after == rungs_.begin() ? nullptr : &*(after - 1);
}

std::size_t PlaceLadder::firstAfter(std::string_view key) const
{
    const auto after = std::upper_bound(rungs_.begin(), rungs_.end(), key,
                                        [](std::string_view k, const Rung& r) { return k < r.key; });
    return static_cast<std::size_t>(after - rungs_.begin());
}

const PlaceLadder::Rung* PlaceLadder::atOrBeforeKey(std::string_view key) const
{
    const std::size_t after = firstAfter(key);
    return after == 0 ? nullptr : &rungs_[after - 1];
}

void PlaceLadder::follow(std::string_view key, int by, unsigned long long viewVersion)
{
    // A rung on a removed key stays: the first record at or after that key
    // now stands at its place.
    for (std::size_t r = firstAfter(key); r < rungs_.size(); ++r)
        rungs_[r].place += by;
    viewVersion_ = viewVersion;
}

}  // namespace verdalix::store
