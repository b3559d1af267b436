// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pulling the addresses of one post office ("@" domain) or one name suffix
// ("." suffix) out of the right pane into the left pane.
#include <string_view>

#include "code_page.h"
#include "pane.h"

namespace verdalix::text {

// Appends the separator line to `left`; then, for every position p of each
// right-pane line s where the mark byte stands and the length(d) bytes after
// it equal d without regard to case, blanks the line and appends
// substring(s, 1, p + length(d)) to `left`. Sweeps `right` at the end.
void extractByPostOffice(Pane& right, Pane& left, std::string_view domain, CodePage cp);
void extractBySuffix(Pane& right, Pane& left, std::string_view suffix, CodePage cp);

}  // namespace verdalix::text
