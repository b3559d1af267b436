// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The import button's words about what it last did: a file imported into
// the left pane, the same text again, an import or harvest that stopped,
// and what a harvest read.
#include <QString>

#include "harvest/harvest.h"
#include "text/code_page.h"

namespace verdalix::ui {

QString importedNote(const QString& file, long long lines);
QString sameTextNote(const QString& file);
// An import that did not end: cancelled, or failed with the error shown.
QString importStoppedNote(const QString& file, bool cancelled);
QString harvestNote(const harvest::HarvestSummary& summary, text::CodePage cp);
QString harvestCancelledNote();

}  // namespace verdalix::ui
