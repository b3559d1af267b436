// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's own words about the mail list's history: what a store pass
// did, where a record came from, and the question before an undo.
#include <QString>

#include <optional>
#include <string>

#include "store/store_history.h"
#include "store/store_pass.h"
#include "text/code_page.h"

namespace verdalix::ui {

// Shown by the store button after a pass, until the next one; stoppedBy:
// what ended a pass before its last line (the warning or error shown).
QString storeSummaryNote(const store::StoreSummary& summary, const QString& stoppedBy = {});
// How to reach the undo, shown by the store button before any pass.
QString storeButtonHint();
// The origin of a record, as its row's tooltip in the editor.
QString originNote(const std::optional<store::StorePassRecord>& origin, text::CodePage cp);
QString undoQuestion(const store::UndoPlan& plan);
QString undoDoneNote(long long removed, const store::UndoPlan& plan);
QString nothingToUndoNote();
QString blockQuestion(const QString& address);
QString unblockQuestion(long long addresses);
QString unblockedNote(long long addresses);
QString noneBlockedNote();
// The reason an entry looks undeliverable (text::suspicionOf), in the
// window's words.
QString suspicionNote(const std::string& reason, text::CodePage cp);

}  // namespace verdalix::ui
