// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keys of a view at every kStep-th place, found as reads far into the
// view need them: a read at any place then skips fewer than kStep records
// from the key below it, where counting from either end of ten million
// records skips millions. The keys hold for one version of the view and
// of the file; the table drops them when either changes.
#include <string>
#include <vector>

namespace verdalix::store {

class PlaceLadder {
public:
    static constexpr long long kStep = 4096;

    // Whether the keys were found in this version of the view and the file;
    // when not, they are forgotten and begin again for it.
    void keepFor(unsigned long long viewVersion, long long fileVersion);
    // The place of the last key known, -1 with none.
    long long reach() const { return static_cast<long long>(rungs_.size()) * kStep - kStep; }
    // The key at place (a multiple of kStep, at most reach()).
    const std::string& keyAt(long long place) const { return rungs_.at(static_cast<std::size_t>(place / kStep)); }
    // The key at the place reach() + kStep.
    void add(std::string key) { rungs_.push_back(std::move(key)); }

private:
    std::vector<std::string> rungs_;
    unsigned long long viewVersion_ = 0;
    long long fileVersion_ = 0;
};

}  // namespace verdalix::store
