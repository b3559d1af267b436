// SPDX-License-Identifier: GPL-3.0-or-later
#include "cursors.h"

#include <QApplication>

namespace verdalix::ui {

BusyCursor::BusyCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor()
{
    QApplication::restoreOverrideCursor();
}

// Pushes an arrow only over an existing override cursor. pushed_ records that, so the destructor
// pops exactly what was pushed here and leaves an outer guard's cursor in place.
NormalCursor::NormalCursor() : pushed_(QApplication::overrideCursor() != nullptr)
{
    if (pushed_)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
}

NormalCursor::~NormalCursor()
{
    if (pushed_)
        QApplication::restoreOverrideCursor();
}

}  // namespace verdalix::ui
