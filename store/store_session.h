// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the panes were filled from since the last store, kept for the next
// one's history: the files imported or harvested, in order, and the file
// each harvested address came from. The window and the command line keep
// one each and store through it.
#include <string>
#include <string_view>
#include <vector>

#include "store/harvest_sources.h"
#include "store/store_pass.h"

namespace verdalix::store {

class StoreSession {
public:
    // A file whose text went into a pane (its name as the history shows it).
    void imported(std::string file) { files_.push_back(std::move(file)); }
    // An address harvested into the left pane, and the file it was found in.
    void harvested(std::string_view address, std::string_view file) { sources_.add(address, file); }

    // Stores `right` (storeLines) with what was kept since the last store,
    // and starts keeping anew, whether the pass succeeds or not. `summary`
    // tells what the pass did, also when it throws.
    void store(text::Pane& right, MailTable& table, std::string_view comment, const StampFormat& stamp,
               text::CodePage cp, StoreSummary& summary, text::Progress progress = {});

private:
    std::vector<std::string> files_;
    SourceOf sources_;
};

}  // namespace verdalix::store
