// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The table filter's expression language, compiled to an SQL condition whose
// literals are all bound parameters and whose names are all fields the
// table declares.
//
//   expr       := and { OR and }
//   and        := not { AND not }
//   not        := NOT not | '(' expr ')' | comparison
//   comparison := operand [ ( = | <> | < | > | <= | >= ) operand | IS [NOT] NULL ]
//   operand    := name | [any text] | 'literal' | number
//
// Comparisons are byte for byte and case-sensitive. In = and <>, a literal
// of 2 bytes or more whose last byte is "*" means "begins with" the bytes
// before that "*". A field that holds nothing compares as the empty text.
#include <string>
#include <string_view>
#include <vector>

#include "field_def.h"
#include "text/code_page.h"

namespace verdalix::store {

struct CompiledFilter {
    std::string sql;  // a condition for a WHERE clause
    std::vector<std::string> params;  // bound in order to its "?" marks
};

// Throws EDatabaseError with the message the user sees; a name that is not
// a field gets "<tableName>: Field '<name>' not found".
CompiledFilter compileFilter(std::string_view expression, const std::vector<FieldDef>& fields,
                             std::string_view tableName, text::CodePage cp);

// The smallest text greater than every text that begins with prefix, or
// empty when there is none (the prefix is all 0xFF bytes).
std::string prefixUpperBound(std::string_view prefix);

}  // namespace verdalix::store
