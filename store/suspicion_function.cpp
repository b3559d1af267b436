// SPDX-License-Identifier: GPL-3.0-or-later
#include "suspicion_function.h"

#include <sqlite3.h>
#include <string_view>

#include "sqlite_db.h"
#include "text/address_checks.h"

namespace verdalix::store {

namespace {

void suspicion(sqlite3_context* context, int, sqlite3_value** args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The blob is fetched before its size, the order SQLite asks for. A zero-length value gives a
    // null pointer, hence the empty string in its place.
    const auto* bytes = static_cast<const char*>(sqlite3_value_blob(args[0]));
    const std::string_view entry(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_value_bytes(args[0])));
    const auto& rules = *static_cast<const std::shared_ptr<const SuspicionRules>*>(sqlite3_user_data(context));
    const std::optional<std::string> reason = rules->reasonFor(entry);
    // SQLITE_TRANSIENT makes SQLite copy the text, because reason is destroyed on return.
    if (reason)
        sqlite3_result_text(context, reason->data(), static_cast<int>(reason->size()), SQLITE_TRANSIENT);
    else
        sqlite3_result_null(context);
}

}  // namespace

void SuspicionRules::findSameMailboxes(const std::function<void(const KeyVisit&)>& forEachKey)
{
    // Built in a local, so the previous groups stay in place if either visit throws.
    text::SameMailboxes same(cp_);
    forEachKey([&](std::string_view key) { same.count(key); });
    forEachKey([&](std::string_view key) { same.find(key); });
    same_ = std::move(same);
}

std::optional<std::string> SuspicionRules::reasonFor(std::string_view entry) const
{
    std::optional<std::string> reason = text::suspicionOf(entry, cp_);
    // A kept verdict matters only when the address has no reason of its own or one starting with
    // this exact prefix, so the wording must match what text::suspicionOf returns. For such a
    // reason, kTakesMail asks again with false and may still yield another reason; a verdict
    // against the domain never replaces it.
    if (!domainVerdicts_.empty() && (!reason || reason->starts_with("probably meant "))) {
        const std::optional<std::string> domain = text::mailDomainOf(entry, cp_);
        const auto verdict = domain ? domainVerdicts_.find(*domain) : domainVerdicts_.end();
        if (verdict != domainVerdicts_.end()) {
            if (verdict->second == kTakesMail)
                reason = reason ? text::suspicionOf(entry, cp_, false) : std::nullopt;
            else if (!reason)
                reason = verdict->second;
        }
    }
    if (!reason && same_)
        reason = same_->reasonFor(entry);
    return reason;
}

void registerSuspicionFunction(Database& db, std::shared_ptr<const SuspicionRules> rules)
{
    using Owned = std::shared_ptr<const SuspicionRules>;
    // SQLite owns this heap copy and runs the deleter when the function is replaced or the
    // connection closes, and also when registration fails, so the error path must not delete it.
    auto* owned = new Owned(std::move(rules));
    // Not deterministic: the groups of one mailbox are found anew.
    const int rc =
        sqlite3_create_function_v2(db.handle(), "verdalix_suspicion", 1, SQLITE_UTF8 | SQLITE_DIRECTONLY, owned,
                                   suspicion, nullptr, nullptr, [](void* p) { delete static_cast<Owned*>(p); });
    if (rc != SQLITE_OK)
        throwEngineError(db.handle(), rc);
}

}  // namespace verdalix::store
