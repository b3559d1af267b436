// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The mail list file: opening an existing one and checking that it holds the
// table the program needs, and creating an empty one.
#include <memory>
#include <string>
#include <vector>

#include "field_def.h"
#include "sqlite_db.h"

namespace verdalix::store {

struct MailListSchema {
    std::vector<FieldDef> fields;  // in the table's order
    int keyField = -1;  // address, the key's first field
    std::vector<std::string> keyNames;  // every field of the key, in the key's order
    // The table is plain: address alone is its key, compared byte for byte
    // as text, and nothing but that key can refuse or change an insert (no
    // other unique index, no CHECK, no foreign key, no trigger). Only then
    // may a store pass write its records in key order.
    bool plain = false;
};

// Opens an existing file, never creating one; read-only when asked, when the
// file may not be written, or when its folder refuses the engine's
// companion files (read-only media): the file is then read as it stands.
// Throws EDBEngineError "Table does not exist: <path>" for a missing file.
std::unique_ptr<Database> openMailListFile(const std::string& path, bool readOnly);

// The fields of the table maillist. Throws EDBEngineError when the file is no
// database, the table is missing, lacks one of the five fields, or is not
// keyed on address; `where` names the file in the message. A key that may
// hold nothing (NULL), as the sqlite3 shell's users often declare it, is
// taken: the program never writes a NULL key.
MailListSchema readMailListSchema(Database& db, const std::string& where);

// Creates an empty mail list file with the table; refuses to touch an
// existing file.
void createMailListFile(const std::string& path);

// The files the engine keeps beside the mail list file: -wal, -shm and
// -journal, with the file itself first.
std::vector<std::string> mailListCompanions(const std::string& path);

}  // namespace verdalix::store
