// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's start-up order, apart from main so tests can run it.
#include <QString>

class QApplication;

namespace verdalix::app {

// Builds the main window (which opens the table) and the hidden editor
// window, shows the main window and runs the event loop. When the table
// cannot be opened, shows the "Application Error" box, shows no window and
// returns 1. With runLoop false it returns 0 right after showing.
int runApplication(QApplication& app, const QString& executablePath, bool runLoop = true);

// The text of the start-up error box.
QString applicationErrorText(const char* kindName, const QString& module, unsigned long address,
                             const QString& message);

}  // namespace verdalix::app
