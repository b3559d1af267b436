// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_links.h"

#include "main_window.h"
#include "table_editor_window.h"

namespace verdalix::ui {

namespace {

// Visible and in front; a window already shown only comes to the front.
void bringForward(QWidget& window)
{
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace

void linkWindows(TForm1& main, TForm2& editor)
{
    QObject::connect(&main, &TForm1::editTableRequested, &editor, [&editor] { bringForward(editor); });
    QObject::connect(&editor, &TForm2::closed, &main, [&main] { bringForward(main); });
}

}  // namespace verdalix::ui
