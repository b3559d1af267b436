#pragma once
// The table editor window: a grid of the mail list under a navigator bar,
// both looking at the main window's data source, so both windows share one
// table, one current record, one pending record and one filter. Closing the
// window only hides it.
#include <QWidget>

class QToolBar;

namespace verdalix::ui {

struct DataSource;
class DbGrid;
class DbNavigator;
class MailTableModel;

class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(DataSource& dataSource, QWidget* parent = nullptr);
    ~TForm2() override;

    QToolBar* CoolBar1;
    DbNavigator* DBNavigator1;
    DbGrid* DBGrid1;

    MailTableModel& gridModel() const { return *model_; }

public slots:
    void FormClose();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    DataSource& dataSource_;
    MailTableModel* model_;
};

extern TForm2* Form2;

}  // namespace verdalix::ui
