// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Bare e-mail addresses out of whatever a line holds around them: mail
// headers, signatures, URLs and mailto: links, assignments and options,
// markup, Chinese contact lines, addresses written to hide from
// harvesters, international addresses. What an address is, and what
// stands around it but is no part of it, is address_scanner's to say; what
// hides one, hidden_addresses'.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "code_page.h"
#include "pane.h"

namespace verdalix::text {

// Every address of the line, in order, in the code page. A two-byte
// character of code page 936 is never read as two single bytes, so its
// second byte is never taken for an "@" or a letter; no character is ever
// cut.
std::vector<std::string> bareAddresses(std::string_view line, CodePage cp);

// The pane's lines become the addresses they hold, one per line, in order;
// lines that hold none go. Where the text is quoted-printable (after a
// "Content-Transfer-Encoding: quoted-printable" header, or where "=XX"
// escapes stand on either line) a line ending in "=" is a soft line break
// and is read together with the next, and the escapes of ASCII characters
// are decoded.
void cleanAddresses(Pane& pane, CodePage cp);

// The addresses of a UTF-8 text whose lines end in LF or CR LF, in order,
// by the rules of cleanAddresses.
void forEachAddressInUtf8Text(std::string_view utf8, const std::function<void(std::string_view)>& visit);

}  // namespace verdalix::text
