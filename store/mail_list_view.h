// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the mail list table's view holds: the records that pass the filter
// in force (every record without one, or with filtering off), and only the
// suspicious ones when that is asked (SuspicionRules, as the SQL function
// verdalix_suspicion). It knows no current record: the table settles and
// moves; the view says whether what it holds changed.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "field_def.h"
#include "filter_expression.h"
#include "suspicion_function.h"
#include "text/code_page.h"

namespace verdalix::store {

class Database;

class MailListView {
public:
    // Gives every key of the table, whatever the view, to the visit.
    using EveryKey = std::function<void(const SuspicionRules::KeyVisit&)>;

    MailListView(Database& db, const std::vector<FieldDef>& fields, const std::string& componentName,
                 text::CodePage cp);

    const std::string& filter() const { return filterText_; }
    bool filtered() const { return filtered_; }
    bool suspiciousOnly() const { return suspiciousOnly_; }
    // Every record, whatever its content.
    bool holdsEveryRecord() const { return !filtered_ && !suspiciousOnly_; }
    // The filter in force; none without one or with filtering off.
    const CompiledFilter* filterInForce() const { return filtered_ && compiled_ ? &*compiled_ : nullptr; }

    // Each returns whether what the view holds changed. A filter text is
    // compiled, and checked to be one the engine runs, before it replaces
    // the one in force (it throws otherwise, changing nothing).
    bool setFilter(const std::string& text);
    bool setFiltered(bool on);
    // Turning it on finds the records of one mailbox anew.
    bool setSuspiciousOnly(bool on, const EveryKey& everyKey);

    // Finds the records that are one mailbox under two spellings anew.
    void findSameMailboxes(const EveryKey& everyKey) { suspicion_->findSameMailboxes(everyKey); }
    void setDomainVerdicts(std::unordered_map<std::string, std::string> verdicts)
    {
        suspicion_->setDomainVerdicts(std::move(verdicts));
    }
    std::optional<std::string> suspicionOf(std::string_view address) const { return suspicion_->reasonFor(address); }

private:
    Database& db_;
    const std::vector<FieldDef>& fields_;
    std::string componentName_;
    text::CodePage cp_;
    std::string filterText_;
    bool filtered_ = false;
    std::optional<CompiledFilter> compiled_;
    bool suspiciousOnly_ = false;
    std::shared_ptr<SuspicionRules> suspicion_;
};

}  // namespace verdalix::store
