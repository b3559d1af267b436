// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail_list_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sqlite3.h>

#include "db_errors.h"
#include "mail_record.h"
#include "process_descriptor.h"
#include "text/primitives.h"
#include "text/text_file.h"

namespace verdalix::store {

namespace {

constexpr const auto& kRequiredFields = field::kAll;
const std::string kTable = kMailListTable;
constexpr std::chrono::milliseconds kBusyTimeout {5000};

bool sameNameNoCase(std::string_view a, std::string_view b)
{
    return text::equalNoCase(a, b, text::CodePage::utf8());
}

std::string lowerAscii(std::string_view s)
{
    return text::lowerCase(s, text::CodePage::utf8());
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

off_t sizeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// A name as a message shows it: as it is, or in quotes with its control
// bytes escaped when it holds any (a garbage VERDALIX_DB, say).
std::string shownName(const std::string& path)
{
    const std::string name = text::absolutePath(path);
    bool plain = true;
    for (unsigned char c : name)
        plain = plain && c >= 0x20 && c != 0x7F;
    if (plain)
        return name;
    static const char hex[] = "0123456789abcdef";
    std::string shown = "\"";
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) {
            shown += "\\x";
            shown += hex[c >> 4];
            shown += hex[c & 15];
        } else {
            if (c == '"' || c == '\\')
                shown += '\\';
            shown += static_cast<char>(c);
        }
    }
    return shown + "\"";
}

// What tells that a file changed while it was copied.
struct FileState {
    ino_t ino = 0;
    off_t size = -1;
    timespec modified {};
    timespec changed {};
    off_t log = -1, journal = -1;
    bool operator==(const FileState& o) const
    {
        return ino == o.ino && size == o.size && modified.tv_sec == o.modified.tv_sec &&
            modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
            changed.tv_nsec == o.changed.tv_nsec && log == o.log && journal == o.journal;
    }
};

FileState stateOf(const std::string& path)
{
    FileState state;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        state.ino = st.st_ino;
        state.size = st.st_size;
        state.modified = st.st_mtim;
        state.changed = st.st_ctim;
    }
    state.log = sizeOf(path + "-wal");
    state.journal = sizeOf(path + "-journal");
    return state;
}

// The file's header says WAL mode (bytes 18 and 19 are 2).
bool inWalMode(int fd)
{
    unsigned char header[20] {};
    return ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) && header[18] == 2 &&
        header[19] == 2;
}

// A file this process may not write is read in place only where the engine
// then makes no file of its own beside it: a file with a rollback journal,
// or one in WAL mode whose log and index are there already (kept by the
// program that writes it).
bool readsInPlaceLeavingNothing(const std::string& path, int fd)
{
    struct stat st {};
    return fd >= 0 &&
        (!inWalMode(fd) || (::stat((path + "-wal").c_str(), &st) == 0 && ::stat((path + "-shm").c_str(), &st) == 0));
}

// The file as it stands, copied whole into memory, for a reader that may not
// leave the engine's files beside it: a true snapshot. None while another
// program is changing the file (a log or a journal to apply, or a change
// during the copy).
std::unique_ptr<Database> snapshotOf(const std::string& path, int fd)
{
    const FileState before = stateOf(path);
    if (before.log > 0 || before.journal > 0 || before.size < 0)
        return nullptr;
    const auto size = static_cast<sqlite3_uint64>(before.size);
    auto* bytes = static_cast<unsigned char*>(sqlite3_malloc64(size ? size : 1));
    if (!bytes)
        throw std::bad_alloc();
    sqlite3_uint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, bytes + done, size - done, static_cast<off_t>(done));
        if (n <= 0)
            break;
        done += static_cast<sqlite3_uint64>(n);
    }
    if (done != size || !(stateOf(path) == before)) {
        sqlite3_free(bytes);
        return nullptr;
    }
    if (size >= 20 && bytes[18] == 2 && bytes[19] == 2)
        bytes[18] = bytes[19] = 1;  // the copy has no log: read it as a plain file
    auto db = std::make_unique<Database>(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    const int rc = sqlite3_deserialize(db->handle(), "main", bytes, static_cast<sqlite3_int64>(size),
                                       static_cast<sqlite3_int64>(size),
                                       SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY);
    if (rc != SQLITE_OK)
        throwEngineError(db->handle(), rc);
    db->makeReadOnly();
    return db;
}

