#pragma once
// The table editor window: a grid of the mail list under a navigator bar,
// both looking at the main window's data source.
#include <QWidget>

namespace verdalix::ui {

struct DataSource;

class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(DataSource& dataSource, QWidget* parent = nullptr);
    ~TForm2() override;

protected:
    void closeEvent(QCloseEvent* event) override;

public slots:
    void FormClose();

private:
    DataSource& dataSource_;
};

extern TForm2* Form2;

}  // namespace verdalix::ui
