// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Asks DNS where mail to each of many domains would go, hundreds of queries
// in flight at once (c-ares), and gives each domain its verdict. The MX
// query comes first; a domain's own A and AAAA records are asked only when
// it has no MX (RFC 5321 section 5), an MX target's A only when the MX
// answer did not add its public address, its AAAA only when its A records
// give no public address; each host is asked once however many domains
// name it. Queries start at no more than the rate allowed, so a
// home router is not flooded; c-ares retries each with a doubling timeout.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mail_verdict.h"

namespace verdalix::dns {

struct ResolverOptions {
    // "HOST" or "HOST:PORT" ("[::1]:53" for IPv6); none: the system's
    // resolver configuration.
    std::optional<std::string> server;
    // Queries started a second at most; 0: no limit.
    int queriesPerSecond = 1000;
    int maxInFlight = 128;
    std::chrono::milliseconds firstTimeout {1000};
    int tries = 3;
};

// The options are wrong ("--dns-server nonsense"), or c-ares cannot start.
class ResolverError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class MailDomainResolver {
public:
    explicit MailDomainResolver(ResolverOptions options);
    ~MailDomainResolver();
    MailDomainResolver(const MailDomainResolver&) = delete;
    MailDomainResolver& operator=(const MailDomainResolver&) = delete;

    // (domains decided, domains in all)
    using Progress = std::function<void(std::size_t, std::size_t)>;

    // The verdict of each domain (lower-case ASCII, as DNS is asked), in
    // their order. When `cancel` becomes true, it returns soon after with
    // the domains not yet decided as NoAnswer.
    std::vector<DomainAnswer> resolve(const std::vector<std::string>& domains, const Progress& progress = {},
                                      const std::atomic<bool>* cancel = nullptr);

    // Queries sent in the last resolve (each try counted once).
    std::size_t queriesSent() const;

private:
    class Run;
    ResolverOptions options_;
    std::optional<std::string> servers_;  // as c-ares takes them: "ADDRESS:PORT"
    std::size_t queriesSent_ = 0;
};

}  // namespace verdalix::dns
