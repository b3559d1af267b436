// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keys of a view with their places, one every kStep records or so, found
// as reads far into the view and places of keys need them: a read at any
// place then skips fewer than about kStep records from the key below it,
// and the place of a key is counted from the key below it, where counting
// from either end of ten million records walks millions. The keys hold for
// one version of the view and of the file; the table's own additions and
// removals move the places after them.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace verdalix::store {

class PlaceLadder {
public:
    static constexpr long long kStep = 4096;
    struct Rung {
        long long place;
        std::string key;
    };

    // Whether the keys were found in this version of the view and the file;
    // when not, they are forgotten and begin again for it.
    void keepFor(unsigned long long viewVersion, long long fileVersion);
    bool holdsFor(unsigned long long viewVersion, long long fileVersion) const
    {
        return viewVersion == viewVersion_ && fileVersion == fileVersion_;
    }
    bool empty() const { return rungs_.empty(); }
    const Rung& top() const { return rungs_.back(); }
    // The place of the last key known, -1 with none.
    long long reach() const { return rungs_.empty() ? -1 : rungs_.back().place; }
    // The last rung at or before place; null when none is. A rung's key is
    // that of the first record at or after its place.
    const Rung* atOrBefore(long long place) const;
    // The last rung whose key is at or before key, the keys compared byte
    // by byte (the order of a table whose key has the binary collation).
    const Rung* atOrBeforeKey(std::string_view key) const;
    // A key after every one known, at its place.
    void add(long long place, std::string key) { rungs_.push_back({place, std::move(key)}); }
    // The view gained (by > 0) or lost (by < 0) the record with key: the
    // places after it move. The keys then hold for viewVersion.
    void follow(std::string_view key, int by, unsigned long long viewVersion);

private:
    // The index of the first rung whose key is after key.
    std::size_t firstAfter(std::string_view key) const;

    std::vector<Rung> rungs_;
    unsigned long long viewVersion_ = 0;
    long long fileVersion_ = 0;
};

}  // namespace verdalix::store
