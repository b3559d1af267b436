// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the check reads of a DNS answer beyond what c-ares parses. The
// message is outside input: read within its bounds, names no longer than
// 255 bytes through at most 64 pointers, and nothing when it is broken.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace verdalix::dns {

// How long the answer may be kept: the smallest time to live of the
// records of its answer and authority sections, where a zone's SOA record
// (what a "does not exist" or "no such record" answer carries) counts no
// longer than its minimum field (RFC 2308).
std::optional<std::uint32_t> smallestTtl(std::string_view message);

// The hosts (lower-case, without the final dot) that the answer's
// additional section gives a public IPv4 or IPv6 address, as servers add
// the addresses of an MX answer's targets: those need no query of their
// own. With the smallest time to live of those records.
struct Glue {
    std::vector<std::string> publicHosts;
    std::optional<std::uint32_t> ttl;
};
Glue publicGlue(std::string_view message);

}  // namespace verdalix::dns
