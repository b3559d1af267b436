// SPDX-License-Identifier: GPL-3.0-or-later
#include "table_reading.h"

#include <cstring>

#include "mail_record.h"
#include "text/primitives.h"
#include "text/program_texts.h"

namespace verdalix::store {

void readAddresses(MailTable& table, text::Pane& right, text::CodePage cp)
{
    // First, then one turn of reading the address and moving next per record
    // of the count: one scan of the view gives the same lines and leaves the
    // table on the same record.
    table.first();
    const int address = table.fieldIndex(field::kAddress);
    if (right.count() != 0) {
        table.scanField(address, [&](std::string_view a) { right.append(a); });
        right.append(text::summaryLine(static_cast<long long>(right.count()), cp));
        return;
    }
    // Into an empty pane the lines go as one text the pane keeps as it is:
    // no copy of it, no index of its lines. An address holding a CR LF pair
    // is two lines, as appended it would be.
    text::BigArray<char> lines;
    long long count = 0;
    const auto add = [&](std::string_view line) {
        const std::size_t from = lines.size();
        lines.append(line.data(), line.size());
        lines.append(text::kLineBreak.data(), text::kLineBreak.size());
        if (std::memchr(line.data(), '\r', line.size()) == nullptr) {
            ++count;  // no pair but its own break
            return;
        }
        const std::string_view added(lines.data() + from, lines.size() - from);
        for (std::size_t at = added.find(text::kLineBreak); at != std::string_view::npos;
             at = added.find(text::kLineBreak, at + 2))
            ++count;
    };
    table.scanField(address, add);
    add(text::summaryLine(count, cp));
    right.adoptExactText(std::move(lines));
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
