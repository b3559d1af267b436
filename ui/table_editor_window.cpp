#include "table_editor_window.h"

#include <QCloseEvent>

#include "main_window.h"

namespace verdalix::ui {

TForm2* Form2 = nullptr;

TForm2::TForm2(DataSource& dataSource, QWidget* parent) : QWidget(parent, Qt::Window), dataSource_(dataSource)
{
    setObjectName("Form2");
    setWindowTitle(QStringLiteral("Form2"));
    resize(536, 348);
    move(203, 163);
    Form2 = this;
}

TForm2::~TForm2()
{
    if (Form2 == this)
        Form2 = nullptr;
}

void TForm2::closeEvent(QCloseEvent* event)
{
    FormClose();
    // Closing only hides the window.
    event->accept();
}

void TForm2::FormClose()
{
    if (Form1) {
        Form1->show();
        Form1->raise();
        Form1->activateWindow();
    }
}

}  // namespace verdalix::ui
