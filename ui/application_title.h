// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application's title, which captions the error boxes, and where the
// main window is centred.
#include <QString>

namespace verdalix::ui {

// The executable's file name without its folder, cut at its first ".",
// every character after the first lower-cased: MAILTOOL.EXE gives Mailtool.
QString applicationTitleFor(const QString& executablePath);
const QString& applicationTitle();
void setApplicationTitle(const QString& title);

// Where the main window goes: each term halved on its own, no clamping.
struct Point {
    int left;
    int top;
};
Point centredPosition(int screenWidth, int screenHeight, int windowWidth, int windowHeight);

}  // namespace verdalix::ui
