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
// line with the count linesNow() gives once the addresses are in: each line
// is to be followed by CR LF.
template <class Add, class Count> void addAddressLines(MailTable& table, text::CodePage cp, Add&& add, Count&& linesNow)
{
    // First, then one turn of reading the address and moving next per record
    // of the count: one scan of the view gives the same lines and leaves the
    // table on the same record.
    table.first();
    table.scanField(table.fieldIndex(field::kAddress), [&](std::string_view a) { add(a); });
    add(text::summaryLine(linesNow(), cp));
}

// The lines addresses make in an empty pane, each followed by CR LF: an
// address holding a CR LF pair is more than one line.
class LinesOfAddresses {
public:
    void count(std::string_view a)
    {
        lines_ += 1 +
            (!a.empty() && std::memchr(a.data(), '\r', a.size()) ? static_cast<long long>(text::countCrLfPairs(a)) : 0);
    }
    long long lines() const { return lines_; }

private:
    long long lines_ = 0;
};

}  // namespace

void readAddresses(MailTable& table, text::Pane& right, text::CodePage cp)
{
    if (right.count() != 0) {
        // The count is the pane's: an empty address appended to an
        // unterminated last line only ends it.
        addAddressLines(
            table, cp, [&](std::string_view a) { right.append(a); },
            [&] { return static_cast<long long>(right.count()); });
        return;
    }
    // Into an empty pane the lines go as one text the pane keeps as it is:
    // no copy of it, no index of its lines.
    text::BigArray<char> lines;
    LinesOfAddresses counted;
    addAddressLines(
        table, cp,
        [&](std::string_view line) {
            counted.count(line);
            lines.append(line.data(), line.size());
            lines.append(text::kLineBreak.data(), text::kLineBreak.size());
        },
        [&] { return counted.lines(); });
    right.adoptExactText(std::move(lines));
}

void writeAddresses(MailTable& table, text::CodePage cp, const std::function<void(std::string_view)>& write)
{
    constexpr std::size_t kPiece = std::size_t(1) << 20;
    std::string piece;
    piece.reserve(kPiece + 256);
    LinesOfAddresses counted;
    addAddressLines(
        table, cp,
        [&](std::string_view line) {
            counted.count(line);
            piece.append(line).append(text::kLineBreak);
            if (piece.size() >= kPiece) {
                write(piece);
                piece.clear();
            }
        },
        [&] { return counted.lines(); });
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
