#include "mail_list_file.h"

#include <sys/stat.h>

#include <filesystem>

#include "db_errors.h"
#include "text/primitives.h"

namespace verdalix::store {

namespace {

const char* const kRequiredFields[] = {"address", "PostOffice", "Enabled", "other", "datetime"};
const std::string kTable = "maillist";

bool sameNameNoCase(std::string_view a, std::string_view b)
{
    return text::equalNoCase(a, b, text::CodePage::utf8());
}

}  // namespace

std::string absolutePath(const std::string& path)
{
    std::error_code ec;
    const auto abs = std::filesystem::absolute(path, ec);
    return ec ? path : abs.lexically_normal().string();
}

std::unique_ptr<Database> openMailListFile(const std::string& path, bool readOnly)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw EDBEngineError(SQLITE_CANTOPEN, "Table does not exist: " + absolutePath(path));
    // One thread uses the connection: no need for SQLite's own locking.
    auto db = std::make_unique<Database>(path, (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                                                   SQLITE_OPEN_NOMUTEX);
    sqlite3_busy_timeout(db->handle(), 5000);
    return db;
}

MailListSchema readMailListSchema(Database& db, const std::string& where)
{
    MailListSchema schema;
    try {
        Statement info(db.handle(), "PRAGMA table_info(maillist)");
        while (info.step()) {
            FieldDef f;
            f.name = std::string(info.text(1));
            const std::string type = text::lowerCase(info.text(2), text::CodePage::utf8());
            f.comparable = type.find("blob") == std::string::npos;
            f.notNull = info.integer(3) != 0;
            if (info.integer(5) == 1 && sameNameNoCase(f.name, "address"))
                schema.keyField = static_cast<int>(schema.fields.size());
            schema.fields.push_back(f);
        }
    } catch (const EDBEngineError& e) {
        throw EDBEngineError(e.errorCode(), "Cannot open table " + where + ": " + e.message());
    }
    if (schema.fields.empty())
        throw EDBEngineError(SQLITE_ERROR, "Table " + kTable + " does not exist in " + where);
    for (const char* name : kRequiredFields) {
        bool found = false;
        for (const FieldDef& f : schema.fields)
            found = found || sameNameNoCase(f.name, name);
        if (!found)
            throw EDBEngineError(SQLITE_ERROR, "Table " + kTable + " in " + where + " has no field " + name);
    }
    if (schema.keyField < 0)
        throw EDBEngineError(SQLITE_ERROR, "Table " + kTable + " in " + where + " is not keyed on address");
    return schema;
}

void createMailListFile(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        throw EDatabaseError("File already exists: " + absolutePath(path));
    Database db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db.exec("PRAGMA journal_mode=WAL");
    db.exec(
        "CREATE TABLE maillist ("
        "address TEXT NOT NULL PRIMARY KEY, "
        "PostOffice TEXT, "
        "Enabled TEXT, "
        "other TEXT, "
        "datetime TEXT"
        ") WITHOUT ROWID");
}

}  // namespace verdalix::store
