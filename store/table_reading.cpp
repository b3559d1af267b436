// SPDX-License-Identifier: GPL-3.0-or-later
#include "table_reading.h"

#include <cstring>

#include "mail_record.h"
#include "text/line_breaks.h"
#include "text/primitives.h"
#include "text/program_texts.h"

namespace verdalix::store {

namespace {

// Hands add() the address of every record the table shows, then the summary
// line, each to be followed by CR LF, with the count of lines so far that
// the summary states: an address holding a CR LF pair is more than one line.
template <class Add> void addAddressLines(MailTable& table, text::CodePage cp, long long countBefore, Add&& add)
{
    // First, then one turn of reading the address and moving next per record
    // of the count: one scan of the view gives the same lines and leaves the
    // table on the same record.
    table.first();
    long long count = countBefore;
    table.scanField(table.fieldIndex(field::kAddress), [&](std::string_view a) {
        add(a);
        count += 1 + (std::memchr(a.data(), '\r', a.size()) ? static_cast<long long>(text::countCrLfPairs(a)) : 0);
    });
    add(text::summaryLine(count, cp));
}

}  // namespace

void readAddresses(MailTable& table, text::Pane& right, text::CodePage cp)
{
    if (right.count() != 0) {
        addAddressLines(table, cp, static_cast<long long>(right.count()), [&](std::string_view a) { right.append(a); });
        return;
    }
    // Into an empty pane the lines go as one text the pane keeps as it is:
    // no copy of it, no index of its lines.
    text::BigArray<char> lines;
    addAddressLines(table, cp, 0, [&](std::string_view line) {
        lines.append(line.data(), line.size());
        lines.append(text::kLineBreak.data(), text::kLineBreak.size());
    });
    right.adoptExactText(std::move(lines));
}

void writeAddresses(MailTable& table, text::CodePage cp, const std::function<void(std::string_view)>& write)
{
    constexpr std::size_t kPiece = std::size_t(1) << 20;
    std::string piece;
    piece.reserve(kPiece + 256);
    addAddressLines(table, cp, 0, [&](std::string_view line) {
        piece.append(line).append(text::kLineBreak);
        if (piece.size() >= kPiece) {
            write(piece);
            piece.clear();
        }
    });
    write(piece);
}

std::string filterTextFor(std::string_view field, std::string_view value)
{
    return std::string(field) + "=" + text::quoted(value, '\'');
}

void filterTable(MailTable& table, std::string_view field, std::string_view value)
{
    table.setFilter(filterTextFor(field, value));
    table.setFiltered(true);
}

void unfilterTable(MailTable& table)
{
    table.setFiltered(false);
}

}  // namespace verdalix::store
