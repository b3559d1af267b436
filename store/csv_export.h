// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The records the table shows as CSV for mail tools (RFC 4180): a header
// row email,post_office,enabled,comment,stored_at, then one row per record
// in key order, fields quoted when they hold a comma, a quote or a line
// break, rows ended by CR LF, every text in UTF-8 whatever the code page.
// A spreadsheet runs a cell that begins with "=", "+", "-", "@", a TAB or a
// CR as a formula; such a cell is written behind a "'" (which the
// spreadsheet shows as text and hides), unless the export is raw.
#include <functional>
#include <string>
#include <string_view>

#include "text/code_page.h"

namespace verdalix::store {

class MailTable;

enum class CsvCells { Neutralised, Raw };

void writeCsv(MailTable& table, text::CodePage cp, const std::function<void(std::string_view)>& write,
              CsvCells cells = CsvCells::Neutralised);

// One field as CSV writes it.
std::string csvField(std::string_view utf8, CsvCells cells = CsvCells::Neutralised);

}  // namespace verdalix::store
