// SPDX-License-Identifier: GPL-3.0-or-later
#include "block_list.h"

#include "sqlite_db.h"
#include "text/primitives.h"

namespace verdalix::store {

// Keeps the blocked addresses in a table and tells whether an address matches one of them. The
// table holds each address as it was typed, only trimmed, and matching is done here on keys from
// blockKey, so block(), unblock() and the lookup sets all read the whole list through all().
// Whether the table exists and the set behind current() are remembered between calls, so
// rolledBack() has to follow a rollback. block() needs ensureTable() to have run first.
std::string blockKey(std::string_view address, text::CodePage cp)
{
    return text::lowerCase(text::trim(address), cp);
}

BlockedAddresses::BlockedAddresses(const std::vector<std::string>& entries, text::CodePage cp) : cp_(cp)
{
    for (const std::string& entry : entries)
        keys_.insert(blockKey(entry, cp));
}

bool BlockedAddresses::contains(std::string_view line) const
{
    return !keys_.empty() && keys_.contains(blockKey(line, cp_));
}

BlockList::BlockList(Database& db, text::CodePage cp) : db_(db), cp_(cp) {}

bool BlockList::present()
{
    if (!present_) {
        Statement st(db_, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'verdalix_blocked'");
        present_ = st.step() && st.integer(0) == 1;
    }
    return *present_;
}

void BlockList::ensureTable()
{
    if (present())
        return;
    db_.exec("CREATE TABLE IF NOT EXISTS verdalix_blocked (address TEXT NOT NULL PRIMARY KEY, blocked_at TEXT) "
             "WITHOUT ROWID");
    present_ = true;
}

bool BlockList::block(std::string_view address)
{
    // The data version moves for other connections' commits, not for this one's, so a change made
    // here has to drop the remembered reading itself.
    readAt_.reset();
    if (forPass().contains(address))
        return false;
    Statement st(db_,
                 "INSERT INTO verdalix_blocked (address, blocked_at) VALUES (?1, datetime('now', 'localtime')) "
                 "ON CONFLICT (address) DO NOTHING");
    st.bind(1, text::trim(address));
    st.run();
    return db_.changes() > 0;
}

bool BlockList::unblock(std::string_view address)
{
    readAt_.reset();
    if (!present())
        return false;
    const std::string key = blockKey(address, cp_);
    Statement st(db_, "DELETE FROM verdalix_blocked WHERE address = ?1");
    bool removed = false;
    // Each match is deleted by its stored spelling, since SQL cannot apply the code page's case
    // rules.
    for (const std::string& entry : all()) {
        if (blockKey(entry, cp_) != key)
            continue;
        st.bind(1, std::string_view(entry));
        st.run();
        removed = removed || db_.changes() > 0;
    }
    return removed;
}

std::vector<std::string> BlockList::all()
{
    std::vector<std::string> out;
    if (!present())
        return out;
    Statement st(db_, "SELECT address FROM verdalix_blocked ORDER BY address");
    while (st.step())
        out.emplace_back(st.text(0));
    return out;
}

BlockedAddresses BlockList::forPass()
{
    return BlockedAddresses(all(), cp_);
}

const BlockedAddresses& BlockList::current()
{
    const long long version = db_.dataVersion();
    // An empty readAt_ differs from every version, so the first call reads the list.
    if (readAt_ != version) {
        present_.reset();  // another program may have made or dropped the table
        current_ = forPass();
        readAt_ = version;
    }
    return current_;
}

}  // namespace verdalix::store
