// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A field of the mail list table as the file declares it, and the quoting
// of such names for SQL.
#include <string>

#include "text/primitives.h"

namespace verdalix::store {

// A field of the mail list table as the table itself declares it.
struct FieldDef {
    std::string name;
    bool notNull = false;  // holds a text always, never nothing
    bool comparable = true;  // false for large-object kinds (BLOB)
};

// Quotes an identifier for SQL: "name" with inner quotes doubled.
inline std::string quoteIdentifier(const std::string& name)
{
    return text::quoted(name, '"');
}

}  // namespace verdalix::store
