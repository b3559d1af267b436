// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail_list_view.h"

#include "mail_list_queries.h"

namespace verdalix::store {

MailListView::MailListView(Database& db, const std::vector<FieldDef>& fields, const std::string& componentName,
                           text::CodePage cp)
    : db_(db), fields_(fields), componentName_(componentName), cp_(cp), suspicion_(std::make_shared<SuspicionRules>(cp))
{
    registerSuspicionFunction(db_, suspicion_);
}

bool MailListView::setFilter(const std::string& text)
{
    if (text == filterText_)
        return false;
    std::optional<CompiledFilter> compiled;
    if (!text.empty()) {
        compiled = compileFilter(text, fields_, componentName_, cp_);
        // The engine has limits of its own (the depth of an expression, its
        // parser's stack): a filter it refuses is refused here.
        MailListQueries::checkCondition(db_, compiled->sql);
    }
    filterText_ = text;
    compiled_ = std::move(compiled);
    return filtered_;
}

bool MailListView::setFiltered(bool on)
{
    if (on == filtered_)
        return false;
    filtered_ = on;
    return true;
}

bool MailListView::setSuspiciousOnly(bool on, const EveryKey& everyKey)
{
    if (on)
        findSameMailboxes(everyKey);
    if (on == suspiciousOnly_)
        return false;
    suspiciousOnly_ = on;
    return true;
}

}  // namespace verdalix::store
