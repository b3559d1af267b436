// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// iCalendar and vCard files fold long lines: a line break followed by a
// blank continues the line before. Unfolded before they are read, a fold
// never cuts an address in two ("CN=epfrom\r\n er@gmail.com").
#include <string>
#include <string_view>

namespace verdalix::harvest {

// Whether a UTF-8 text is a calendar or a card: it begins with
// "BEGIN:VCALENDAR" or "BEGIN:VCARD" (letter case aside).
bool isCalendarOrCard(std::string_view utf8);
std::string unfolded(std::string_view utf8);

}  // namespace verdalix::harvest
