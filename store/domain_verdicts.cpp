// SPDX-License-Identifier: GPL-3.0-or-later
#include "domain_verdicts.h"

#include "sqlite_db.h"

namespace verdalix::store {

namespace {

// Stores a verdict for each domain and hands back those that have not run out. keep() makes the
// table when it first has something to write, while validAt() looks for it first, so reading never
// adds a table to the file. Both turn times into whole seconds here, so expiry and `now` compare
// as integers.
long long secondsOf(std::chrono::system_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

}  // namespace

bool DomainVerdicts::present()
{
    Statement st(db_, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'verdalix_domains'");
    return st.step() && st.integer(0) == 1;
}

std::unordered_map<std::string, std::string> DomainVerdicts::validAt(std::chrono::system_clock::time_point now)
{
    std::unordered_map<std::string, std::string> valid;
    if (!present())
        return valid;
    // A verdict whose end equals `now` has run out. Fractions are cut, so one valid until 100.9 is
    // stored as 100 and is gone at 100.0.
    Statement st(db_, "SELECT domain, verdict FROM verdalix_domains WHERE valid_until > ?1");
    st.bindInteger(1, secondsOf(now));
    while (st.step())
        valid.emplace(std::string(st.text(0)), std::string(st.text(1)));
    return valid;
}

void DomainVerdicts::keep(const std::vector<KeptVerdict>& verdicts)
{
    if (verdicts.empty())
        return;
    Transaction transaction(db_);
    db_.exec("CREATE TABLE IF NOT EXISTS verdalix_domains (domain TEXT NOT NULL PRIMARY KEY, verdict TEXT NOT NULL, "
             "asked_at INTEGER NOT NULL, valid_until INTEGER NOT NULL) WITHOUT ROWID");
    Statement st(db_,
                 "INSERT INTO verdalix_domains (domain, verdict, asked_at, valid_until) VALUES (?1, ?2, ?3, ?4) "
                 "ON CONFLICT (domain) DO UPDATE SET verdict = excluded.verdict, asked_at = excluded.asked_at, "
                 "valid_until = excluded.valid_until");
    // When a domain stands twice in the batch, the later verdict replaces the earlier.
    for (const KeptVerdict& v : verdicts) {
        st.bind(1, std::string_view(v.domain));
        st.bind(2, std::string_view(v.verdict));
        st.bindInteger(3, secondsOf(v.askedAt));
        st.bindInteger(4, secondsOf(v.validUntil));
        st.run();
    }
    transaction.commit();
}

}  // namespace verdalix::store
