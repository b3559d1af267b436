// SPDX-License-Identifier: GPL-3.0-or-later
// The rules under the DNS check that need no server: which addresses mail
// may go to, how long an answer may be kept, and the verdicts' names.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <string>
#include <vector>

#include "dns/dns_message.h"
#include "dns/mail_verdict.h"
#include "dns/public_address.h"

using namespace verdalix;

namespace {

bool isPublic(const char* text)
{
    std::array<std::uint8_t, 16> v6 {};
    std::array<std::uint8_t, 4> v4 {};
    if (inet_pton(AF_INET, text, v4.data()) == 1)
        return dns::isPublicAddress(v4);
    EXPECT_EQ(inet_pton(AF_INET6, text, v6.data()), 1) << text;
    return dns::isPublicAddress(v6);
}

// A DNS message: the header's counts, a question for "a.b" and the records.
std::string message(int answers, int authorities, const std::string& records)
{
    // Each count fills only the low byte of its 16-bit field, so a caller can announce up to 255
    // records. Nothing ties the counts to the records passed in, which lets a test announce more
    // than it supplies.
    std::string m = {0x12, 0x34, char(0x81), char(0x80), 0, 1, 0, char(answers), 0, char(authorities), 0, 0};
    // The name is split into four literals because a hex escape takes every hex digit that
    // follows: "\x01a" would be one escape, not a length byte and a letter. The lengths 5 and 4
    // are given because the bytes include zeros.
    m += std::string("\x01"
                     "a"
                     "\x01"
                     "b"
                     "\x00",
                     5) +
        std::string("\x00\x0f\x00\x01", 4);
    return m + records;
}

std::string record(std::uint16_t type, std::uint32_t ttl, const std::string& data)
{
    // The name is a compression pointer to offset 12, just past the fixed 12-byte header, where
    // the question's name starts. A record is thus valid only inside a message built by message().
    std::string r = {char(0xC0), 12, char(type >> 8), char(type & 0xFF), 0, 1};
    // Network byte order, highest byte first: 7200 is 0x1C20 and goes out as 00 00 1C 20.
    for (int shift = 24; shift >= 0; shift -= 8)
        r += char((ttl >> shift) & 0xFF);
    r += char(data.size() >> 8);
    r += char(data.size() & 0xFF);
    return r + data;
}

}  // namespace

TEST(PublicAddress, OnlyAddressesTheInternetRoutes)
{
    for (const char* a :
         {"93.184.216.34", "8.8.8.8", "1.1.1.1", "2606:2800:220:1::1", "2a00:1450:4001::1", "::ffff:93.184.216.34"})
        EXPECT_TRUE(isPublic(a)) << a;
    for (const char* a : {"127.0.0.1",   "10.1.2.3",        "172.16.0.1",      "172.31.255.255",
                          "192.168.1.1", "169.254.1.1",     "100.64.0.1",      "0.0.0.0",
                          "192.0.2.1",   "198.51.100.7",    "203.0.113.5",     "198.18.0.1",
                          "224.0.0.1",   "240.0.0.1",       "255.255.255.255", "::1",
                          "::",          "fd00::25",        "fe80::1",         "ff02::1",
                          "2001:db8::1", "::ffff:10.0.0.1", "64:ff9b:1::1",    "2002:a00:1::1"})
        EXPECT_FALSE(isPublic(a)) << a;
    EXPECT_TRUE(isPublic("172.32.0.1"));
    EXPECT_TRUE(isPublic("100.128.0.1"));
}

TEST(AnswerTtl, TheSmallestOfTheRecordsAndASoasMinimum)
{
    const std::string mx = record(15, 7200, std::string("\x00\x0a\x02mx\xC0\x0c", 7));
    const std::string a = record(1, 300, std::string("\x5d\xb8\xd8\x22", 4));
    EXPECT_EQ(dns::smallestTtl(message(2, 0, mx + a)), 300u);
    EXPECT_EQ(dns::smallestTtl(message(1, 0, mx)), 7200u);
    // A "does not exist" answer: the SOA's TTL, no longer than its minimum.
    std::string soa = std::string("\xC0\x0c\xC0\x0c", 4) + std::string(16, '\0') + std::string("\x00\x00\x0e\x10", 4);
    // The minimum is the last four bytes, 0x0E10 or 3600, which is less than the record's own
    // 86400.
    EXPECT_EQ(dns::smallestTtl(message(0, 1, record(6, 86400, soa))), 3600u);
    // With no record there is no TTL at all, which callers can tell apart from a TTL of zero.
    EXPECT_EQ(dns::smallestTtl(message(0, 0, "")), std::nullopt);
    // Broken messages give nothing: cut anywhere, a length past the end, a
    // name that never ends, a TTL with its top bit set counts as zero.
    const std::string whole = message(2, 0, mx + a);
    // The header still announces two records after the cut, so even a cut that leaves the first
    // one whole must not yield its 7200.
    for (std::size_t cut = 0; cut < whole.size(); ++cut)
        EXPECT_EQ(dns::smallestTtl(whole.substr(0, cut)), std::nullopt) << cut;
    // Bytes after the announced records are ignored, so the 300 stands.
    EXPECT_EQ(dns::smallestTtl(message(1, 0, record(1, 300, "\x01\x02") + "extra")), 300u);
    EXPECT_EQ(dns::smallestTtl(message(3, 0, mx)), std::nullopt);
    // 0x3F announces a label of 63 bytes. Three labels with their length bytes use 192 of the 200
    // bytes, and the fourth runs past the end.
    EXPECT_EQ(dns::smallestTtl(message(1, 0, std::string(200, '\x3f'))), std::nullopt);
    EXPECT_EQ(dns::smallestTtl(message(1, 0, record(1, 0x80000001u, "\x01\x02\x03\x04"))), 0u);
}

