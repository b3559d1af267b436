// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the two windows reach each other, set up once at start-up: the main
// window's ">修改数据库<" shows the editor, closing the editor shows the main
// window. Neither window knows the other's class.
namespace verdalix::ui {

class TForm1;
class TForm2;

void linkWindows(TForm1& main, TForm2& editor);

}  // namespace verdalix::ui
