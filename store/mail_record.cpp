// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail_record.h"

#include <cstring>

#include "text/primitives.h"

namespace verdalix::store {

std::string createMailListTableStatement()
{
    std::string sql = std::string("CREATE TABLE ") + kMailListTable + " (";
    // Compared as texts: two translation units may each hold their own copy
    // of a name's characters.
    for (std::size_t i = 0; i < field::kAll.size(); ++i) {
        const std::string_view name = field::kAll[i];
        sql.append(i ? ", " : "").append(name);
        sql += name == field::kAddress ? " TEXT NOT NULL PRIMARY KEY" : " TEXT";
    }
    // Without a row number the records are stored in the order of the key itself, so reading by
    // address needs no separate index.
    return sql + ") WITHOUT ROWID";
}

std::string postOfficeOf(std::string_view line, text::CodePage cp)
{
    const void* at = line.empty() ? nullptr : ::memrchr(line.data(), '@', line.size());
    if (!at)
        return {};
    return text::lowerCase(line.substr(static_cast<std::size_t>(static_cast<const char*>(at) - line.data())), cp);
}

PostErrorHandler duplicateWarningRule(std::function<void()> showDuplicateWarning)
{
    return [warn = std::move(showDuplicateWarning)](MailTable&, const EDatabaseError& error, PostErrorAction&) {
        const auto* engine = dynamic_cast<const EDBEngineError*>(&error);
        // MailTable::writePending() raises this code once it has found the key already stored.
        if (engine && engine->errorCode() == kKeyViolation) {
            warn();
            // Thrown from inside the handler, this leaves post() before it returns to browsing, so
            // the pending record is kept.
            throw EAbort();
        }
    };
}

}  // namespace verdalix::store
