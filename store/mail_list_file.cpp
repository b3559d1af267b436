#include "mail_list_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sqlite3.h>

#include "db_errors.h"
#include "text/primitives.h"

namespace verdalix::store {

namespace {

const char* const kRequiredFields[] = {"address", "PostOffice", "Enabled", "other", "datetime"};
const std::string kTable = "maillist";
constexpr std::chrono::milliseconds kBusyTimeout{5000};

bool sameNameNoCase(std::string_view a, std::string_view b)
{
    return text::equalNoCase(a, b, text::CodePage::utf8());
}

std::string lowerAscii(std::string_view s)
{
    return text::lowerCase(s, text::CodePage::utf8());
}

// A file: URI for path, every byte outside the unreserved set escaped.
std::string fileUri(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : absolutePath(path)) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

std::unique_ptr<Database> connect(const std::string& name, int flags)
{
    // One thread uses the connection: no need for SQLite's own locking.
    auto db = std::make_unique<Database>(name, flags | SQLITE_OPEN_NOMUTEX);
    db->setBusyTimeout(kBusyTimeout);
    return db;
}

// Reads the schema once, which is where a folder that refuses the WAL
// index shows: SQLite opens lazily.
bool canRead(Database& db)
{
    try {
        db.exec("SELECT count(*) FROM sqlite_schema");
        return true;
    } catch (const EDBEngineError& e) {
        const int primary = e.errorCode() & 0xFF;
        if (primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY)
            return false;
        throw;
    }
}

bool hasWriteAheadLog(const std::string& path)
{
    struct stat st {};
    return ::stat((path + "-wal").c_str(), &st) == 0 && st.st_size > 0;
}

}  // namespace

std::string absolutePath(const std::string& path)
{
    std::error_code ec;
    const auto abs = std::filesystem::absolute(path, ec);
    return ec ? path : abs.lexically_normal().string();
}

std::vector<std::string> mailListCompanions(const std::string& path)
{
    return {path, path + "-wal", path + "-shm", path + "-journal"};
}

std::unique_ptr<Database> openMailListFile(const std::string& path, bool readOnly)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw EDBEngineError(SQLITE_CANTOPEN, "Table does not exist: " + absolutePath(path));
    const bool writable = !readOnly && ::access(path.c_str(), W_OK) == 0;
    auto db = connect(path, writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY);
    if (canRead(*db))
        return db;
    if (writable) {
        db = connect(path, SQLITE_OPEN_READONLY);
        if (canRead(*db))
            return db;
    }
    // A WAL file whose folder cannot hold the -shm index: with no log
    // waiting to be applied, the file alone is the whole table.
    if (hasWriteAheadLog(path))
        throw EDBEngineError(SQLITE_CANTOPEN, "Cannot open table " + absolutePath(path) +
                                                  ": its folder may not be written and it has a log to apply");
    db = connect(fileUri(path) + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
    canRead(*db);
    return db;
}

MailListSchema readMailListSchema(Database& db, const std::string& where)
{
    MailListSchema schema;
    int keyColumns = 0;
    try {
        Statement info(db, "PRAGMA table_info(maillist)");
        while (info.step()) {
            FieldDef f;
            f.name = std::string(info.text(1));
            const std::string type = lowerAscii(info.text(2));
            f.comparable = type.find("blob") == std::string::npos;
            f.notNull = info.integer(3) != 0;
            if (info.integer(5) > 0)
                ++keyColumns;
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

    FieldDef& key = schema.fields[static_cast<std::size_t>(schema.keyField)];
    const char* declaredType = nullptr;
    const char* collation = nullptr;
    int notNull = 0;
    sqlite3_table_column_metadata(db.handle(), "main", kTable.c_str(), key.name.c_str(), &declaredType, &collation,
                                  &notNull, nullptr, nullptr);
    bool withoutRowid = false;
    {
        Statement list(db, "SELECT wr FROM pragma_table_list WHERE schema = 'main' AND name = ? COLLATE NOCASE");
        list.bind(1, std::string_view(kTable));
        withoutRowid = list.step() && list.integer(0) != 0;
    }
    // A rowid table lets its key hold NULL, and a record without a key
    // could be neither found nor changed.
    if (!notNull && !withoutRowid)
        throw EDBEngineError(SQLITE_CONSTRAINT_NOTNULL, "Table " + kTable + " in " + where + ": its key field " +
                                                            key.name + " may hold nothing (declare it NOT NULL)");
    key.notNull = true;

    const std::string type = lowerAscii(declaredType ? declaredType : "");
    const bool textKey = type.find("int") == std::string::npos &&
                         (type.empty() || type.find("char") != std::string::npos ||
                          type.find("clob") != std::string::npos || type.find("text") != std::string::npos ||
                          type.find("blob") != std::string::npos);
    const bool binary = collation && sameNameNoCase(collation, "BINARY");
    Statement others(db,
                     "SELECT (SELECT count(*) FROM sqlite_schema WHERE tbl_name = ?1 COLLATE NOCASE AND type = 'trigger')"
                     " + (SELECT count(*) FROM pragma_index_list(?1) WHERE \"unique\" AND origin <> 'pk')"
                     " + (SELECT count(*) FROM pragma_foreign_key_list(?1)),"
                     " (SELECT sql FROM sqlite_schema WHERE name = ?1 COLLATE NOCASE AND type = 'table')");
    others.bind(1, std::string_view(kTable));
    others.step();
    const std::string tableSql = lowerAscii(others.text(1));
    schema.plain = keyColumns == 1 && textKey && binary && others.integer(0) == 0 &&
                   tableSql.find("check") == std::string::npos;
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
