// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// n distinct addresses in no order, one per line ended by CR LF, as a
// harvest gives them.
#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace verdalix::testing {

inline std::string randomAddresses(int n, unsigned seed, const std::string& domain = "x.example")
{
    std::vector<int> numbers(static_cast<std::size_t>(n));
    std::iota(numbers.begin(), numbers.end(), 0);
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(seed));
    std::string text;
    for (int k : numbers)
        text.append("user").append(std::to_string(k)).append("@").append(domain).append("\r\n");
    return text;
}

}  // namespace verdalix::testing
