// SPDX-License-Identifier: GPL-3.0-or-later
#include "table_editor_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QSignalBlocker>
#include <QToolBar>
#include <QVBoxLayout>

#include "application_title.h"
#include "cursors.h"
#include "data_source.h"
#include "db_grid.h"
#include "db_navigator.h"
#include "domain_check_run.h"
#include "file_dialog.h"
#include "handler_guard.h"
#include "mail_table_model.h"
#include "message_box.h"
#include "store/csv_export.h"
#include "store/list_maintenance.h"
#include "store/mail_table.h"
#include "store_notes.h"
#include "text/text_file.h"
#include "text_conversions.h"

namespace verdalix::ui {

// Builds the window that shows the mail table in a grid, and carries out the commands of the
// grid's right-click menu. Navigator, model and commands all work on the one table in
// dataSource_.dataSet, so that must exist before the window is made. The window also hangs a hook
// on the table, which the destructor takes off again. Closing hides the window and emits closed;
// Form2 points to the window made last until that one is destroyed.
TForm2* Form2 = nullptr;

TForm2::TForm2(DataSource& dataSource, text::CodePage cp, const QFont& font, QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint |
                  Qt::WindowTitleHint),
      dataSource_(dataSource)
{
    setObjectName("Form2");
    setWindowTitle(QStringLiteral("Form2"));
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(font);
    resize(536, 348);
    move(203, 163);

    store::MailTable& table = *dataSource_.dataSet;
    // Made before the grid, which takes it by reference; its code page later serves the block
    // question, the domain check and the export too.
    model_ = new MailTableModel(table, cp, this);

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

    showSuspiciousAction = new QAction(QStringLiteral("只显示可疑记录"), this);
    showSuspiciousAction->setObjectName("showSuspicious");
    showSuspiciousAction->setCheckable(true);
    connect(showSuspiciousAction, &QAction::toggled, this, &TForm2::showSuspicious);
    blockAddressAction = new QAction(QStringLiteral("屏蔽此地址（不再存入）…"), this);
    blockAddressAction->setObjectName("blockAddress");
    connect(blockAddressAction, &QAction::triggered, this, &TForm2::blockCurrentAddress);
    checkDomainsAction = new QAction(QStringLiteral("检查域名"), this);
    checkDomainsAction->setObjectName("checkDomains");
    connect(checkDomainsAction, &QAction::triggered, this, &TForm2::checkDomains);
    exportCsvAction = new QAction(QStringLiteral("导出为 CSV…"), this);
    exportCsvAction->setObjectName("exportCsv");
    connect(exportCsvAction, &QAction::triggered, this, &TForm2::exportCsv);
    // The grid's own actions become its right-click menu, in the order they are added below.
    DBGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    DBGrid1->addActions({showSuspiciousAction, blockAddressAction, checkDomainsAction, exportCsvAction});
    csvDialog_ = std::make_unique<FileDialog>(FileDialog::Mode::Save, QStringList {QStringLiteral("CSV (*.csv)")},
                                              QStringLiteral("csv"), QStringLiteral("MailList"));
    // A plain pointer to the dialog that csvDialog_ owns; it must not be deleted through this
    // name.
    CsvDialog = csvDialog_.get();

    // Whatever settles the pending record, in either window, first writes
    // what is being typed into a cell.
    table.beforeSettle = [grid = DBGrid1] { grid->commitOpenEditor(); };
    Form2 = this;
}

TForm2::~TForm2()
{
    // A check still running works on the table and was given this window, so it ends first, while
    // both are whole.
    domainCheck_.reset();
    // The hook holds a bare pointer to the grid: left in place, it would be called on a grid that
    // is gone. The table itself may have ended earlier, hence the test.
    if (dataSource_.dataSet)
        dataSource_.dataSet->beforeSettle = nullptr;
    // A window made later may have taken the name over; its pointer is then left alone.
    if (Form2 == this)
        Form2 = nullptr;
}

void TForm2::showSuspicious(bool on)
{
    runHandler(this, [&] { dataSource_.dataSet->setSuspiciousOnly(on); });
    // Where switching failed, the box shows what is in force.
    const QSignalBlocker quiet(showSuspiciousAction);
    // Setting the tick back emits toggled, which would call this method again; the blocker above
    // keeps that quiet.
    showSuspiciousAction->setChecked(dataSource_.dataSet->suspiciousOnly());
}

void TForm2::blockCurrentAddress()
{
    runHandler(this, [&] {
        store::MailTable& table = *dataSource_.dataSet;
        // Without a current record there is no address to block, and a record in the middle of an
        // edit is left alone.
        if (!table.hasCurrent() || table.isEditing())
            return;
        // The bytes are copied before the question opens, so the address blocked is the one asked
        // about. They go to the store undecoded; decoding is for the question's text.
        const std::string address = table.fieldText(table.keyField());
        const text::CodePage cp = model_->codePage();
        if (MessageBox::confirm(this, applicationTitle(), blockQuestion(fromBytes(address, cp))) !=
            MessageBox::Answer::Ok)
            return;
        store::blockAddress(table, address);
    });
}

void TForm2::checkDomains()
{
    // A check outlives this call, and domainCheck_ is set for as long as it runs: one at a time.
    if (domainCheck_)
        return;
    runHandler(this, [&] {
        domainCheck_ = std::make_unique<DomainCheckRun>(*dataSource_.dataSet, model_->codePage(), dnsOptions, this);
        // Reached once the run exists. If making it throws, domainCheck_ stays empty and the
        // command stays enabled.
        checkDomainsAction->setEnabled(false);
        connect(domainCheck_.get(), &DomainCheckRun::finished, this, [this] {
            checkDomainsAction->setEnabled(true);
            // The run is still inside its own signal here, so it must not be deleted on the spot.
            // release() empties domainCheck_, letting the next check start, and deleteLater()
            // frees the run once control is back in the event loop.
            domainCheck_.release()->deleteLater();
        });
    });
}

void TForm2::exportCsv()
{
    runHandler(this, [&] {
        const std::optional<QString> chosen = CsvDialog->execute(this);
        if (!chosen)
            return;
        // Made after the dialog has closed, so the busy cursor covers the writing and not the
        // choosing; it ends with the block, also when writing throws.
        const BusyCursor busy;
        store::MailTable& table = *dataSource_.dataSet;
        // The file name goes over in the file system's encoding, the contents in the model's code
        // page. writeCsv hands its text piece by piece to write, so no whole copy is built here.
        text::writeTextFile(QFile::encodeName(*chosen).toStdString(),
                            [&](const std::function<void(std::string_view)>& write) {
                                store::writeCsv(table, model_->codePage(), write);
                            });
    });
}

void TForm2::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();  // hidden, not destroyed
}

// Called by closeEvent before the window is hidden, so those connected to closed still find it on
// screen.
void TForm2::FormClose()
{
    emit closed();
}

}  // namespace verdalix::ui
