// SPDX-License-Identifier: GPL-3.0-or-later
// The grid on a table too large to read whole: it opens, jumps to the end
// and edits there while keeping only a bounded number of rows in memory.
#include <QAbstractItemModelTester>
#include <QToolButton>

#include <sqlite3.h>

#include "ui/db_grid.h"
#include "ui/db_navigator.h"
#include "ui/mail_table_model.h"
#include "ui/table_editor_window.h"
#include "ui/window_links.h"
#include "window_fixture.h"

using namespace verdalix;

namespace {

class BigTable : public ::testing::Test {
protected:
    static constexpr int kRecords = 50'000;

    void SetUp() override
    {
        path_ =
            (std::filesystem::temp_directory_path() / ("verdalix-big-" + std::to_string(::getpid()) + ".db")).string();
        std::filesystem::remove(path_);
        store::createMailListFile(path_);
        store::Database db(path_, SQLITE_OPEN_READWRITE);
        db.exec("BEGIN");
        store::Statement insert(db, "INSERT INTO maillist(address, Enabled) VALUES(?, '1')");
        for (int i = 0; i < kRecords; ++i) {
            char key[32];
            std::snprintf(key, sizeof key, "user%06d@example.com", i);
            insert.bind(1, std::string_view(key));
            insert.run();
        }
        db.exec("COMMIT");
        ui::MessageBox::setTesting(true);
        form_ = std::make_unique<ui::TForm1>(path_);
        editor_ = std::make_unique<ui::TForm2>(*form_->DataSource1, form_->codePage(), form_->font());
        ui::linkWindows(*form_, *editor_);
        editor_->show();
    }
    void TearDown() override
    {
        editor_.reset();
        form_.reset();
        std::filesystem::remove(path_);
        std::filesystem::remove(path_ + "-wal");
        std::filesystem::remove(path_ + "-shm");
    }

    std::string path_;
    std::unique_ptr<ui::TForm1> form_;
    std::unique_ptr<ui::TForm2> editor_;
};

}  // namespace

TEST_F(BigTable, JumpsToTheEndAndEditsThereReadingOnlyAFewPages)
{
    ui::MailTableModel& model = editor_->gridModel();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), kRecords);

    QTest::mouseClick(editor_->DBNavigator1->button(ui::DbNavigator::nbLast), Qt::LeftButton);
    EXPECT_EQ(editor_->DBGrid1->currentIndex().row(), kRecords - 1);
    EXPECT_EQ(model.index(kRecords - 1, 0).data().toString(), "user049999@example.com");
    EXPECT_EQ(model.index(kRecords / 2, 0).data().toString(), "user025000@example.com");
    for (int row = 0; row < kRecords; row += 997)
        model.index(row, 0).data();  // a scroll through the whole table
    EXPECT_LE(model.cachedRecordCount(), ui::MailTableModel::kMaxPages * ui::MailTableModel::kPageSize);

    form_->Table1->edit();
    form_->Table1->setField("other", std::string("edited"));
    QTest::mouseClick(editor_->DBNavigator1->button(ui::DbNavigator::nbPost), Qt::LeftButton);
    EXPECT_EQ(model.index(kRecords - 1, 3).data().toString(), "edited");
    EXPECT_EQ(editor_->DBGrid1->currentIndex().row(), kRecords - 1);

    QTest::keyClick(editor_->DBGrid1, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(editor_->DBGrid1->currentIndex().row(), 0);
    EXPECT_EQ(form_->Table1->fieldText("address"), "user000000@example.com");
}
