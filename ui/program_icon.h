// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's icon, the one the desktop entry names, at every size it is
// drawn in; and the desktop entry's name, which ties the windows to it.
#include <QIcon>

namespace verdalix::ui {

inline constexpr const char* kDesktopFileName = "org.verdalix.Verdalix";

QIcon programIcon();

}  // namespace verdalix::ui
