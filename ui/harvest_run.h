// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A harvest run from the window: the files are read on a thread of their
// own while the window's event loop runs (the thread ends the loop when it
// is done, nothing polls); after half a second a box shows how far it is,
// with a button that cancels it. The addresses are handed over
// only when the whole harvest has ended, so a cancelled one changes nothing.
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

#include "harvest/harvest.h"
#include "text/code_page.h"

class QWidget;

namespace verdalix::ui {

struct HarvestOutcome {
    // In the code page, in order, each with the file it came from.
    std::vector<std::pair<std::string, std::string>> addresses;
    harvest::HarvestSummary summary;
};

// Nothing when the user cancelled.
std::optional<HarvestOutcome> runHarvest(QWidget* parent, const QString& caption, const QStringList& paths,
                                         text::CodePage cp);

// Tests: the next run is cancelled as its first file begins.
void cancelNextHarvest();

}  // namespace verdalix::ui
