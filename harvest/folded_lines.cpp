// SPDX-License-Identifier: GPL-3.0-or-later
#include "folded_lines.h"

#include "text/primitives.h"

namespace verdalix::harvest {

bool isCalendarOrCard(std::string_view utf8)
{
    if (utf8.starts_with("\xEF\xBB\xBF"))
        utf8.remove_prefix(3);
    while (!utf8.empty() &&
           (utf8.front() == ' ' || utf8.front() == '\t' || utf8.front() == '\r' || utf8.front() == '\n'))
        utf8.remove_prefix(1);
    return text::startsWithNoCase(utf8, "BEGIN:VCALENDAR") || text::startsWithNoCase(utf8, "BEGIN:VCARD");
}

std::string unfolded(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const std::size_t lf = utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n' ? i + 1 : i;
        if (utf8[lf] == '\n' && lf + 1 < utf8.size() && (utf8[lf + 1] == ' ' || utf8[lf + 1] == '\t')) {
            i = lf + 1;  // the break and the one blank after it
            continue;
        }
        out += utf8[i];
    }
    return out;
}

}  // namespace verdalix::harvest
