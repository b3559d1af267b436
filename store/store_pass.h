// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Storing the lines of the right pane as mail list records.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "date_time_stamp.h"
#include "mail_record.h"
#include "mail_table.h"
#include "text/code_page.h"
#include "text/pane.h"
#include "text/progress.h"

namespace verdalix::store {

// What a store pass did with the lines it dealt with, however it ended.
struct StoreSummary {
    long long stored = 0;  // new records, committed; their lines left the pane
    long long alreadyStored = 0;  // held by the list before the pass: they stay in the pane
    long long repeated = 0;  // repeat a line this pass stored: they stay too
    long long emptySwept = 0;  // empty lines the list held already: swept away
    long long blocked = 0;  // on the block list: they stay in the pane

    // One line, the same on every run: "stored=3 already-stored=1 ...".
    std::string line() const;
};

struct StoreOptions {
    // Hears, between two of the pass's transactions, how many lines it has
    // dealt with.
    text::Progress progress;
    // The files imported since the previous pass, for the pass's history.
    std::vector<std::string> files;
    // The file each harvested line came from, for its record's history.
    const SourceOf* sources = nullptr;
    // Filled however the pass ends.
    StoreSummary* summary = nullptr;
};

// For each line of `right`: when the table holds it already it stays;
// otherwise it is stored with the comment, its post office, "1" and a stamp,
// and blanked. Sweeps `right` at the end. An error leaves at once: lines
// stored so far stay stored and blank, nothing is swept. A writable table
// records the pass and the origin of each record it stores, in the same
// transactions as the records. A line on the block list stays in the pane
// as a line stored already would.
void storeLines(text::Pane& right, MailTable& table, std::string_view comment, const StampFormat& stamp,
                text::CodePage cp, const StoreOptions& options = {});

}  // namespace verdalix::store
