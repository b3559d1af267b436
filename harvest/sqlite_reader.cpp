// SPDX-License-Identifier: GPL-3.0-or-later
#include "sqlite_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <vector>

#include "harvest_errors.h"
#include "part_reader.h"

namespace verdalix::harvest {

namespace {

struct Close {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, Close>;

struct Finalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

Statement prepare(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
        return Statement();
    return Statement(s);
}

// A name as an SQL identifier: in double quotes, each one inside doubled.
// The names are the file's own tables, read from its schema.
std::string sqlIdentifier(std::string_view name)
{
    std::string q = "\"";
    for (const char c : name) {
        q += c;
        if (c == '"')
            q += '"';
    }
    return q + "\"";
}

void readTables(sqlite3* db, PartReader& reader, const std::string& where, int depth)
{
    std::vector<std::string> tables;
    {
        const Statement names = prepare(db, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY rowid");
        if (!names)
            throw Skip(std::string("a damaged SQLite file: ") + sqlite3_errmsg(db));
        while (sqlite3_step(names.get()) == SQLITE_ROW)
            if (const auto* name = sqlite3_column_text(names.get(), 0))
                tables.emplace_back(reinterpret_cast<const char*>(name));
    }
    int unreadable = 0;
    for (const std::string& table : tables) {
        const Statement rows = prepare(db, "SELECT * FROM " + sqlIdentifier(table));
        if (!rows) {
            ++unreadable;
            continue;
        }
        const std::string at = where + ":" + table;
        std::string text;
        const int columns = sqlite3_column_count(rows.get());
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                const int type = sqlite3_column_type(rows.get(), c);
                if (type == SQLITE_TEXT) {
                    text.append(reinterpret_cast<const char*>(sqlite3_column_text(rows.get(), c)),
                                static_cast<std::size_t>(sqlite3_column_bytes(rows.get(), c)));
                    text += '\n';
                } else if (type == SQLITE_BLOB && sqlite3_column_bytes(rows.get(), c) > 0) {
                    const std::string_view blob(static_cast<const char*>(sqlite3_column_blob(rows.get(), c)),
                                                static_cast<std::size_t>(sqlite3_column_bytes(rows.get(), c)));
                    reader.unpacked(blob.size());
                    try {
                        reader.readPart(blob, at, depth + 1);
                    } catch (const Skip& skip) {
                        reader.skipped(at, skip.what());
                    }
                }
            }
            if (text.size() >= (std::size_t(1) << 20)) {
                reader.text(text, at);
                text.clear();
            }
        }
        reader.text(text, at);
        if (rc != SQLITE_DONE)
            ++unreadable;
    }
    if (unreadable > 0)
        reader.skipped(where,
                       std::to_string(unreadable) + " of its tables could not be read whole: " + sqlite3_errmsg(db));
}

// A copy of a database and its write-ahead log in a folder of our own,
// gone with it: SQLite applies the log to the copy, and the files another
// program may be writing are only read.
class PrivateCopy {
public:
    PrivateCopy(int fd, const std::optional<std::string>& walPath)
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/verdalix-sqlite-XXXXXX";
        if (!mkdtemp(dir.data()))
            throw Skip("no room for a copy to read its write-ahead log in");
        dir_ = dir;
        if (!copyAll(fd, path()))
            throw Skip("no room for a copy to read its write-ahead log in");
        if (!walPath)
            return;
        const int wal = open(walPath->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (wal < 0)
            throw Skip("its write-ahead log cannot be read");
        const bool copied = copyAll(wal, path() + "-wal");
        close(wal);
        if (!copied)
            throw Skip("no room for a copy to read its write-ahead log in");
    }
    ~PrivateCopy()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    PrivateCopy(const PrivateCopy&) = delete;
    PrivateCopy& operator=(const PrivateCopy&) = delete;

    std::string path() const { return dir_ + "/copy.db"; }

private:
    static bool copyAll(int from, const std::string& to)
    {
        const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out < 0)
            return false;
        std::vector<char> buffer(1 << 20);
        off_t at = 0;
        bool ok = true;
        while (ok) {
            const ssize_t n = pread(from, buffer.data(), buffer.size(), at);
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            at += n;
            for (ssize_t done = 0; ok && done < n;) {
                const ssize_t w = write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
                ok = w > 0;
                done += w > 0 ? w : 0;
            }
        }
        return close(out) == 0 && ok;
    }

    std::string dir_;
};

// The header's file format numbers: 2 for WAL mode.
constexpr std::size_t kWriteVersion = 18, kReadVersion = 19;

bool isWalMode(std::string_view header)
{
    return header.size() > kReadVersion && (header[kWriteVersion] == 2 || header[kReadVersion] == 2);
}

// The write-ahead log beside a database on the disk, when there is one.
std::optional<std::string> walBeside(const std::string& path)
{
    const std::string wal = path + "-wal";
    struct stat st {};
    if (lstat(wal.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return wal;
}

Database openOrSkip(const std::string& uri, int flags)
{
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(uri.c_str(), &raw, flags | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        const std::string why = raw ? sqlite3_errmsg(raw) : "cannot be opened";
        sqlite3_close_v2(raw);
        throw Skip("a damaged SQLite file: " + why);
    }
    return Database(raw);
}

}  // namespace

void readSqlite(std::string_view bytes, PartReader& reader, const std::string& where, int depth)
{
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(raw);
        throw std::bad_alloc();
    }
    const Database db(raw);
    // Read in place: the bytes are neither copied nor written. A file in WAL
    // mode has no log here: its header, copied, says it has none.
    std::string legacy;
    if (isWalMode(bytes)) {
        legacy.assign(bytes);
        legacy[kWriteVersion] = legacy[kReadVersion] = 1;
        bytes = legacy;
    }
    if (sqlite3_deserialize(db.get(), "main", reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())),
                            static_cast<sqlite3_int64>(bytes.size()), static_cast<sqlite3_int64>(bytes.size()),
                            SQLITE_DESERIALIZE_READONLY) != SQLITE_OK)
        throw Skip(std::string("a damaged SQLite file: ") + sqlite3_errmsg(db.get()));
    readTables(db.get(), reader, where, depth);
}

void readSqliteFile(int fd, PartReader& reader, const std::string& where, int depth)
{
    // A file in WAL mode may hold its latest rows in its log only, and
    // SQLite opens none immutable: read a private copy of both, which SQLite
    // may bring together.
    char header[kReadVersion + 1] = {};
    if (pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
        isWalMode(std::string_view(header, sizeof header))) {
        const PrivateCopy copy(fd, depth == 0 ? walBeside(where) : std::nullopt);
        const Database db = openOrSkip("file:" + copy.path(), SQLITE_OPEN_READWRITE);
        readTables(db.get(), reader, where, depth);
        return;
    }
    // Immutable: SQLite takes no lock and reads no journal, so another
    // program's use of the file is never disturbed.
    const Database db = openOrSkip("file:/proc/self/fd/" + std::to_string(fd) + "?immutable=1", SQLITE_OPEN_READONLY);
    readTables(db.get(), reader, where, depth);
}

}  // namespace verdalix::harvest
