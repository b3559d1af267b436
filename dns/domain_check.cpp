// SPDX-License-Identifier: GPL-3.0-or-later
#include "domain_check.h"

#include <algorithm>
#include <unordered_set>

#include "text/address_checks.h"

namespace verdalix::dns {

namespace {

constexpr std::chrono::seconds kShortest = std::chrono::hours(1);
constexpr std::chrono::seconds kLongest = std::chrono::hours(24 * 7);

// A name DNS can be asked for: labels of letters, digits and hyphens.
bool isAskable(std::string_view domain)
{
    if (domain.empty() || domain.size() > 253 || domain.find('.') == std::string_view::npos)
        return false;
    std::size_t label = 0;
    for (const char c : domain) {
        if (c == '.') {
            if (label == 0)
                return false;
            label = 0;
            continue;
        }
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!allowed || ++label > 63)
            return false;
    }
    return label > 0;
}

}  // namespace

DomainCheckPlan planDomainCheck(const std::function<void(const EntryVisit&)>& forEachEntry, text::CodePage cp,
                                std::unordered_map<std::string, std::string> kept)
{
    DomainCheckPlan plan;
    std::unordered_set<std::string> seen;
    forEachEntry([&](std::string_view entry) {
        std::optional<std::string> domain = text::mailDomainOf(entry, cp);
        if (!domain || !isAskable(*domain) || !seen.insert(*domain).second)
            return;
        if (const auto k = kept.find(*domain); k != kept.end())
            plan.verdicts.insert(*k);
        else
            plan.toAsk.push_back(std::move(*domain));
    });
    plan.domains = seen.size();
    return plan;
}

DomainCheckResult askDomains(const DomainCheckPlan& plan, const ResolverOptions& options,
                             const MailDomainResolver::Progress& progress, const std::atomic<bool>* cancel)
{
    DomainCheckResult result;
    result.verdicts = plan.verdicts;
    result.domains = plan.domains;
    result.asked = plan.toAsk.size();
    result.kept = plan.domains - plan.toAsk.size();
    if (plan.toAsk.empty())
        return result;
    MailDomainResolver resolver(options);
    const auto now = std::chrono::system_clock::now();
    const std::vector<DomainAnswer> answers = resolver.resolve(plan.toAsk, progress, cancel);
    result.cancelled = cancel && cancel->load();
    for (std::size_t i = 0; i < answers.size(); ++i) {
        if (answers[i].verdict == MailVerdict::NoAnswer) {
            ++result.noAnswer;
            continue;
        }
        const std::string verdict(storedName(answers[i].verdict));
        result.verdicts[plan.toAsk[i]] = verdict;
        const std::chrono::seconds ttl = std::clamp(answers[i].ttl.value_or(kShortest), kShortest, kLongest);
        result.toKeep.push_back(store::KeptVerdict {plan.toAsk[i], verdict, now, now + ttl});
    }
    if (result.cancelled)
        result.toKeep.clear();
    return result;
}

std::string summaryLine(const DomainCheckResult& result)
{
    return "dns: domains=" + std::to_string(result.domains) + " asked=" + std::to_string(result.asked) +
        " kept=" + std::to_string(result.kept) + " no-answer=" + std::to_string(result.noAnswer);
}

}  // namespace verdalix::dns
