// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail_verdict.h"

#include <array>
#include <utility>

namespace verdalix::dns {

namespace {

struct Named {
    MailVerdict verdict;
    std::string_view stored;
    std::string_view reason;  // empty: none
};

constexpr std::array<Named, 6> kNamed = {{
    {MailVerdict::TakesMail, "takes mail", ""},
    {MailVerdict::DoesNotExist, "domain does not exist", "domain does not exist"},
    {MailVerdict::AcceptsNoMail, "domain accepts no mail", "domain accepts no mail"},
    {MailVerdict::NoMailServer, "no mail server", "no mail server"},
    {MailVerdict::MailServerMissing, "mail server does not exist", "mail server does not exist"},
    {MailVerdict::MailServerNotPublic, "mail server address not public", "mail server address not public"},
}};

}  // namespace

std::optional<std::string> reasonOf(MailVerdict verdict)
{
    for (const Named& n : kNamed)
        if (n.verdict == verdict && !n.reason.empty())
            return std::string(n.reason);
    return std::nullopt;
}

std::string_view storedName(MailVerdict verdict)
{
    for (const Named& n : kNamed)
        if (n.verdict == verdict)
            return n.stored;
    return "no answer";
}

std::optional<MailVerdict> verdictNamed(std::string_view stored)
{
    for (const Named& n : kNamed)
        if (n.stored == stored)
            return n.verdict;
    return std::nullopt;
}

}  // namespace verdalix::dns
