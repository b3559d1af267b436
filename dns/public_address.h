// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether mail sent to an IP address could reach anyone on the Internet:
// not loopback, private, link-local, shared (CGNAT), multicast,
// documentation, benchmarking or otherwise reserved (IANA's special-purpose
// registries for IPv4 and IPv6). Addresses in network byte order.
#include <array>
#include <cstdint>

namespace verdalix::dns {

bool isPublicAddress(const std::array<std::uint8_t, 4>& v4);
bool isPublicAddress(const std::array<std::uint8_t, 16>& v6);

}  // namespace verdalix::dns
