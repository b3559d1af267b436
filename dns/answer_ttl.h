// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How long a DNS answer may be kept: the smallest time to live of the
// records of its answer and authority sections, where a zone's SOA record
// (what a "does not exist" or "no such record" answer carries) counts no
// longer than its minimum field (RFC 2308). The message is outside input:
// read within its bounds, and nothing when it is broken.
#include <cstdint>
#include <optional>
#include <string_view>

namespace verdalix::dns {

std::optional<std::uint32_t> smallestTtl(std::string_view message);

}  // namespace verdalix::dns
