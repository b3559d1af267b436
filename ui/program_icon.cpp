// SPDX-License-Identifier: GPL-3.0-or-later
#include "program_icon.h"

namespace verdalix::ui {

// Gathers six square sizes of one picture, 16 to 256 pixels, from resources into one icon.
QIcon programIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    return icon;
}

}  // namespace verdalix::ui
