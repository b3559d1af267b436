#include "table_editor_window.h"

#include <QCloseEvent>
#include <QToolBar>
#include <QVBoxLayout>

#include "db_grid.h"
#include "db_navigator.h"
#include "mail_table_model.h"
#include "main_window.h"

namespace verdalix::ui {

TForm2* Form2 = nullptr;

TForm2::TForm2(DataSource& dataSource, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint |
                          Qt::WindowTitleHint),
      dataSource_(dataSource)
{
    setObjectName("Form2");
    setWindowTitle(QStringLiteral("Form2"));
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    if (Form1)
        setFont(Form1->font());
    resize(536, 348);
    move(203, 163);

    store::MailTable& table = *dataSource_.dataSet;
    model_ = new MailTableModel(table, Form1 ? Form1->codePage() : text::activeCodePage(), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    CoolBar1 = new QToolBar(this);
    CoolBar1->setObjectName("CoolBar1");
    DBNavigator1 = new DbNavigator(table, CoolBar1);
    CoolBar1->addWidget(DBNavigator1);
    layout->addWidget(CoolBar1);
    DBGrid1 = new DbGrid(*model_, this);
    DBGrid1->setObjectName("DBGrid1");
    layout->addWidget(DBGrid1, 1);

    // Whatever settles the pending record, in either window, first writes
    // what is being typed into a cell.
    table.beforeSettle = [grid = DBGrid1] { grid->commitOpenEditor(); };
    Form2 = this;
}

TForm2::~TForm2()
{
    if (dataSource_.dataSet)
        dataSource_.dataSet->beforeSettle = nullptr;
    if (Form2 == this)
        Form2 = nullptr;
}

void TForm2::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();  // hidden, not destroyed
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
