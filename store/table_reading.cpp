// SPDX-License-Identifier: GPL-3.0-or-later
#include "table_reading.h"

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
    table.scanField(table.fieldIndex(field::kAddress), [&](std::string_view address) { right.append(address); });
    right.append(text::summaryLine(static_cast<long long>(right.count()), cp));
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
