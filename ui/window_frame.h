// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The frame the window manager will draw around a top-level window, known
// before the window is first mapped, so the window can be placed by its
// outer size from the start.
#include <QMargins>

class QWidget;

namespace verdalix::ui {

// Asks the window manager for the frame extents of window (creating its
// native window, not showing it) and waits briefly for the answer. No frame
// where there is no window manager, or one that does not answer.
QMargins expectedFrameMargins(QWidget* window);

// Places a top-level window, not yet shown, so that its outer frame (title
// bar and borders included) stands centred on the primary screen.
void centreByOuterFrame(QWidget* window);

}  // namespace verdalix::ui
