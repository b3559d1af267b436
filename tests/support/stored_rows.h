// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rows of the mail list as another program sees them:
// address/PostOffice/Enabled/other, in key order.
#include <sqlite3.h>
#include <string>
#include <vector>

#include "store/sqlite_db.h"

namespace verdalix::testing {

inline std::vector<std::string> storedRows(const std::string& path = "maillist.db")
{
    store::Database db(path, SQLITE_OPEN_READONLY);
    store::Statement st(db,
                        "SELECT address || '/' || IFNULL(PostOffice, '') || '/' || IFNULL(Enabled, '') "
                        "|| '/' || IFNULL(other, '') FROM maillist ORDER BY address");
    std::vector<std::string> rows;
    while (st.step())
        rows.emplace_back(st.text(0));
    return rows;
}

}  // namespace verdalix::testing
