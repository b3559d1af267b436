// SPDX-License-Identifier: GPL-3.0-or-later
// The filter compiler on any text: it either refuses the text with the
// table's error or gives SQL that the engine prepares, with every value
// bound as a parameter, never spliced into the statement.
#include <cstdint>
#include <sqlite3.h>
#include <string>
#include <string_view>

#include "store/filter_expression.h"
#include "store/sqlite_db.h"
#include "text/errors.h"

using namespace verdalix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const std::vector<store::FieldDef> fields = {
        {"address", true, true}, {"PostOffice"}, {"Enabled"}, {"other"}, {"datetime"}};
    static store::Database db(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    static const bool made = [] {
        db.exec("CREATE TABLE maillist (address TEXT NOT NULL PRIMARY KEY, PostOffice TEXT, Enabled TEXT, "
                "other TEXT, datetime TEXT) WITHOUT ROWID");
        return true;
    }();
    (void)made;
    const text::CodePage cp = data[0] & 1 ? text::CodePage::cp936() : text::CodePage::utf8();
    const std::string_view expression(reinterpret_cast<const char*>(data + 1), size - 1);
    store::CompiledFilter compiled;
    try {
        compiled = store::compileFilter(expression, fields, "Table1", cp);
    } catch (const Exception&) {
        return 0;  // refused with the table's message
    }
    // What it compiled to runs: the SQL prepares and takes its parameters.
    store::Statement st(db, "SELECT count(*) FROM maillist WHERE " + compiled.sql);
    int index = 1;
    for (const std::string& p : compiled.params)
        st.bind(index++, std::string_view(p));
    st.step();
    return 0;
}
