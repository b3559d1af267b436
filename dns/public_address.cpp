// SPDX-License-Identifier: GPL-3.0-or-later
#include "public_address.h"

#include <algorithm>

namespace verdalix::dns {

namespace {

template <std::size_t N> struct Block {
    std::array<std::uint8_t, N> prefix;
    int bits;
};

template <std::size_t N> bool within(const std::array<std::uint8_t, N>& a, const Block<N>& b)
{
    for (int i = 0; i < b.bits; ++i) {
        const int byte = i / 8, bit = 7 - i % 8;
        if (((a[byte] >> bit) & 1) != ((b.prefix[byte] >> bit) & 1))
            return false;
    }
    return true;
}

const Block<4> kReserved4[] = {
    {{0, 0, 0, 0}, 8},  // this network
    {{10, 0, 0, 0}, 8},  // private
    {{100, 64, 0, 0}, 10},  // shared address space
    {{127, 0, 0, 0}, 8},  // loopback
    {{169, 254, 0, 0}, 16},  // link-local
    {{172, 16, 0, 0}, 12},  // private
    {{192, 0, 0, 0}, 24},  // IETF protocol assignments
    {{192, 0, 2, 0}, 24},  // documentation
    {{192, 88, 99, 0}, 24},  // 6to4 relay anycast, retired
    {{192, 168, 0, 0}, 16},  // private
    {{198, 18, 0, 0}, 15},  // benchmarking
    {{198, 51, 100, 0}, 24},  // documentation
    {{203, 0, 113, 0}, 24},  // documentation
    {{224, 0, 0, 0}, 4},  // multicast
    {{240, 0, 0, 0}, 4},  // reserved, and the limited broadcast
};

const Block<16> kReserved6[] = {
    {{}, 127},  // :: and ::1
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff}, 96},  // IPv4-mapped: judged as IPv4
    {{0, 0x64, 0xff, 0x9b, 0, 1}, 48},  // local-use translation
    {{0x01, 0x00}, 64},  // discard-only
    {{0x20, 0x01, 0x00, 0x00}, 23},  // IETF protocol assignments
    {{0x20, 0x01, 0x0d, 0xb8}, 32},  // documentation
    {{0x20, 0x02}, 16},  // 6to4
    {{0x3f, 0xff, 0xf0, 0x00}, 20},  // documentation
    {{0xfc, 0x00}, 7},  // unique local
    {{0xfe, 0x80}, 10},  // link-local
    {{0xfe, 0xc0}, 10},  // site-local, retired
    {{0xff, 0x00}, 8},  // multicast
};

}  // namespace

bool isPublicAddress(const std::array<std::uint8_t, 4>& v4)
{
    return std::none_of(std::begin(kReserved4), std::end(kReserved4), [&](const Block<4>& b) { return within(v4, b); });
}

bool isPublicAddress(const std::array<std::uint8_t, 16>& v6)
{
    // An IPv4 address written as IPv6 is as public as itself.
    if (within(v6, kReserved6[1]))
        return isPublicAddress(std::array<std::uint8_t, 4> {v6[12], v6[13], v6[14], v6[15]});
    // Only the global unicast block is routed on the Internet.
    if ((v6[0] & 0xE0) != 0x20)
        return false;
    return std::none_of(std::begin(kReserved6), std::end(kReserved6),
                        [&](const Block<16>& b) { return within(v6, b); });
}

}  // namespace verdalix::dns
