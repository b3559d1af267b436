// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// iCalendar, vCard and LDIF files fold long lines: a line break followed
// by a blank continues the line before. Unfolded before they are read, a
// fold never cuts an address in two ("CN=epfrom\r\n er@gmail.com"). LDIF
// gives a value in base64 after "::" ("mail:: bGlAeC5leGFtcGxl"): such
// values are read decoded.
#include <string>
#include <string_view>

namespace verdalix::harvest {

// Whether a UTF-8 text is a calendar or a card: it begins with
// "BEGIN:VCALENDAR" or "BEGIN:VCARD" (letter case aside).
bool isCalendarOrCard(std::string_view utf8);
std::string unfolded(std::string_view utf8);

// A calendar's or card's text with its lines unfolded and the values of
// vCard 2.1 decoded: "ENCODING=QUOTED-PRINTABLE" (whose lines ending in
// "=" continue on the next, blank or not) and "CHARSET=..." (the value's
// bytes in that character set, made UTF-8).
std::string cardText(std::string_view utf8);

// Whether a UTF-8 text is LDIF: its first line that is no comment begins
// with "version:" or "dn:".
bool isLdif(std::string_view utf8);
// An LDIF text unfolded, its base64 values decoded where they are text.
std::string ldifText(std::string_view utf8);

}  // namespace verdalix::harvest
