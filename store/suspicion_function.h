// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Why a record looks undeliverable: its own reason (text::suspicionOf),
// else what DNS said of its domain when that was kept, else another record
// that is the same mailbox under another spelling. A domain DNS said takes
// mail is never a slip of a provider's name.
// The SQL function verdalix_suspicion(address) on a connection of ours
// gives the same reason, or NULL for an address that looks deliverable;
// it lets a view hold only the suspicious records, so that every reader of
// the view (the grid, the reading of the list) agrees.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "text/address_checks.h"
#include "text/code_page.h"

namespace verdalix::store {

class Database;

class SuspicionRules {
public:
    explicit SuspicionRules(text::CodePage cp) : cp_(cp) {}

    // The verdict of a domain DNS said mail can go to.
    static constexpr std::string_view kTakesMail = "takes mail";

    // Finds the groups of one mailbox among the keys `forEachKey` gives
    // (twice, in the same order); they hold until they are found again.
    using KeyVisit = std::function<void(std::string_view)>;
    void findSameMailboxes(const std::function<void(const KeyVisit&)>& forEachKey);

    // The verdicts DNS gave of domains (DomainVerdicts): "takes mail", or
    // the reason mail cannot go there.
    void setDomainVerdicts(std::unordered_map<std::string, std::string> verdicts)
    {
        domainVerdicts_ = std::move(verdicts);
    }

    std::optional<std::string> reasonFor(std::string_view entry) const;

private:
    text::CodePage cp_;
    std::optional<text::SameMailboxes> same_;
    std::unordered_map<std::string, std::string> domainVerdicts_;
};

void registerSuspicionFunction(Database& db, std::shared_ptr<const SuspicionRules> rules);

}  // namespace verdalix::store
