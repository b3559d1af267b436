// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the window tests on Qt's offscreen platform: no display needed.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/message_box.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    verdalix::ui::MessageBox::setTesting(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
