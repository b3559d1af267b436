// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file each harvested address came from, kept as a harvest hands the
// addresses on (grouped by file, each file named once), for the store
// pass that records them. The first file an address came from counts.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace verdalix::store {

class SourceOf {
public:
    SourceOf() = default;
    SourceOf(std::initializer_list<std::pair<std::string, std::string>> pairs)
    {
        for (const auto& [address, file] : pairs)
            add(address, file);
    }

    void add(std::string_view address, std::string_view file);
    bool empty() const { return addresses_.empty(); }
    // The file of the address, or nothing.
    const std::string* fileOf(std::string_view address) const;

private:
    std::vector<std::string> files_;
    std::vector<std::pair<std::string, std::uint32_t>> addresses_;
    // Built when first asked, after the adds.
    mutable std::unordered_map<std::string_view, std::uint32_t> index_;
};

}  // namespace verdalix::store
