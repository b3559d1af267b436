#include "table_reading.h"

#include "text/program_texts.h"

namespace verdalix::store {

void readAddresses(MailTable& table, text::Pane& right, text::CodePage cp)
{
    table.first();
    const long long n = table.recordCount();
    const int address = table.fieldIndex("address");
    for (long long k = 0; k < n; ++k) {
        const FieldValue& v = table.value(address);
        right.append(v ? std::string_view(*v) : std::string_view());
        table.next();
    }
    right.append(text::summaryLine(static_cast<long long>(right.count()), cp));
}

std::string filterTextFor(std::string_view field, std::string_view value)
{
    std::string text(field);
    text += "='";
    for (char c : value) {
        text += c;
        if (c == '\'')
            text += '\'';
    }
    text += '\'';
    return text;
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
