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

}  // namespace verdalix::ui
