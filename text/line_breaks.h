// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a text's only line breaks are CR LF pairs, and how many, in one
// pass of sixteen bytes at a time: what decides whether an imported text
// can be kept as it is.
#include <cstddef>
#include <optional>
#include <string_view>

namespace verdalix::text {

// The number of CR LF pairs in t when every CR and every LF of t stands in
// one; nothing otherwise.
std::optional<std::size_t> crLfPairsOnly(std::string_view t);

}  // namespace verdalix::text
