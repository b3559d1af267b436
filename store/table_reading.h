// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading the mail list into the right pane, and the table filter's two
// buttons.
#include <functional>
#include <string>
#include <string_view>

#include "mail_table.h"
#include "text/code_page.h"
#include "text/pane.h"

namespace verdalix::store {

// Appends the address of every record the table shows, then the summary line
// counting every line of the pane.
void readAddresses(MailTable& table, text::Pane& right, text::CodePage cp);
// The text reading the list into an empty pane gives it, handed to write in
// pieces as the records are read, never whole in memory.
void writeAddresses(MailTable& table, text::CodePage cp, const std::function<void(std::string_view)>& write);

// The table filter text for a field box text and a value box text:
// field='value' with the value's single quotes doubled.
std::string filterTextFor(std::string_view field, std::string_view value);

void filterTable(MailTable& table, std::string_view field, std::string_view value);
void unfilterTable(MailTable& table);

}  // namespace verdalix::store
