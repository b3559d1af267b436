// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A DNS check of the domains of many addresses, in three steps so that
// only the middle one, which may take long, runs off the thread that owns
// the mail list: plan (which domains, which of them a kept verdict still
// answers), ask (DNS, each domain once), keep (the new verdicts, in one
// transaction). A cancelled check keeps nothing.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mail_domain_resolver.h"
#include "store/domain_verdicts.h"
#include "text/code_page.h"

namespace verdalix::dns {

struct DomainCheckPlan {
    std::size_t domains = 0;  // distinct domains of the entries
    std::vector<std::string> toAsk;  // those without a valid kept verdict
    // Domain: "takes mail" or the reason mail cannot go there, from the
    // kept verdicts (and after asking, the new ones).
    std::unordered_map<std::string, std::string> verdicts;
};

// `forEachEntry` gives every entry once; `kept` the valid kept verdicts.
using EntryVisit = std::function<void(std::string_view)>;
DomainCheckPlan planDomainCheck(const std::function<void(const EntryVisit&)>& forEachEntry, text::CodePage cp,
                                std::unordered_map<std::string, std::string> kept);

struct DomainCheckResult {
    std::unordered_map<std::string, std::string> verdicts;  // the plan's, and the new ones
    std::vector<store::KeptVerdict> toKeep;
    std::size_t domains = 0, asked = 0, kept = 0, noAnswer = 0;
    bool cancelled = false;
};

// Asks DNS; touches no file. A verdict holds for its answer's time to live,
// within an hour and a week.
DomainCheckResult askDomains(const DomainCheckPlan& plan, const ResolverOptions& options,
                             const MailDomainResolver::Progress& progress = {},
                             const std::atomic<bool>* cancel = nullptr);

// "dns: domains=N asked=M kept=K no-answer=U": K the domains a kept
// verdict answered without asking.
std::string summaryLine(const DomainCheckResult& result);

}  // namespace verdalix::dns
