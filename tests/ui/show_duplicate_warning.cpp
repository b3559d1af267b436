// SPDX-License-Identifier: GPL-3.0-or-later
// Shows the duplicate warning through the program's own box, as a store
// pass that meets a stored address does, for the window manager test to
// measure where it stands. Ends when the box is closed.
#include <QApplication>

#include "text/program_texts.h"
#include "ui/message_box.h"
#include "ui/text_conversions.h"
#include "ui/window_font.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setFont(verdalix::ui::windowFont());
    const verdalix::text::CodePage cp = verdalix::text::CodePage::utf8();
    verdalix::ui::MessageBox::warning(nullptr, QStringLiteral("Warning"),
                                      verdalix::ui::fromBytes(verdalix::text::programTexts(cp).duplicateWarning, cp));
    return 0;
}
