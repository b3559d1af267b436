// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How long work tells how far it is.
#include <cstddef>
#include <functional>

namespace verdalix::text {

// Told now and then how far a long piece of work is: done of total (total
// 0 when it is not known beforehand).
using Progress = std::function<void(std::size_t done, std::size_t total)>;

}  // namespace verdalix::text
