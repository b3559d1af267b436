// SPDX-License-Identifier: GPL-3.0-or-later
// The panes' growable array against std::vector under random operations,
// across the size where it leaves malloc for a mapping of its own (2 MiB)
// and while it grows by remapping; copies, moves and swaps of both kinds.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "text/big_array.h"

using verdalix::text::BigArray;

namespace {

template <class T> void expectSame(const BigArray<T>& a, const std::vector<T>& v)
{
    ASSERT_EQ(a.size(), v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        ASSERT_EQ(a[i], v[i]) << "at " << i << " of " << v.size();
}

}  // namespace

TEST(BigArray, KeepsItsValuesAcrossTheMappingThresholdAndEveryOperation)
{
    std::mt19937_64 rng(20261215);
    BigArray<std::uint32_t> a;
    std::vector<std::uint32_t> v;
    std::vector<std::uint32_t> piece;
    // Grows past 8 MiB (2M values) in steps of every size, with inserts and
    // erases in the middle, then shrinks and grows again.
    while (v.size() < (std::size_t(2) << 20)) {
        const auto op = rng() % 10;
        if (op < 5) {
            const std::uint32_t x = static_cast<std::uint32_t>(rng());
            a.push_back(x);
            v.push_back(x);
        } else if (op < 8) {
            piece.resize(rng() % 40000);
            for (auto& x : piece)
                x = static_cast<std::uint32_t>(rng());
            a.append(piece.data(), piece.size());
            v.insert(v.end(), piece.begin(), piece.end());
        } else if (op == 8) {
            piece.resize(rng() % 50);
            for (auto& x : piece)
                x = static_cast<std::uint32_t>(rng());
            const std::size_t at = v.empty() ? 0 : rng() % v.size();
            a.insert(at, piece.data(), piece.size());
            v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), piece.begin(), piece.end());
        } else if (!v.empty()) {
            const std::size_t at = rng() % v.size();
            a.erase(at);
            v.erase(v.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
    expectSame(a, v);

    BigArray<std::uint32_t> copy(a);  // mapped to mapped
    expectSame(copy, v);
    copy[0] ^= 1;
    EXPECT_EQ(a[0], v[0]) << "a copy shares its values";

    a.resize(1000);  // shrinks the size, keeps the mapping
    v.resize(1000);
    expectSame(a, v);
    a.resize(3 << 20);  // grows again, by remapping
    std::fill(a.data() + 1000, a.data() + a.size(), 7u);
    v.resize(3 << 20, 7u);
    expectSame(a, v);

    BigArray<std::uint32_t> small;
    small.push_back(5);
    small.swap(a);  // a malloc block and a mapping change hands
    expectSame(small, v);
    expectSame(a, std::vector<std::uint32_t> {5});
    BigArray<std::uint32_t> moved(std::move(small));
    expectSame(moved, v);
    EXPECT_TRUE(small.empty());
    a = moved;  // assignment from a mapping over a malloc block
    expectSame(a, v);
    a.assign(piece.data(), piece.size());
    expectSame(a, piece);
}
