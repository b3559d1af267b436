// SPDX-License-Identifier: GPL-3.0-or-later
#include "handler_guard.h"

#include "application_title.h"
#include "message_box.h"
#include "text/code_page.h"
#include "text_conversions.h"

namespace verdalix::ui {

void showErrorBox(QWidget* parent, std::string_view message)
{
    // The message goes through errorBoxText while still bytes and only then is decoded with the
    // active code page for Qt.
    MessageBox::error(parent, applicationTitle(), fromBytes(errorBoxText(message), text::activeCodePage()));
}

}  // namespace verdalix::ui