// dnsmasq's answers to an MX query: the target's address added, public or
// private.
TEST(PublicGlue, TheAddedAddressesOfAnMxAnswersTargets)
{
    const std::string withPublic(
        "\x12\x34\x85\x80\x00\x01\x00\x01\x00\x00\x00\x01\x06\x6f\x6b\x6d\x61\x69\x6c\x03\x63\x6f\x6d\x00\x00\x0f\x00"
        "\x01\xc0\x0c\x00\x0f\x00\x01\x00\x00\x1c\x20\x00\x12\x00\x0a\x03\x6d\x78\x31\x06\x6f\x6b\x6d\x61\x69\x6c\x03"
        "\x63\x6f\x6d\x00\xc0\x2a\x00\x01\x00\x01\x00\x00\x1c\x20\x00\x04\x5d\xb8\xd8\x22",
        74);
    const dns::Glue glue = dns::publicGlue(withPublic);
    EXPECT_EQ(glue.publicHosts, std::vector<std::string> {"mx1.okmail.com"});
    EXPECT_EQ(glue.ttl, 7200u);
    const std::string withPrivate(
        "\x12\x34\x85\x80\x00\x01\x00\x01\x00\x00\x00\x02\x06\x70\x72\x69\x76\x6d\x78\x03\x63\x6f\x6d\x00\x00\x0f\x00"
        "\x01\xc0\x0c\x00\x0f\x00\x01\x00\x00\x1c\x20\x00\x11\x00\x05\x02\x69\x6e\x06\x70\x72\x69\x76\x6d\x78\x03\x63"
        "\x6f\x6d\x00\xc0\x2a\x00\x01\x00\x01\x00\x00\x1c\x20\x00\x04\x0a\x01\x02\x03\xc0\x2a\x00\x1c\x00\x01\x00\x00"
        "\x1c\x20\x00\x10\xfd\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x25",
        101);
    EXPECT_TRUE(dns::publicGlue(withPrivate).publicHosts.empty());
    for (std::size_t cut = 0; cut < withPublic.size(); ++cut)
        EXPECT_TRUE(dns::publicGlue(withPublic.substr(0, cut)).publicHosts.empty()) << cut;
    // A name whose pointer points at itself is no name.
    std::string loop = withPublic;
    // The two bytes at offset 0x3a become a pointer to offset 0x3a. Following it without a limit
    // would never return.
    loop[0x3a] = char(0xC0);
    loop[0x3b] = 0x3a;
    EXPECT_TRUE(dns::publicGlue(loop).publicHosts.empty());
}

TEST(MailVerdict, EachHasItsReasonAndStoredName)
{
    using dns::MailVerdict;
    const std::pair<MailVerdict, std::optional<std::string>> cases[] = {
        {MailVerdict::TakesMail, std::nullopt},
        {MailVerdict::DoesNotExist, "domain does not exist"},
        {MailVerdict::AcceptsNoMail, "domain accepts no mail"},
        {MailVerdict::NoMailServer, "no mail server"},
        {MailVerdict::MailServerMissing, "mail server does not exist"},
        {MailVerdict::MailServerNotPublic, "mail server address not public"},
        {MailVerdict::NoAnswer, std::nullopt},
    };
    for (const auto& [verdict, reason] : cases) {
        EXPECT_EQ(dns::reasonOf(verdict), reason);
        // NoAnswer is left out of the round trip: its name must not read back as a verdict, as the
        // check after the loop shows.
        if (verdict != MailVerdict::NoAnswer) {
            EXPECT_EQ(dns::verdictNamed(dns::storedName(verdict)), verdict);
        }
    }
    EXPECT_EQ(dns::verdictNamed("no answer"), std::nullopt);
    EXPECT_EQ(dns::verdictNamed("'; DROP TABLE maillist; --"), std::nullopt);
}
