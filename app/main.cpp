// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>

#include "huge_pages.h"
#include "startup.h"

// Offers the restart first, before QApplication exists, then hands over to the start-up code.
int main(int argc, char** argv)
{
    verdalix::app::restartWithHugePagesForMalloc(argv);
    QApplication app(argc, argv);
    return verdalix::app::runApplication(app, QString::fromLocal8Bit(argv[0]));
}
