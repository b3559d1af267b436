// SPDX-License-Identifier: GPL-3.0-or-later
#include "csv_export.h"

#include "mail_table.h"
#include "text/encoding.h"
#include "text/primitives.h"

namespace verdalix::store {

// Writes the table's records as CSV text through a function the caller gives. Records are gathered
// in one buffer as the scan delivers them, and each field is decoded to UTF-8 before csvField
// guards and quotes it, so its tests see the text that is written.
std::string csvField(std::string_view utf8, CsvCells cells)
{
    std::string cell;
    if (cells == CsvCells::Neutralised && !utf8.empty() &&
        std::string_view("=+-@\t\r").find(utf8.front()) != std::string_view::npos)
        cell = "'";
    cell.append(utf8);
    // Tested after the "'" is added, so "=1,2" becomes "'=1,2" inside quotes.
    if (cell.find_first_of(",\"\r\n") == std::string_view::npos)
        return cell;
    return text::quoted(cell, '"');
}

void writeCsv(MailTable& table, text::CodePage cp, const std::function<void(std::string_view)>& write, CsvCells cells)
{
    const int columns[] = {table.fieldIndex(field::kAddress), table.fieldIndex(field::kPostOffice),
                           table.fieldIndex(field::kEnabled), table.fieldIndex(field::kOther),
                           table.fieldIndex(field::kDatetime)};
    std::string rows = "email,post_office,enabled,comment,stored_at\r\n";
    constexpr std::size_t kPiece = std::size_t(1) << 20;
    table.scanRecords([&](const Record& record) {
        bool first = true;
        for (int c : columns) {
            const FieldValue& v = record[static_cast<std::size_t>(c)];
            if (!first)
                rows += ',';
            first = false;
            if (v)
                rows += csvField(text::decodeToUtf8(*v, cp), cells);
        }
        rows += "\r\n";
        // Checked between records, so a piece ends at a row's end and may run past 1 MiB by part
        // of a record.
        if (rows.size() >= kPiece) {
            write(rows);
            rows.clear();
        }
    });
    write(rows);
}

}  // namespace verdalix::store
