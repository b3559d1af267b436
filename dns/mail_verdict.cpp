// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail_verdict.h"

#include <array>
#include <utility>

#include "store/suspicion_function.h"

namespace verdalix::dns {

namespace {

// What each verdict is kept as: the reason `check` gives, or for a domain
// that takes mail, the name the suspicion rules know it by.
struct Named {
    MailVerdict verdict;
    std::string_view name;
};

constexpr std::array<Named, 6> kNamed = {{
    {MailVerdict::TakesMail, store::SuspicionRules::kTakesMail},
    {MailVerdict::DoesNotExist, "domain does not exist"},
    {MailVerdict::AcceptsNoMail, "domain accepts no mail"},
    {MailVerdict::NoMailServer, "no mail server"},
    {MailVerdict::MailServerMissing, "mail server does not exist"},
    {MailVerdict::MailServerNotPublic, "mail server address not public"},
}};

}  // namespace

std::optional<std::string> reasonOf(MailVerdict verdict)
{
    if (verdict == MailVerdict::TakesMail)
        return std::nullopt;
    for (const Named& n : kNamed)
        if (n.verdict == verdict)
            return std::string(n.name);
    return std::nullopt;
}

std::string_view storedName(MailVerdict verdict)
{
    for (const Named& n : kNamed)
        if (n.verdict == verdict)
            return n.name;
    return "no answer";
}

std::optional<MailVerdict> verdictNamed(std::string_view stored)
{
    for (const Named& n : kNamed)
        if (n.name == stored)
            return n.verdict;
    return std::nullopt;
}

}  // namespace verdalix::dns
