// SPDX-License-Identifier: GPL-3.0-or-later
#include "store_session.h"

#include <utility>

namespace verdalix::store {

void StoreSession::store(text::Pane& right, MailTable& table, std::string_view comment, const StampFormat& stamp,
                         text::CodePage cp, StoreSummary& summary, text::Progress progress)
{
    StoreOptions options;
    options.progress = std::move(progress);
    options.files = std::exchange(files_, {});
    // This local takes over the collected sources and must outlive the storeLines call, since the
    // options hold only a pointer to it. Both members are already emptied if the pass throws.
    const SourceOf sources = std::exchange(sources_, {});
    options.sources = &sources;
    options.summary = &summary;
    storeLines(right, table, comment, stamp, cp, options);
}

}  // namespace verdalix::store
