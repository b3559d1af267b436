#pragma once
// Storing the lines of the right pane as mail list records.
#include <functional>
#include <string>
#include <string_view>

#include "date_time_stamp.h"
#include "mail_table.h"
#include "text/code_page.h"
#include "text/pane.h"
#include "text/progress.h"

namespace verdalix::store {

// The line's post office: from its last "@" to its end, lower-cased; empty
// when it holds no "@".
std::string postOfficeOf(std::string_view line, text::CodePage cp);

// For each line of `right`: when the table holds it already it stays;
// otherwise it is stored with the comment, its post office, "1" and a stamp,
// and blanked. Sweeps `right` at the end. An error leaves at once: lines
// stored so far stay stored and blank, nothing is swept.
// progress hears, between two of its transactions, how many lines the pass
// has dealt with.
void storeLines(text::Pane& right, MailTable& table, std::string_view comment, const StampFormat& stamp,
                text::CodePage cp, const text::Progress& progress = {});

// The post-error rule of every post of the table: a key violation calls
// showDuplicateWarning and ends in the silent abort; any other error is
// left to fail.
MailTable::PostErrorHandler duplicateWarningRule(std::function<void()> showDuplicateWarning);

}  // namespace verdalix::store
