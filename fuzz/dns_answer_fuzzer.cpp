// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a DNS server's answer, read as the check reads one: its
// TTLs, the addresses added of an MX answer's targets, and c-ares's own
// reading of MX, A and AAAA records. Never a crash or a read out of bounds;
// a glue host's name is a name.
#include <ares.h>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dns/dns_message.h"

using namespace verdalix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view message(reinterpret_cast<const char*>(data), size);
    (void)dns::smallestTtl(message);
    const dns::Glue glue = dns::publicGlue(message);
    for (const std::string& host : glue.publicHosts)
        if (host.size() > 255 + 63)
            std::abort();
    ares_mx_reply* mx = nullptr;
    if (ares_parse_mx_reply(data, static_cast<int>(size), &mx) == ARES_SUCCESS)
        ares_free_data(mx);
    ares_addrttl a[8];
    int n = 8;
    (void)ares_parse_a_reply(data, static_cast<int>(size), nullptr, a, &n);
    ares_addr6ttl a6[8];
    n = 8;
    (void)ares_parse_aaaa_reply(data, static_cast<int>(size), nullptr, a6, &n);
    return 0;
}
