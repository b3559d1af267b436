// SPDX-License-Identifier: GPL-3.0-or-later
// The grid on a table too large to read whole: it opens, jumps to the end
// and edits there while keeping only a bounded number of rows in memory.
#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>

#include <future>
#include <sqlite3.h>

#include "store/count_ahead.h"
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

    static std::string keyOf(long long record)
    {
        char key[32];
        std::snprintf(key, sizeof key, "user%06lld@example.com", record);
        return key;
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

// On a view larger than the grid's window the grid lays out only the window;
// it follows the table's moves past it, slides as the user scrolls near its
// edges, and every row it shows is the record at its place in the view.
TEST_F(BigTable, AViewLargerThanTheWindowIsShownThroughAWindowThatMoves)
{
    const long long wholeWindow = ui::MailTableModel::windowRows();
    ui::MailTableModel::setWindowRows(1000);
    editor_ = std::make_unique<ui::TForm2>(*form_->DataSource1, form_->codePage(), form_->font());
    ui::linkWindows(*form_, *editor_);
    editor_->resize(600, 400);
    editor_->show();
    ui::MailTableModel& model = editor_->gridModel();
    ui::DbGrid* grid = editor_->DBGrid1;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto keyAt = [&](int row) { return model.index(row, 0).data().toString().toStdString(); };
    const auto currentRecord = [&] { return model.windowStart() + grid->currentIndex().row(); };
    EXPECT_EQ(model.rowCount(), 1000);
    EXPECT_EQ(model.windowStart(), 0);

    // Moves of the table past the window.
    QTest::mouseClick(editor_->DBNavigator1->button(ui::DbNavigator::nbLast), Qt::LeftButton);
    EXPECT_EQ(currentRecord(), kRecords - 1);
    EXPECT_EQ(keyAt(grid->currentIndex().row()), keyOf(kRecords - 1));
    EXPECT_TRUE(model.windowReachesEnd());
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(model.windowStart(), 0);
    EXPECT_EQ(currentRecord(), 0);
    ASSERT_TRUE(form_->Table1->findKey(keyOf(30'000)));
    EXPECT_EQ(currentRecord(), 30'000);
    EXPECT_EQ(keyAt(grid->currentIndex().row()), keyOf(30'000));

    // A scroll near the window's end slides it: the top row keeps its record.
    grid->setFocus();
    const int last = model.windowCount() - 1;
    grid->verticalScrollBar()->setValue(last);
    QCoreApplication::processEvents();
    const long long top = model.windowStart() + grid->rowAt(0);
    EXPECT_GE(top, model.windowStart());
    EXPECT_GT(model.windowCount() - grid->rowAt(0), 100) << "the window moved on";
    EXPECT_EQ(keyAt(grid->rowAt(0)), keyOf(top));

    // Down through the window's last row goes on record by record.
    grid->setCurrentIndex(model.index(grid->rowAt(0), 0));
    const long long from = currentRecord(), windowFrom = model.windowStart();
    EXPECT_EQ(form_->Table1->fieldText("address"), keyOf(from));
    for (int k = 0; k < 600; ++k) {
        QTest::keyClick(grid, Qt::Key_Down);
        QCoreApplication::processEvents();  // the grid slides its window
    }
    EXPECT_GT(model.windowStart(), windowFrom);
    EXPECT_EQ(currentRecord(), from + 600);
    EXPECT_EQ(form_->Table1->fieldText("address"), keyOf(from + 600));
    EXPECT_EQ(form_->Table1->state(), store::DataSetState::Browse);

    // An edit in a moved window writes the record shown.
    grid->setCurrentIndex(model.index(grid->currentIndex().row() - 5, 3));
    EXPECT_EQ(form_->Table1->fieldText("address"), keyOf(from + 595));
    QTest::keyClick(grid, Qt::Key_F2);
    QLineEdit* line = nullptr;
    for (QLineEdit* open : grid->viewport()->findChildren<QLineEdit*>())
        line = open->isVisible() ? open : line;
    ASSERT_NE(line, nullptr);
    QTest::keyClicks(line, "x");
    QTest::keyClick(line, Qt::Key_Return);
    QCoreApplication::processEvents();  // the delegate commits on a queued call
    QTest::mouseClick(editor_->DBNavigator1->button(ui::DbNavigator::nbPost), Qt::LeftButton);
    EXPECT_EQ(form_->Table1->state(), store::DataSetState::Browse);
    ASSERT_TRUE(form_->Table1->findKey(keyOf(from + 595)));
    EXPECT_EQ(form_->Table1->fieldText("other"), "x");
    EXPECT_EQ(keyAt(grid->currentIndex().row()), keyOf(from + 595));

    // Down on the view's last record, and only there, begins a new one.
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(form_->Table1->state(), store::DataSetState::Insert);
    EXPECT_TRUE(model.isPendingRow(grid->currentIndex().row()));
    EXPECT_EQ(grid->currentIndex().row(), model.rowCount() - 1);
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_EQ(form_->Table1->state(), store::DataSetState::Browse);

    // Scrolled to any place of the view, the grid shows that record.
    for (long long record : {0LL, 12'345LL, 49'000LL, 777LL}) {
        grid->scrollToViewRow(record);
        EXPECT_EQ(keyAt(grid->rowAt(0)), keyOf(record)) << record;
    }

    // A delete in the middle: the rows around the record after it, read by
    // key from it, each show the record at its place.
    ASSERT_TRUE(form_->Table1->findKey(keyOf(25'000)));
    ui::MessageBox::setNextAnswer(ui::MessageBox::Answer::Ok);
    QTest::mouseClick(editor_->DBNavigator1->button(ui::DbNavigator::nbDelete), Qt::LeftButton);
    ASSERT_EQ(currentRecord(), 25'000);
    EXPECT_EQ(keyAt(grid->currentIndex().row()), keyOf(25'001));
    for (int row = grid->currentIndex().row() - 450; row < grid->currentIndex().row() + 450; row += 7) {
        const long long place = model.windowStart() + row;
        EXPECT_EQ(keyAt(row), keyOf(place < 25'000 ? place : place + 1)) << place;
    }
    editor_.reset();
    ui::MailTableModel::setWindowRows(wholeWindow);
}

// The count made beside the table, held back before it reads while a test
// looks; let go at the latest as the test ends, so the thread can end.
class HeldCount {
public:
    HeldCount()
    {
        store::CountAhead::setStageHook([held = held_](store::CountAhead::Stage stage) {
            if (stage == store::CountAhead::Stage::Reading)
                held.wait();
        });
    }
    ~HeldCount()
    {
        letGo();
        store::CountAhead::setStageHook({});
    }
    void letGo()
    {
        if (!letGo_)
            go_.set_value();
        letGo_ = true;
    }

private:
    std::promise<void> go_;
    std::shared_future<void> held_ = go_.get_future().share();
    bool letGo_ = false;
};

// The editor opens on a view larger than its window while the view is still
// being counted: the window's rows are the first records of the view (the
// last of them read forward, not back from an end the model cannot know
// yet), and the first move that needs the whole count waits for it. A view
// that fits the window is counted at once, without waiting.
TEST_F(BigTable, TheEditorOpensBeforeTheViewIsCounted)
{
    const long long wholeWindow = ui::MailTableModel::windowRows();
    for (const long long windowRows : {10'000LL, static_cast<long long>(kRecords)}) {
        SCOPED_TRACE(windowRows);
        editor_.reset();
        form_.reset();  // its count ended long ago: only the new one is held
        HeldCount held;
        form_ = std::make_unique<ui::TForm1>(path_);
        ui::MailTableModel::setWindowRows(windowRows);
        editor_ = std::make_unique<ui::TForm2>(*form_->DataSource1, form_->codePage(), form_->font());
        ui::linkWindows(*form_, *editor_);
        editor_->show();
        ui::MailTableModel& model = editor_->gridModel();
        ui::DbGrid* grid = editor_->DBGrid1;
        const auto keyAt = [&](int row) { return model.index(row, 0).data().toString().toStdString(); };
        EXPECT_EQ(model.rowCount(), windowRows);
        EXPECT_EQ(model.windowReachesEnd(), windowRows == kRecords);
        for (const int row : {9999, 9998, 9216, 9215, 256, 255, 0})
            EXPECT_EQ(keyAt(row), keyOf(row)) << row;
        if (windowRows == kRecords) {
            EXPECT_EQ(model.viewCount(), kRecords);
        }

        held.letGo();
        QTest::mouseClick(editor_->DBNavigator1->button(ui::DbNavigator::nbLast), Qt::LeftButton);
        EXPECT_EQ(model.viewCount(), kRecords);
        EXPECT_TRUE(model.windowReachesEnd());
        EXPECT_EQ(model.windowStart() + grid->currentIndex().row(), kRecords - 1);
        EXPECT_EQ(keyAt(grid->currentIndex().row()), keyOf(kRecords - 1));
        EXPECT_EQ(keyAt(model.rowCount() - 1), keyOf(kRecords - 1));
        editor_.reset();
        form_.reset();
    }
    ui::MailTableModel::setWindowRows(wholeWindow);
}
