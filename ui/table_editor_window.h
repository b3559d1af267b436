// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The table editor window: a grid of the mail list under a navigator bar,
// both looking at the main window's data source, so both windows share one
// table, one current record, one pending record and one filter. Closing the
// window only hides it.
#include <QWidget>

#include <memory>

#include "dns/mail_domain_resolver.h"
#include "text/code_page.h"

class QAction;
class QToolBar;

namespace verdalix::ui {

struct DataSource;
class DbGrid;
class DbNavigator;
class DomainCheckRun;
class FileDialog;
class MailTableModel;

class TForm2 : public QWidget {
    Q_OBJECT
public:
    // The window shows dataSource's table with the main window's code page
    // and font.
    TForm2(DataSource& dataSource, text::CodePage cp, const QFont& font, QWidget* parent = nullptr);
    ~TForm2() override;

    QToolBar* CoolBar1;  // the band bar at the top
    DbNavigator* DBNavigator1;  // the ten navigator buttons
    DbGrid* DBGrid1;  // one row per record, one column per field

    MailTableModel& gridModel() const { return *model_; }

    // The grid's right-click menu: only the suspicious records (checkable),
    // block the current record's address, ask DNS which domains take mail,
    // the records shown as CSV.
    QAction* showSuspiciousAction;
    QAction* blockAddressAction;
    QAction* checkDomainsAction;
    QAction* exportCsvAction;
    FileDialog* CsvDialog;
    // The DNS server and rate the domain check uses (the system's resolver
    // by default).
    dns::ResolverOptions dnsOptions;
    // The domain check running, if one is.
    DomainCheckRun* domainCheck() const { return domainCheck_.get(); }

public slots:
    void FormClose();

signals:
    // The window was closed (hidden); start-up shows the main window then.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showSuspicious(bool on);
    void blockCurrentAddress();
    void checkDomains();
    void exportCsv();

    DataSource& dataSource_;
    MailTableModel* model_;
    std::unique_ptr<FileDialog> csvDialog_;
    std::unique_ptr<DomainCheckRun> domainCheck_;
};

extern TForm2* Form2;

}  // namespace verdalix::ui
