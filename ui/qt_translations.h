#pragma once
// Qt's own texts (file dialogs, standard buttons) in the user's language.
// The program's own texts are not translated.
#include <QLocale>

namespace verdalix::ui {

// Installs Qt's translations for locale on the running application; false
// when there are none for it (English needs none).
bool installQtTranslations(const QLocale& locale);

}  // namespace verdalix::ui
