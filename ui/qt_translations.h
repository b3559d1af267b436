// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Qt's own texts (file dialogs, standard buttons) and the text panes' own
// menu in the user's language. The program's own texts are not translated.
#include <QLocale>

namespace verdalix::ui {

// Installs Qt's translations for locale on the running application, and
// the panes' menu's (QScintilla's own where it ships them; ours for
// Chinese, which it does not); false when Qt has none for it (English needs
// none).
bool installQtTranslations(const QLocale& locale);

}  // namespace verdalix::ui
