// SPDX-License-Identifier: GPL-3.0-or-later
#include "sqlite_reader.h"

#include <memory>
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
std::string quoted(std::string_view name)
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
        const Statement rows = prepare(db, "SELECT * FROM " + quoted(table));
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

}  // namespace

void readSqlite(std::string_view bytes, PartReader& reader, const std::string& where, int depth)
{
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(raw);
        throw std::bad_alloc();
    }
    const Database db(raw);
    // Read in place: the bytes are neither copied nor written.
    if (sqlite3_deserialize(db.get(), "main", reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())),
                            static_cast<sqlite3_int64>(bytes.size()), static_cast<sqlite3_int64>(bytes.size()),
                            SQLITE_DESERIALIZE_READONLY) != SQLITE_OK)
        throw Skip(std::string("a damaged SQLite file: ") + sqlite3_errmsg(db.get()));
    readTables(db.get(), reader, where, depth);
}

void readSqliteFile(int fd, PartReader& reader, const std::string& where, int depth)
{
    // Immutable: SQLite takes no lock and reads no journal, so another
    // program's use of the file is never disturbed.
    const std::string uri = "file:/proc/self/fd/" + std::to_string(fd) + "?immutable=1";
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(uri.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        const std::string why = raw ? sqlite3_errmsg(raw) : "cannot be opened";
        sqlite3_close_v2(raw);
        throw Skip("a damaged SQLite file: " + why);
    }
    const Database db(raw);
    readTables(db.get(), reader, where, depth);
}

}  // namespace verdalix::harvest
