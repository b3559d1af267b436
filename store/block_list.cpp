#include "block_list.h"

#include "sqlite_db.h"

namespace verdalix::store {

BlockList::BlockList(Database& db) : db_(db) {}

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
    Statement st(db_,
                 "INSERT INTO verdalix_blocked (address, blocked_at) VALUES (?1, datetime('now', 'localtime')) "
                 "ON CONFLICT (address) DO NOTHING");
    st.bind(1, address);
    st.run();
    return db_.changes() > 0;
}

bool BlockList::unblock(std::string_view address)
{
    if (!present())
        return false;
    Statement st(db_, "DELETE FROM verdalix_blocked WHERE address = ?1");
    st.bind(1, address);
    st.run();
    return db_.changes() > 0;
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

std::unordered_set<std::string> BlockList::forPass()
{
    std::unordered_set<std::string> out;
    for (std::string& a : all())
        out.insert(std::move(a));
    return out;
}

}  // namespace verdalix::store
