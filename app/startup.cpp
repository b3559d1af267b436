// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup.h"

#include <QApplication>
#include <QFileInfo>

#include <clocale>
#include <memory>

#include "text/code_page.h"
#include "text/errors.h"
#include "ui/application_title.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/program_icon.h"
#include "ui/qt_translations.h"
#include "ui/table_editor_window.h"
#include "ui/text_conversions.h"
#include "ui/window_links.h"

namespace verdalix::app {

// Sets the process-wide locale, code page, title and icon, builds both windows, then shows the
// first and runs the event loop. The code page is set before the windows because the error path
// decodes messages with it. An exception while the windows are built ends in one error box, its
// text composed here, and exit code 1.
QString applicationErrorText(const char* kindName, const QString& module, unsigned long address, const QString& message)
{
    // Only the low 32 bits are shown, as eight upper-case hex digits: 0x55D0C01A2B3C gives
    // C01A2B3C.
    QString text = QStringLiteral("Exception %1 in module %2 at %3.\n")
                       .arg(QString::fromLatin1(kindName), module,
                            QStringLiteral("%1").arg(address & 0xFFFFFFFFul, 8, 16, QLatin1Char('0')).toUpper());
    text += message;
    // An empty message gets no full stop, and one that ends in a full stop gets no second.
    if (!message.isEmpty() && !message.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

int runApplication(QApplication& app, const QString& executablePath, bool runLoop)
{
    std::setlocale(LC_ALL, "");
    text::setActiveCodePage(text::CodePage::fromLocale());
    ui::setApplicationTitle(ui::applicationTitleFor(executablePath));
    ui::installQtTranslations(QLocale());
    QApplication::setWindowIcon(ui::programIcon());
    QGuiApplication::setDesktopFileName(QString::fromLatin1(ui::kDesktopFileName));

    // Both windows are built before anything shows: a damaged table that
    // the editor's first count trips over is a start-up error too.
    std::unique_ptr<ui::TForm1> form1;
    // Declared after form1 so that it is destroyed first: it is built on form1's data source.
    std::unique_ptr<ui::TForm2> form2;
    try {
        form1 = std::make_unique<ui::TForm1>();
        form2 = std::make_unique<ui::TForm2>(*form1->DataSource1, form1->codePage(), form1->font());
        ui::linkWindows(*form1, *form2);
    } catch (const std::exception& e) {
        // Both windows go before the box opens, in the same order.
        form2.reset();
        form1.reset();
        // Null for a standard exception such as std::bad_alloc, which is then named plain
        // "Exception".
        const auto* known = dynamic_cast<const Exception*>(&e);
        const auto address = reinterpret_cast<unsigned long>(&runApplication);
        ui::MessageBox::applicationError(applicationErrorText(known ? known->kindName() : "Exception",
                                                              QFileInfo(executablePath).fileName(), address,
                                                              ui::fromBytes(e.what(), text::activeCodePage())));
        return 1;
    }
    form1->show();
    if (!runLoop)
        return 0;
    return app.exec();
}

}  // namespace verdalix::app