// A file this process may not write: read in place where that leaves
// nothing behind that would stop its owner, else from a snapshot; tried
// again for a while as another program begins or ends writing it.
std::unique_ptr<Database> openForReading(const std::string& path)
{
    const int fd = processDescriptor(path);
    if (fd < 0)
        throw EDBEngineError(SQLITE_CANTOPEN, "Cannot open table " + shownName(path) + ": it may not be read");
    constexpr int kAttempts = 40;
    std::string inPlaceError;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0)
            ::usleep(25'000);
        if (readsInPlaceLeavingNothing(path, fd)) {
            auto db = connect(path, SQLITE_OPEN_READONLY);
            try {
                if (canRead(*db))
                    return db;
                inPlaceError = sqlite3_errmsg(db->handle());
            } catch (const EDBEngineError& e) {
                inPlaceError = e.message();
            }
        } else if (auto db = snapshotOf(path, fd)) {
            canRead(*db);
            return db;
        }
    }
    if (!inPlaceError.empty())
        throw EDBEngineError(SQLITE_CANTOPEN, "Cannot open table " + shownName(path) + ": " + inPlaceError);
    throw EDatabaseError("The mail list " + shownName(path) + " changed while it was read; try again");
}

}  // namespace

std::vector<std::string> mailListCompanions(const std::string& path)
{
    return {path, path + "-wal", path + "-shm", path + "-journal"};
}

std::unique_ptr<Database> openMailListFile(const std::string& path, bool readOnly)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw EDBEngineError(SQLITE_CANTOPEN, "Cannot open table " + shownName(path) + ": it is a folder");
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw EDBEngineError(SQLITE_CANTOPEN, "Table does not exist: " + shownName(path));
    const bool writable = !readOnly && ::access(path.c_str(), W_OK) == 0;
    if (writable) {
        auto db = connect(path, SQLITE_OPEN_READWRITE);
        if (canRead(*db)) {
            // FULL makes every commit reach the disk before it counts as
            // done. The file keeps its journal mode: a file the program made
            // is in WAL mode from the start, one another program made stays
            // as that program wants it.
            db->exec("PRAGMA synchronous=FULL");
            return db;
        }
    }
    return openForReading(path);
}

MailListSchema readMailListSchema(Database& db, const std::string& where)
{
    MailListSchema schema;
    int keyColumns = 0;
    std::vector<std::pair<long long, std::string>> keyOrder;
    try {
        Statement info(db, "PRAGMA table_info(" + kTable + ")");
        while (info.step()) {
            FieldDef f;
            f.name = std::string(info.text(1));
            const std::string type = lowerAscii(info.text(2));
            f.comparable = type.find("blob") == std::string::npos;
            f.notNull = info.integer(3) != 0;
            if (info.integer(5) > 0) {
                ++keyColumns;
                keyOrder.emplace_back(info.integer(5), f.name);
            }
            if (info.integer(5) == 1 && sameNameNoCase(f.name, field::kAddress))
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
    std::sort(keyOrder.begin(), keyOrder.end());
    for (auto& [order, name] : keyOrder)
        schema.keyNames.push_back(std::move(name));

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
    // A rowid table lets its key hold NULL; a record another program wrote
    // so reads as the empty text and cannot be changed by its key.
    key.notNull = notNull || withoutRowid;

    const std::string type = lowerAscii(declaredType ? declaredType : "");
    const bool textKey = type.find("int") == std::string::npos &&
        (type.empty() || type.find("char") != std::string::npos || type.find("clob") != std::string::npos ||
         type.find("text") != std::string::npos || type.find("blob") != std::string::npos);
    const bool binary = collation && sameNameNoCase(collation, "BINARY");
    Statement others(
        db,
        "SELECT (SELECT count(*) FROM sqlite_schema WHERE tbl_name = ?1 COLLATE NOCASE AND type = 'trigger')"
        " + (SELECT count(*) FROM pragma_index_list(?1) WHERE \"unique\" AND origin <> 'pk')"
        " + (SELECT count(*) FROM pragma_foreign_key_list(?1)),"
        " (SELECT sql FROM sqlite_schema WHERE name = ?1 COLLATE NOCASE AND type = 'table')");
    others.bind(1, std::string_view(kTable));
    others.step();
    const std::string tableSql = lowerAscii(others.text(1));
    schema.plain =
        keyColumns == 1 && textKey && binary && others.integer(0) == 0 && tableSql.find("check") == std::string::npos;
    return schema;
}

void createMailListFile(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        throw EDatabaseError("File already exists: " + text::absolutePath(path));
    Database db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // Pages of 16 KiB: counting, reading and storing millions of records
    // walk a quarter of the pages (a store pass and a read are about a
    // sixth faster); a single record's change writes 16 KiB to the journal
    // instead of 4, which a person editing records never notices. A file
    // made elsewhere keeps its own.
    db.exec("PRAGMA page_size=16384");
    db.exec("PRAGMA journal_mode=WAL");
    db.exec(createMailListTableStatement().c_str());
}

}  // namespace verdalix::store
