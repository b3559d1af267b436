// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What DNS said of each domain, kept in the mail list file (a table of its
// own, verdalix_domains, beside `maillist`) until the answer's time to
// live runs out, so that a later check asks only the domains whose verdict
// has run out, and works when the server is gone. A domain that gave no
// answer is never kept. The verdicts are outside input: they reach the
// file only as bound values.
#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

namespace verdalix::store {

class Database;

struct KeptVerdict {
    std::string domain;  // lower-case ASCII
    std::string verdict;  // "takes mail", or the reason mail cannot go there
    std::chrono::system_clock::time_point askedAt;
    std::chrono::system_clock::time_point validUntil;
};

class DomainVerdicts {
public:
    explicit DomainVerdicts(Database& db) : db_(db) {}

    // The verdicts still valid at `now`, by domain; none when no check was
    // ever kept.
    std::unordered_map<std::string, std::string> validAt(std::chrono::system_clock::time_point now);
    // Keeps each verdict in place of the domain's older one, all in one
    // transaction.
    void keep(const std::vector<KeptVerdict>& verdicts);

private:
    bool present();
    Database& db_;
};

}  // namespace verdalix::store
