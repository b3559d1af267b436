// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Bare e-mail addresses out of whatever a line holds around them: mail
// headers, signatures, mailto: links, Chinese contact lines. An address is a
// local part and a domain as RFC 5321 allows them in practice: the local
// part of letters, digits and !#$%&'*+/=?^_`{|}~.- (no dot at either end,
// no quote at its start),
// the domain of letter-digit-hyphen labels joined by dots, at least two,
// the last of letters. Whatever stands around it (brackets, quotes,
// "mailto:", trailing punctuation, full-width punctuation) is left out; the
// local part keeps its case, the domain is lowered.
#include <string>
#include <string_view>
#include <vector>

#include "code_page.h"
#include "pane.h"

namespace verdalix::text {

// Every address of the line, in order. A two-byte character of code page
// 936 is never read as two single bytes, so its second byte is never taken
// for an "@" or a letter.
std::vector<std::string> bareAddresses(std::string_view line, CodePage cp);

// The pane's lines become the addresses they hold, one per line, in order;
// lines that hold none go. A line ending in "=" (a quoted-printable soft
// line break) is read together with the line after it.
void cleanAddresses(Pane& pane, CodePage cp);

}  // namespace verdalix::text
