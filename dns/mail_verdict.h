// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What DNS says of a domain as a place mail can go to, and how long it may
// be trusted. A domain whose server did not answer has no verdict at all:
// it is never called dead for lack of an answer.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace verdalix::dns {

enum class MailVerdict {
    TakesMail,  // an MX or, without one, an address that is public
    DoesNotExist,  // NXDOMAIN
    AcceptsNoMail,  // a null MX (RFC 7505)
    NoMailServer,  // no MX, no A, no AAAA
    MailServerMissing,  // every MX target has no address
    MailServerNotPublic,  // every address mail would go to is reserved
    NoAnswer,  // a timeout, SERVFAIL, REFUSED, no network, a broken answer
};

// The reason `check` gives ("domain does not exist", ...); none for a
// domain that takes mail or gave no answer.
std::optional<std::string> reasonOf(MailVerdict verdict);

// As kept in the mail list file, and back.
std::string_view storedName(MailVerdict verdict);
std::optional<MailVerdict> verdictNamed(std::string_view stored);

struct DomainAnswer {
    MailVerdict verdict = MailVerdict::NoAnswer;
    // The smallest time to live of the records the verdict rests on.
    std::optional<std::chrono::seconds> ttl;
};

}  // namespace verdalix::dns
