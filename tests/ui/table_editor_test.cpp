// SPDX-License-Identifier: GPL-3.0-or-later
// The table editor window, driven through its real navigator and grid,
// sharing the table with the main window.
#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QMenu>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

#include <set>
#include <sqlite3.h>

#include "../support/local_dns.h"
#include "store/list_maintenance.h"
#include "store/sqlite_db.h"
#include "text/program_texts.h"
#include "ui/db_grid.h"
#include "ui/db_navigator.h"
#include "ui/domain_check_run.h"
#include "ui/mail_table_model.h"
#include "ui/pane_editor.h"
#include "ui/qt_translations.h"
#include "ui/table_editor_window.h"
#include "ui/window_links.h"
#include "window_fixture.h"

using namespace verdalix;
using verdalix::testing::WindowFixture;
using Kind = ui::MessageBox::Kind;
using Strings = std::vector<std::string>;

namespace {

class Editor : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        form_->show();
        editor_ = std::make_unique<ui::TForm2>(*form_->DataSource1, form_->codePage(), form_->font());
        ui::linkWindows(*form_, *editor_);
        editor_->show();
        QApplication::setActiveWindow(editor_.get());
    }
    void TearDown() override
    {
        editor_.reset();
        WindowFixture::TearDown();
    }

    void store(const std::string& lines)
    {
        form_->Memo2->setBytes(lines);
        click("PostTable");
    }
    QToolButton* nav(ui::DbNavigator::Button b) const { return editor_->DBNavigator1->button(b); }
    void press(ui::DbNavigator::Button b) { QTest::mouseClick(nav(b), Qt::LeftButton); }
    ui::MailTableModel& model() const { return editor_->gridModel(); }
    ui::DbGrid* grid() const { return editor_->DBGrid1; }
    std::string cell(int row, int column) const
    {
        return model().index(row, column).data(ui::MailTableModel::BytesRole).toByteArray().toStdString();
    }
    Strings column0() const
    {
        Strings out;
        for (int r = 0; r < model().rowCount(); ++r)
            out.push_back(cell(r, 0));
        return out;
    }
    // The cell editor that is open now; closed ones linger until deleted.
    QLineEdit* openCellEditor() const
    {
        for (QLineEdit* line : grid()->viewport()->findChildren<QLineEdit*>())
            if (line->isVisible())
                return line;
        return nullptr;
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(grid(), k, m); }
    // Opens the current cell's editor with F2 and types text over its content.
    QLineEdit* startTyping(const QString& text)
    {
        QTest::keyClick(grid(), Qt::Key_F2);
        QLineEdit* line = openCellEditor();
        if (line) {
            line->selectAll();
            QTest::keyClicks(line, text);
        }
        return line;
    }
    // Types text into the current cell and closes its editor with Enter.
    void typeIntoCell(const QString& text)
    {
        QLineEdit* line = startTyping(text);
        ASSERT_NE(line, nullptr);
        QTest::keyClick(line, Qt::Key_Return);
        QApplication::processEvents();  // the delegate commits on a queued call
    }

    std::unique_ptr<ui::TForm2> editor_;
};

}  // namespace

TEST_F(Editor, ShowsOneColumnPerFieldAndTheNavigatorForAnEmptyTable)
{
    EXPECT_EQ(editor_->windowTitle(), "Form2");
    QStringList titles;
    for (int c = 0; c < model().columnCount(); ++c)
        titles << model().headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList {"address", "PostOffice", "Enabled", "other", "datetime"}));

    using B = ui::DbNavigator::Button;
    const char* names[] = {"nbFirst",  "nbPrior", "nbNext", "nbLast",   "nbInsert",
                           "nbDelete", "nbEdit",  "nbPost", "nbCancel", "nbRefresh"};
    for (int i = 0; i < ui::DbNavigator::kButtonCount; ++i)
        EXPECT_EQ(nav(static_cast<B>(i))->objectName(), names[i]);
    form_->Table1->first();
    for (B b : {B::nbFirst, B::nbPrior, B::nbNext, B::nbLast, B::nbDelete, B::nbPost, B::nbCancel})
        EXPECT_FALSE(nav(b)->isEnabled()) << names[b];
    for (B b : {B::nbInsert, B::nbEdit, B::nbRefresh})
        EXPECT_TRUE(nav(b)->isEnabled()) << names[b];
}

// Each column as wide as its field's text usually is; enlarging the window
// never leaves a row half under the title row.
TEST_F(Editor, ColumnsFollowTheirFieldsAndRowsStandWholeUnderTheTitles)
{
    const auto width = [this](int c) { return grid()->columnWidth(c); };
    EXPECT_GT(width(0), width(1)) << "address wider than PostOffice";
    EXPECT_LT(width(2), width(1)) << "Enabled narrow";
    EXPECT_GE(width(2), grid()->horizontalHeader()->fontMetrics().horizontalAdvance("Enabled"));
    EXPECT_EQ(grid()->textElideMode(), Qt::ElideNone);

    std::string lines;
    for (int i = 0; i < 60; ++i)
        lines.append("a").append(std::to_string(100 + i)).append("@example.com\r\n");
    store(lines);
    press(ui::DbNavigator::nbLast);
    for (const QSize size : {QSize(536, 348), QSize(700, 531), QSize(700, 537), QSize(800, 700)}) {
        editor_->resize(size);
        QApplication::processEvents();
        const int top = grid()->rowAt(0);
        ASSERT_GE(top, 0);
        EXPECT_EQ(grid()->rowViewportPosition(top), 0) << size.width() << "x" << size.height();
        const int last = model().rowCount() - 1;  // the current row, whole in view
        EXPECT_LE(grid()->rowViewportPosition(last) + grid()->rowHeight(last), grid()->viewport()->height());
    }
}

TEST_F(Editor, OpensFromTheMainWindowAndClosingOnlyHidesIt)
{
    editor_->hide();
    click("EditTable");
    EXPECT_TRUE(editor_->isVisible());
    editor_->resize(700, 400);
    editor_->move(40, 50);
    click("EditTable");  // only brings it to the front
    EXPECT_TRUE(editor_->isVisible());
    editor_->close();
    EXPECT_FALSE(editor_->isVisible());
    EXPECT_TRUE(form_->isVisible());
    EXPECT_EQ(ui::Form2, editor_.get());
    click("EditTable");
    EXPECT_EQ(editor_->size(), QSize(700, 400));
    EXPECT_EQ(editor_->pos(), QPoint(40, 50));
}

TEST_F(Editor, ClosingTheMainWindowEndsTheProgramWhileTheEditorIsOpen)
{
    click("EditTable");
    editor_->close();
    EXPECT_TRUE(form_->isVisible());  // closing the editor never ends it
    click("EditTable");
    // The event loop ends as soon as the main window closes; the second
    // timer only stops a loop that would otherwise never end.
    bool endedByClose = true;
    QTimer::singleShot(0, form_.get(), [&] { form_->close(); });
    QTimer::singleShot(5000, qApp, [&] {
        endedByClose = false;
        QApplication::quit();
    });
    QApplication::exec();
    EXPECT_TRUE(endedByClose);
}

TEST_F(Editor, SharesTheFilterAndTheCurrentRowWithTheMainWindow)
{
    store("a\r\nb\r\nc\r\n");
    EXPECT_EQ(column0(), (Strings {"a", "b", "c"}));  // stored records appear in the grid
    find<QLineEdit>("Edit3")->setText("b");
    click("FilterTable");
    EXPECT_EQ(column0(), Strings {"b"});
    click("UnFilterTable");
    EXPECT_EQ(column0(), (Strings {"a", "b", "c"}));
    EXPECT_EQ(grid()->currentIndex().row(), 0);

    click("GetFromTable");
    EXPECT_EQ(grid()->currentIndex().row(), 2);  // reading ends on the last record
    EXPECT_EQ(form_->Table1->fieldText("address"), "c");

    press(ui::DbNavigator::nbFirst);
    EXPECT_EQ(grid()->currentIndex().row(), 0);
    EXPECT_FALSE(nav(ui::DbNavigator::nbPrior)->isEnabled());
    key(Qt::Key_Down);
    EXPECT_EQ(form_->Table1->fieldText("address"), "b");
    press(ui::DbNavigator::nbLast);
    EXPECT_EQ(grid()->currentIndex().row(), 2);
    EXPECT_FALSE(nav(ui::DbNavigator::nbNext)->isEnabled());
}

// On a table of one record the beginning and the end are still two states:
// each move leaves the one it came from.
TEST_F(Editor, TheNavigatorOnATableOfOneRecord)
{
    using B = ui::DbNavigator::Button;
    store("a\r\n");
    const auto enabled = [this] {
        std::string out;
        for (B b : {B::nbFirst, B::nbPrior, B::nbNext, B::nbLast, B::nbDelete})
            out += nav(b)->isEnabled() ? '1' : '0';
        return out;
    };
    click("GetFromTable");
    EXPECT_EQ(enabled(), "11001") << "after reading: at the end";
    press(B::nbLast);
    press(B::nbPrior);
    EXPECT_EQ(enabled(), "00111") << "after Last, Prior: at the beginning";
    press(B::nbNext);
    EXPECT_EQ(enabled(), "11001") << "after Next on the last record: at the end";
    press(B::nbFirst);
    EXPECT_EQ(enabled(), "00111");
    EXPECT_EQ(form_->Table1->fieldText("address"), "a");

    press(B::nbDelete);  // the box is answered OK
    EXPECT_EQ(ui::MessageBox::takeShown().size(), 1);
    EXPECT_TRUE(column0().empty());
    EXPECT_EQ(enabled(), "00000");
}

// Opening a cell's editor (F2, Enter, a double-click) is no edit; the first
// change typed into it is.
TEST_F(Editor, EditModeStartsWithTheFirstTypedChange)
{
    store("a\r\n");
    press(ui::DbNavigator::nbFirst);
    grid()->setFocus();
    for (Qt::Key opener : {Qt::Key_F2, Qt::Key_Return}) {
        key(opener);
        QLineEdit* line = openCellEditor();
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(form_->Table1->state(), store::DataSetState::Browse);
        EXPECT_FALSE(nav(ui::DbNavigator::nbPost)->isEnabled());
        EXPECT_TRUE(nav(ui::DbNavigator::nbEdit)->isEnabled());
        QTest::keyClick(line, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_EQ(openCellEditor(), nullptr);
        EXPECT_EQ(form_->Table1->state(), store::DataSetState::Browse);
    }
    const QRect cellRect = grid()->visualRect(model().index(0, 0));
    QTest::mousePress(grid()->viewport(), Qt::LeftButton, Qt::NoModifier, cellRect.center());
    QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, Qt::NoModifier, cellRect.center());
    QLineEdit* line = openCellEditor();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(form_->Table1->state(), store::DataSetState::Browse);
    QTest::keyClick(line, Qt::Key_End);  // moving the caret changes nothing
    EXPECT_EQ(form_->Table1->state(), store::DataSetState::Browse);
    QTest::keyClicks(line, "z");
    EXPECT_EQ(form_->Table1->state(), store::DataSetState::Edit);
    EXPECT_TRUE(nav(ui::DbNavigator::nbPost)->isEnabled());
    EXPECT_TRUE(nav(ui::DbNavigator::nbCancel)->isEnabled());
    QTest::keyClick(line, Qt::Key_Escape);  // undoes the cell, the edit stays
    QApplication::processEvents();
    EXPECT_EQ(form_->Table1->state(), store::DataSetState::Edit);
    key(Qt::Key_Escape);
    EXPECT_EQ(form_->Table1->state(), store::DataSetState::Browse);
    EXPECT_EQ(cell(0, 0), "a");
}

TEST_F(Editor, ChangingAnAddressToAStoredOneWarnsAndStaysOnTheRow)
{
    store("a\r\nb\r\nc\r\n");
    press(ui::DbNavigator::nbFirst);
    grid()->setFocus();
    typeIntoCell("b");
    EXPECT_EQ(form_->Table1->state(), store::DataSetState::Edit);
    EXPECT_EQ(cell(0, 0), "b");
    key(Qt::Key_Down);
    const auto shown = ui::MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].kind, Kind::Warning);
    EXPECT_EQ(shown[0].text, "该电子邮件地址已存在!");
    EXPECT_EQ(grid()->currentIndex().row(), 0);
    EXPECT_EQ(form_->Table1->state(), store::DataSetState::Edit);
    EXPECT_TRUE(nav(ui::DbNavigator::nbPost)->isEnabled());

    // The main window's reading posts it again first: the same warning.
    click("GetFromTable");
    EXPECT_EQ(ui::MessageBox::takeShown().size(), 1);
    key(Qt::Key_Escape);  // cancels the record's edit
    EXPECT_EQ(form_->Table1->state(), store::DataSetState::Browse);
    EXPECT_EQ(cell(0, 0), "a");
    typeIntoCell("a2");
    key(Qt::Key_Down);
    EXPECT_TRUE(ui::MessageBox::takeShown().isEmpty());
    EXPECT_EQ(column0(), (Strings {"a2", "b", "c"}));
}

// The records a pass stored before a duplicate are in the grid while the
// warning stands open, not only after it closes.
TEST_F(Editor, TheGridShowsTheStoredRecordsWhileTheWarningIsOpen)
{
    form_->edit2->setPlainText("old");
    store("c\r\n");
    form_->edit2->setPlainText("new");
    setBox("ComboBox1", "other");
    find<QLineEdit>("Edit3")->setText("new");
    click("FilterTable");  // hides c: the pass cannot find it, and its insert collides
    EXPECT_TRUE(column0().empty());

    Strings seen;
    ui::MessageBox::setWhileShown([&] { seen = column0(); });
    store("a\r\nb\r\nc\r\nd\r\n");
    ASSERT_EQ(ui::MessageBox::takeShown().size(), 1);
    // a and b, and the pending record c where the insert stands.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "a"), 1) << ::testing::PrintToString(seen);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "b"), 1) << ::testing::PrintToString(seen);
}

// A pass that ends in the duplicate warning tells what it stored before it,
// and only those records have it as their origin.
TEST_F(Editor, APassEndingInTheWarningTellsAndRecordsWhatItStored)
{
    store("c\r\n");
    find<QLineEdit>("Edit3")->setText("zzz");
    click("FilterTable");  // hides c: the pass cannot find it, and its insert collides
    form_->edit2->setPlainText("second");
    store("a\r\nb\r\nc\r\nd\r\n");
    ASSERT_EQ(ui::MessageBox::takeShown().size(), 1);
    EXPECT_TRUE(find<QPushButton>("PostTable")->toolTip().startsWith("新存入 2 条；"));
    EXPECT_TRUE(
        find<QPushButton>("PostTable")->toolTip().contains("\n在此停止：该电子邮件地址已存在!；其余行留在右栏\n"))
        << find<QPushButton>("PostTable")->toolTip().toStdString();
    click("UnFilterTable");  // the pending c is cancelled first
    ui::MessageBox::takeShown();
    form_->Table1->cancel();
    click("UnFilterTable");
    const auto origin = [&](const std::string& address) { return form_->Table1->history().originOf(address); };
    ASSERT_TRUE(origin("a").has_value());
    EXPECT_EQ(origin("a")->comment, "second");
    EXPECT_EQ(origin("b")->added, 2);
    EXPECT_NE(origin("c")->comment, "second");
    EXPECT_FALSE(origin("d").has_value());
}

TEST_F(Editor, DeleteAsksFirstAndCancelKeepsTheRecord)
{
    store("a\r\nb\r\n");
    press(ui::DbNavigator::nbFirst);
    ui::MessageBox::setNextAnswer(ui::MessageBox::Answer::Cancel);
    press(ui::DbNavigator::nbDelete);
    auto shown = ui::MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].kind, Kind::ConfirmDelete);
    EXPECT_EQ(shown[0].title, "Confirm");
    EXPECT_EQ(shown[0].text, "Delete record?");
    EXPECT_EQ(column0(), (Strings {"a", "b"}));

    grid()->setFocus();
    ui::MessageBox::setNextAnswer(ui::MessageBox::Answer::Ok);
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(column0(), Strings {"b"});
    EXPECT_EQ(form_->Table1->fieldText("address"), "b");
}

// Another program changes a record while the grid shows it: the grid's post
// or delete leaves that change, says so, and shows the record as it is now.
TEST_F(Editor, ThePostOrDeleteOfARecordAnotherProgramChangedLeavesItsChange)
{
    store("a\r\nb\r\n");
    press(ui::DbNavigator::nbFirst);
    const auto otherProgram = [&](const char* sql) {
        store::Database db(path("maillist.db"), SQLITE_OPEN_READWRITE);
        db.exec(sql);
    };
    const auto fieldOf = [&](const char* address, const char* field) {
        store::Database db(path("maillist.db"), SQLITE_OPEN_READONLY);
        store::Statement st(db, std::string("SELECT ") + field + " FROM maillist WHERE address = ?1");
        st.bind(1, std::string_view(address));
        return st.step() ? std::string(st.text(0)) : std::string("(none)");
    };
    otherProgram("UPDATE maillist SET Enabled = '0', other = 'theirs' WHERE address = 'a'");
    const int other = form_->Table1->fieldIndex("other");
    grid()->setFocus();
    grid()->setCurrentIndex(model().index(0, other));
    typeIntoCell("mine");
    press(ui::DbNavigator::nbPost);
    auto shown = ui::MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].kind, Kind::Error);
    EXPECT_EQ(shown[0].text, "Record not found or changed by another user.");
    EXPECT_EQ(fieldOf("a", "Enabled"), "0");
    EXPECT_EQ(fieldOf("a", "other"), "theirs");
    EXPECT_EQ(form_->Table1->state(), store::DataSetState::Browse);
    EXPECT_EQ(cell(0, other), "theirs");

    grid()->setCurrentIndex(model().index(1, 0));
    otherProgram("UPDATE maillist SET other = 'changed' WHERE address = 'b'");
    ui::MessageBox::setNextAnswer(ui::MessageBox::Answer::Ok);
    press(ui::DbNavigator::nbDelete);
    shown = ui::MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 2);  // the question, then the refusal
    EXPECT_EQ(shown[1].text, "Record not found or changed by another user.");
    EXPECT_EQ(fieldOf("b", "other"), "changed");
    EXPECT_EQ(column0(), (Strings {"a", "b"}));
    EXPECT_EQ(cell(1, other), "changed");
}

// A comment ends in a line break (the comment box's text does): the cell
// shows it as a mark instead of cutting the text at it; the tooltip and the
// cell editor hold the whole text, and the stored bytes stay.
TEST_F(Editor, ACellShowsItsLineBreaksAndKeepsThem)
{
    form_->edit2->setPlainText("one\ntwo");
    store("a\r\n");
    const int other = form_->Table1->fieldIndex("other");
    const QModelIndex cellIndex = model().index(0, other);
    EXPECT_EQ(cellIndex.data(Qt::DisplayRole).toString(), QString::fromUtf8("one\u21b5two"));
    EXPECT_TRUE(cellIndex.data(Qt::ToolTipRole).toString().startsWith("one\r\ntwo\n\n"))
        << cellIndex.data(Qt::ToolTipRole).toString().toStdString();
    grid()->setFocus();
    grid()->setCurrentIndex(cellIndex);
    QTest::keyClick(grid(), Qt::Key_F2);
    QLineEdit* line = openCellEditor();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), "one\r\ntwo");
    QTest::keyClick(line, Qt::Key_Escape);
    EXPECT_EQ(cell(0, other), "one\r\ntwo");
}

// A cell shows one line cut at its edge: a comment with blanks is not
// wrapped to its first words, nor ended in an ellipsis; its text runs to
// the cell's right edge.
TEST_F(Editor, ACellShowsOneLineCutAtItsEdge)
{
    form_->edit2->setPlainText("A comment, " + QString(60, QLatin1Char('x')) + "\n");
    store("a\r\n");
    const int other = form_->Table1->fieldIndex("other");
    grid()->setColumnWidth(other, 120);
    const QRect cellRect = grid()->visualRect(model().index(0, other));
    const QImage drawn = grid()->viewport()->grab().toImage();
    const QRect edge(cellRect.right() - 12, cellRect.top() + 2, 9, cellRect.height() - 4);
    const QRgb background = drawn.pixel(edge.right(), edge.bottom());
    int ink = 0;
    for (int y = edge.top(); y <= edge.bottom(); ++y)
        for (int x = edge.left(); x <= edge.right(); ++x)
            ink += drawn.pixel(x, y) != background;
    EXPECT_GT(ink, 5);
}

// The selection follows the table's current record: where the duplicate
// warning keeps the table on the record being edited, neither a click on
// another row nor Down leaves that row selected.
TEST_F(Editor, AfterTheDuplicateWarningTheSelectionStaysOnTheEditedRecord)
{
    store("a\r\nb\r\nc\r\n");
    press(ui::DbNavigator::nbFirst);
    grid()->setFocus();
    typeIntoCell("b");
    const auto selectedRows = [&] {
        std::set<int> rows;
        for (const QModelIndex& i : grid()->selectionModel()->selectedIndexes())
            rows.insert(i.row());
        return rows;
    };
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, grid()->visualRect(model().index(2, 1)).center());
    EXPECT_EQ(ui::MessageBox::takeShown().size(), 1);
    EXPECT_EQ(form_->Table1->state(), store::DataSetState::Edit);
    EXPECT_EQ(grid()->currentIndex().row(), 0);
    EXPECT_EQ(selectedRows(), std::set<int> {0});
    key(Qt::Key_Down);
    EXPECT_EQ(ui::MessageBox::takeShown().size(), 1);
    EXPECT_EQ(grid()->currentIndex().row(), 0);
    EXPECT_EQ(selectedRows(), std::set<int> {0});
}

TEST_F(Editor, InsertAndPostThenTheMainWindowReadsIt)
{
    store("m\r\n");
    press(ui::DbNavigator::nbInsert);
    EXPECT_EQ(form_->Table1->state(), store::DataSetState::Insert);
    EXPECT_EQ(model().rowCount(), 2);
    EXPECT_EQ(grid()->currentIndex().row(), 0);  // at the current row
    EXPECT_TRUE(model().isPendingRow(0));
    grid()->setFocus();
    typeIntoCell("new@x.example");
    press(ui::DbNavigator::nbPost);
    EXPECT_EQ(form_->Table1->state(), store::DataSetState::Browse);
    EXPECT_EQ(column0(), (Strings {"m", "new@x.example"}));
    EXPECT_EQ(cell(1, 3), "");  // untouched fields hold nothing
    EXPECT_TRUE(model().index(1, 3).data(ui::MailTableModel::BytesRole).isNull());

    form_->Memo2->setBytes("");
    click("GetFromTable");
    EXPECT_EQ(right(), "m\r\nnew@x.example\r\n" + text::summaryLine(2, text::CodePage::utf8()) + "\r\n");
}

TEST_F(Editor, DownOnTheLastRowAppendsAndEscapeDropsIt)
{
    store("a\r\n");
    press(ui::DbNavigator::nbLast);
    grid()->setFocus();
    key(Qt::Key_Down);
    EXPECT_EQ(form_->Table1->state(), store::DataSetState::Insert);
    EXPECT_TRUE(model().isPendingRow(1));
    EXPECT_EQ(grid()->currentIndex().row(), 1);
    key(Qt::Key_Escape);
    EXPECT_EQ(form_->Table1->state(), store::DataSetState::Browse);
    EXPECT_EQ(column0(), Strings {"a"});

    // A new record typed with a stored address warns and stays pending.
    key(Qt::Key_Insert);
    typeIntoCell("a");
    press(ui::DbNavigator::nbPost);
    EXPECT_EQ(ui::MessageBox::takeShown().size(), 1);
    EXPECT_EQ(form_->Table1->state(), store::DataSetState::Insert);
    EXPECT_EQ(cell(grid()->currentIndex().row(), 0), "a");
    press(ui::DbNavigator::nbCancel);
    EXPECT_EQ(column0(), Strings {"a"});
}

TEST_F(Editor, EscapeUndoesTheCellFirstAndThenTheRecord)
{
    store("a\r\n");
    grid()->setFocus();
    QLineEdit* line = startTyping("zz");
    ASSERT_NE(line, nullptr);
    QTest::keyClick(line, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(openCellEditor(), nullptr);
    EXPECT_EQ(cell(0, 0), "a");
    EXPECT_EQ(form_->Table1->state(), store::DataSetState::Edit);
    key(Qt::Key_Escape);
    EXPECT_EQ(form_->Table1->state(), store::DataSetState::Browse);
}

TEST_F(Editor, AnUntouchedNewRecordGoesWhenTheGridLosesTheFocus)
{
    store("a\r\n");
    grid()->setFocus();
    ASSERT_TRUE(grid()->hasFocus());
    key(Qt::Key_Insert);
    EXPECT_EQ(form_->Table1->state(), store::DataSetState::Insert);
    QApplication::setActiveWindow(form_.get());
    find<QLineEdit>("Edit3")->setFocus();
    EXPECT_EQ(form_->Table1->state(), store::DataSetState::Browse);
    EXPECT_EQ(column0(), Strings {"a"});
}

TEST_F(Editor, TextStillBeingTypedIsWrittenBeforeTheMainWindowSettles)
{
    store("a\r\n");
    grid()->setFocus();
    ASSERT_NE(startTyping("z"), nullptr);
    // No Enter: the store pass settles the record, cell text included.
    store("q\r\n");
    EXPECT_EQ(column0(), (Strings {"q", "z"}));
}

TEST_F(Editor, TheModelPassesQtsModelChecks)
{
    store("a\r\nb\r\nc\r\nd\r\n");
    QAbstractItemModelTester tester(&model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    press(ui::DbNavigator::nbInsert);
    press(ui::DbNavigator::nbCancel);
    find<QLineEdit>("Edit3")->setText("c");
    click("FilterTable");
    click("UnFilterTable");
    SUCCEED();
}

// In a Chinese locale Qt's own texts and the navigator's hints are Chinese;
// the program's own texts stay as they are.
TEST_F(Editor, QtsOwnTextsFollowTheUsersLanguage)
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    ASSERT_TRUE(ui::installQtTranslations(chinese));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "取消");
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "File &name:"), "文件名称(&N)：");
    QLocale::setDefault(chinese);
    ui::TForm2 shownInChinese(*form_->DataSource1, form_->codePage(), form_->font());
    EXPECT_EQ(shownInChinese.DBNavigator1->button(ui::DbNavigator::nbFirst)->toolTip(), "第一条记录");
    EXPECT_EQ(find<QPushButton>("PostTable")->text(), "存入数据库<<");
    EXPECT_EQ(nav(ui::DbNavigator::nbFirst)->toolTip(), "First record");  // built before, in English

    // The panes' own menu speaks the same language as the rest.
    const auto menuTexts = [&] {
        QStringList texts;
        const std::unique_ptr<QMenu> menu = form_->Memo1->contextMenu();
        for (const QAction* action : menu->actions())
            if (!action->isSeparator())
                texts << action->text().remove(QRegularExpression("\\(&.\\)")).remove('&');
        return texts;
    };
    EXPECT_EQ(menuTexts(), (QStringList {"撤销", "重做", "剪切", "复制", "粘贴", "删除", "全选", "提取纯地址"}));

    QLocale::setDefault(QLocale::c());
    EXPECT_FALSE(ui::installQtTranslations(QLocale::c()));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
    EXPECT_EQ(menuTexts(),
              (QStringList {"Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select All", "提取纯地址"}));
}

// The boxes whose texts are the program's own say "OK" and "Cancel" in every
// language; a question of the program's own takes Qt's buttons, translated.
TEST_F(Editor, TheProgramsOwnBoxesKeepTheirButtonsInEveryLanguage)
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    ASSERT_TRUE(ui::installQtTranslations(chinese));
    store("a\r\nb\r\n");
    press(ui::DbNavigator::nbFirst);
    ui::MessageBox::setNextAnswer(ui::MessageBox::Answer::Cancel);
    press(ui::DbNavigator::nbDelete);
    // A key violation in the grid, and an error of the store.
    grid()->setFocus();
    typeIntoCell("b");
    key(Qt::Key_Down);
    key(Qt::Key_Escape);
    find<QLineEdit>("Edit3")->setText("x'");
    find<QComboBox>("ComboBox1")->setCurrentText("nosuchfield");
    click("FilterTable");
    ui::MessageBox::setNextAnswer(ui::MessageBox::Answer::Cancel);
    form_->findChild<QAction*>("undoLastStore")->trigger();
    const auto shown = ui::MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[0].kind, Kind::ConfirmDelete);
    EXPECT_EQ(shown[0].buttons, (QStringList {"OK", "Cancel"}));
    EXPECT_EQ(shown[1].kind, Kind::Warning);
    EXPECT_EQ(shown[1].buttons, QStringList {"OK"});
    EXPECT_EQ(shown[2].kind, Kind::Error);
    EXPECT_EQ(shown[2].buttons, QStringList {"OK"});
    EXPECT_EQ(shown[3].kind, Kind::Confirm);  // undo the last store?
    EXPECT_EQ(shown[3].buttons, (QStringList {"确定", "取消"}));
    EXPECT_FALSE(ui::installQtTranslations(QLocale::c()));
}

// What a store did shows by its button; each record's row tells where it
// came from; the button's right-click menu takes the last store back.
TEST_F(Editor, TheStoreTellsWhatItDidWhereEachRecordCameFromAndCanBeUndone)
{
    write("in.txt", "a@qq.com\r\nb@qq.com\r\na@qq.com\r\n\r\n");
    ui::FileDialog::setNextAnswer(QString("in.txt"));
    click("GetFromFile");
    click("LtoR");
    form_->edit2->setPlainText("harvest");
    click("PostTable");
    const QString tip = find<QPushButton>("PostTable")->toolTip();
    EXPECT_TRUE(tip.startsWith("新存入 3 条；已在库中 0 行、本次重复 1 行")) << tip.toStdString();

    const QString origin = model().index(1, 0).data(Qt::ToolTipRole).toString();  // a@qq.com
    EXPECT_TRUE(origin.startsWith("第 1 次存入，")) << origin.toStdString();
    EXPECT_TRUE(origin.contains("注释：harvest")) << origin.toStdString();
    EXPECT_TRUE(origin.contains(QString::fromStdString(path("in.txt")))) << origin.toStdString();

    // An edit in the grid: that record is kept by the undo, and counted.
    press(ui::DbNavigator::nbLast);  // b@qq.com
    grid()->setFocus();
    grid()->setCurrentIndex(model().index(2, 2));
    typeIntoCell("0");
    press(ui::DbNavigator::nbPost);
    form_->Memo2->setBytes("typed@qq.com\r\n");
    form_->edit2->setPlainText("later");
    click("PostTable");

    QAction* undo = find<QPushButton>("PostTable")->findChild<QAction*>("undoLastStore");
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(find<QPushButton>("PostTable")->contextMenuPolicy(), Qt::ActionsContextMenu);
    ui::MessageBox::setNextAnswer(ui::MessageBox::Answer::Cancel);
    undo->trigger();
    auto shown = ui::MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].kind, Kind::Confirm);
    EXPECT_TRUE(shown[0].text.contains("将删除 1 条记录；0 条")) << shown[0].text.toStdString();
    EXPECT_EQ(column0(), (Strings {"", "a@qq.com", "b@qq.com", "typed@qq.com"}));

    undo->trigger();  // answered OK: the later pass goes
    ASSERT_EQ(ui::MessageBox::takeShown().size(), 1);
    EXPECT_EQ(column0(), (Strings {"", "a@qq.com", "b@qq.com"}));
    undo->trigger();  // then the first: b changed since and stays
    shown = ui::MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].text.contains("将删除 2 条记录；1 条此后已修改的记录将保留")) << shown[0].text.toStdString();
    EXPECT_EQ(column0(), Strings {"b@qq.com"});
    EXPECT_TRUE(
        find<QPushButton>("PostTable")->toolTip().startsWith("已撤销第 1 次存入：删除 2 条，保留已修改的 1 条"));
    EXPECT_TRUE(model().index(0, 0).data(Qt::ToolTipRole).toString().startsWith("第 1 次存入"));  // its history stays
}

// Keeping the list clean from the window: a pane's right-click command
// leaves the bare addresses, the grid's right-click menu shows only the
// suspicious records (as "读取数据库>>" then does too), blocks an address,
// and writes the records shown as CSV.
// The view of suspicious records shows both spellings of one mailbox and a
// slip of a provider's name, each with its reason in the window's words.
TEST_F(Editor, TheSuspiciousViewNamesTheOtherSpellingAndTheMeantProvider)
{
    store("Bruce@pixar.com\r\nbruce@pixar.com\r\nzhangsan@qq.con\r\ngood@qq.com\r\n");
    editor_->showSuspiciousAction->setChecked(true);
    EXPECT_EQ(column0(), (Strings {"Bruce@pixar.com", "bruce@pixar.com", "zhangsan@qq.con"}));
    const auto tip = [&](int row) { return model().index(row, 0).data(Qt::ToolTipRole).toString(); };
    EXPECT_TRUE(tip(0).startsWith("可疑：与另一条记录是同一个邮箱：bruce@pixar.com\n")) << tip(0).toStdString();
    EXPECT_TRUE(tip(1).startsWith("可疑：与另一条记录是同一个邮箱：Bruce@pixar.com\n")) << tip(1).toStdString();
    EXPECT_TRUE(tip(2).startsWith("可疑：域名可能拼错，应为 qq.com\n")) << tip(2).toStdString();
}

TEST_F(Editor, TheWindowKeepsTheListClean)
{
    form_->Memo1->setBytes("From: \"Li\" <li@x.example>\r\nnone\r\n");
    form_->Memo2->setBytes("see mailto:b@y.example.\r\n");
    form_->Memo1->cleanAction()->trigger();
    form_->Memo2->cleanAction()->trigger();
    EXPECT_EQ(left(), "li@x.example\r\n");
    EXPECT_EQ(right(), "b@y.example\r\n");
    EXPECT_EQ(form_->Memo1->cleanAction()->objectName(), "cleanAddresses");

    store("good@qq.com\r\nlogo@2x.png\r\nuser@localhost\r\n");
    editor_->showSuspiciousAction->setChecked(true);
    EXPECT_EQ(column0(), (Strings {"logo@2x.png", "user@localhost"}));
    EXPECT_TRUE(model().index(0, 0).data(Qt::ToolTipRole).toString().startsWith("可疑：是文件名，不是域名"));
    form_->Memo2->setBytes("");
    click("GetFromTable");
    EXPECT_EQ(right(), "logo@2x.png\r\nuser@localhost\r\n" + text::summaryLine(2, text::CodePage::utf8()) + "\r\n");
    editor_->showSuspiciousAction->setChecked(false);
    EXPECT_EQ(column0().size(), 3u);

    // Block logo@2x.png: asked first, then gone, and never stored again.
    press(ui::DbNavigator::nbFirst);
    key(Qt::Key_Down);
    ASSERT_EQ(form_->Table1->fieldText("address"), "logo@2x.png");
    ui::MessageBox::setNextAnswer(ui::MessageBox::Answer::Cancel);
    editor_->blockAddressAction->trigger();
    ASSERT_EQ(ui::MessageBox::takeShown().size(), 1);
    EXPECT_EQ(column0().size(), 3u);
    editor_->blockAddressAction->trigger();
    const auto asked = ui::MessageBox::takeShown();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].text.startsWith("屏蔽 logo@2x.png？"));
    EXPECT_EQ(column0(), (Strings {"good@qq.com", "user@localhost"}));
    form_->Memo2->setBytes("logo@2x.png\r\n");
    click("PostTable");
    EXPECT_EQ(right(), "logo@2x.png\r\n");
    EXPECT_TRUE(find<QPushButton>("PostTable")->toolTip().contains("已屏蔽 1 行"));
    // From the blocked line left in the right pane, the address comes off
    // the list, and the next store takes it.
    QAction* unblock = find<QPushButton>("PostTable")->findChild<QAction*>("unblockRightPane");
    ASSERT_NE(unblock, nullptr);
    unblock->trigger();
    const auto unblocking = ui::MessageBox::takeShown();
    ASSERT_EQ(unblocking.size(), 1);
    EXPECT_TRUE(unblocking[0].text.startsWith("右栏中有 1 个被屏蔽的地址")) << unblocking[0].text.toStdString();
    EXPECT_TRUE(form_->Table1->blockList().all().empty());
    click("PostTable");
    EXPECT_EQ(right(), "");
    store::blockAddress(*form_->Table1, "logo@2x.png");

    ui::FileDialog::setNextAnswer(QString("list"));
    editor_->exportCsvAction->trigger();
    EXPECT_TRUE(ui::MessageBox::takeShown().isEmpty());
    const std::string csv = slurp("list.csv");
    EXPECT_TRUE(csv.starts_with("email,post_office,enabled,comment,stored_at\r\ngood@qq.com,'@qq.com,1,")) << csv;
    // The comment's own line break stays inside its quotes.
    EXPECT_NE(csv.find(",\"无注释\r\n\","), std::string::npos) << csv;
    EXPECT_NE(csv.find("\r\nuser@localhost,'@localhost,1,"), std::string::npos) << csv;
    EXPECT_EQ(csv.find("logo@2x.png"), std::string::npos) << csv;
    EXPECT_EQ(grid()->contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_EQ(grid()->actions().size(), 4);
}

// "检查域名" asks DNS (a real server on the loopback) on a thread of its
// own while a progress box counts; the verdicts are kept, shown in the view
// of suspicious records with their reasons in the window's words, and
// counted in a box at the end.
TEST_F(Editor, CheckDomainsAsksDnsOffTheWindowsThreadAndKeepsTheVerdicts)
{
    const verdalix::testing::LocalDns dns({"--mx-host=okmail.com,mx1.okmail.com,10",
                                           "--host-record=mx1.okmail.com,93.184.216.34", "--mx-host=nullmx.org,.,0"});
    store("a@okmail.com\r\ni@gone.com\r\nn@nullmx.org\r\nb@okmail.com\r\n");
    editor_->dnsOptions.server = dns.server();
    editor_->checkDomainsAction->trigger();
    ui::DomainCheckRun* run = editor_->domainCheck();
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(run->progressBox()->isVisible());
    EXPECT_FALSE(editor_->checkDomainsAction->isEnabled());
    QSignalSpy finished(run, &ui::DomainCheckRun::finished);
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(finished.at(0).at(0).toBool(), true);
    const auto shown = ui::MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].kind, ui::MessageBox::Kind::Information);
    EXPECT_EQ(shown[0].text, "检查了 3 个域名（0 个沿用保存的结论，3 个向 DNS 查询）：2 个不能收信，0 个没有应答。");
    EXPECT_TRUE(editor_->checkDomainsAction->isEnabled());

    editor_->showSuspiciousAction->setChecked(true);
    EXPECT_EQ(column0(), (Strings {"i@gone.com", "n@nullmx.org"}));
    const auto tip = [&](int row) { return model().index(row, 0).data(Qt::ToolTipRole).toString(); };
    EXPECT_TRUE(tip(0).startsWith("可疑：域名不存在")) << tip(0).toStdString();
    EXPECT_TRUE(tip(1).startsWith("可疑：域名声明不收邮件")) << tip(1).toStdString();
    store::Database db("maillist.db", SQLITE_OPEN_READONLY);
    store::Statement kept(db, "SELECT count(*) FROM verdalix_domains");
    ASSERT_TRUE(kept.step());
    EXPECT_EQ(kept.integer(0), 3);
}

// Cancelled while a server keeps it waiting, the check keeps nothing and
// the window was never held up.
TEST_F(Editor, ACancelledDomainCheckKeepsNothing)
{
    const verdalix::testing::SilentDns silent;
    store("a@okmail.com\r\n");
    editor_->dnsOptions.server = silent.server();
    editor_->checkDomainsAction->trigger();
    ui::DomainCheckRun* run = editor_->domainCheck();
    ASSERT_NE(run, nullptr);
    QSignalSpy finished(run, &ui::DomainCheckRun::finished);
    QPushButton* cancel = run->progressBox()->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(finished.at(0).at(0).toBool(), false);
    EXPECT_TRUE(ui::MessageBox::takeShown().isEmpty());
    store::Database db("maillist.db", SQLITE_OPEN_READONLY);
    store::Statement table(db, "SELECT count(*) FROM sqlite_schema WHERE name = 'verdalix_domains'");
    ASSERT_TRUE(table.step());
    EXPECT_EQ(table.integer(0), 0);
}

namespace {

// A list the sqlite3 shell made: its key may hold nothing (NULL), twice,
// beside a record whose address is the empty text.
class KeylessRecords : public Editor {
protected:
    void SetUp() override
    {
        foreignTableSql_ = "CREATE TABLE maillist(address TEXT PRIMARY KEY, PostOffice TEXT, Enabled TEXT, other TEXT, "
                           "datetime TEXT);"
                           "INSERT INTO maillist(address, other) VALUES(NULL, 'keyless 1'), (NULL, 'keyless 2'),"
                           "('', 'empty'), ('a@x', 'a'), ('b@x', 'b');";
        Editor::SetUp();
    }
    // Each record's address (or "NULL") and comment, as the file holds them.
    static Strings stored()
    {
        store::Database db("maillist.db", SQLITE_OPEN_READONLY);
        store::Statement st(db, "SELECT ifnull(address, 'NULL') || '/' || other FROM maillist ORDER BY rowid");
        Strings rows;
        while (st.step())
            rows.emplace_back(st.text(0));
        return rows;
    }
    Strings otherColumn() const
    {
        Strings out;
        for (int r = 0; r < model().rowCount(); ++r)
            out.push_back(cell(r, 3));
        return out;
    }
};

}  // namespace

// Every record shows, the keyless ones too; typing into a keyless record is
// refused with a clear message, and never reaches another record: before
// a read and after it.
TEST_F(KeylessRecords, AreShownAndNeverEditedAsAnotherRecord)
{
    const Strings before = {"NULL/keyless 1", "NULL/keyless 2", "/empty", "a@x/a", "b@x/b"};
    const auto tryEachRow = [&] {
        EXPECT_EQ(otherColumn(), (Strings {"keyless 1", "keyless 2", "empty", "a", "b"}));
        for (int row : {0, 1}) {
            grid()->setFocus();
            grid()->setCurrentIndex(model().index(row, 3));
            typeIntoCell("changed");
            key(Qt::Key_Down);
            const auto shown = ui::MessageBox::takeShown();
            ASSERT_FALSE(shown.isEmpty()) << row;
            EXPECT_EQ(shown[0].kind, Kind::Error);
            EXPECT_EQ(shown[0].text.toStdString(), std::string(store::MailTable::kNoKey) + ".");
            EXPECT_EQ(stored(), before) << row;
            EXPECT_EQ(form_->Table1->state(), store::DataSetState::Browse);
        }
        EXPECT_EQ(otherColumn(), (Strings {"keyless 1", "keyless 2", "empty", "a", "b"}));
    };
    tryEachRow();
    click("GetFromTable");
    tryEachRow();

    // The record whose address is the empty text is its own.
    grid()->setCurrentIndex(model().index(2, 3));
    typeIntoCell("mine");
    press(ui::DbNavigator::nbPost);
    EXPECT_TRUE(ui::MessageBox::takeShown().isEmpty());
    EXPECT_EQ(stored(), (Strings {"NULL/keyless 1", "NULL/keyless 2", "/mine", "a@x/a", "b@x/b"}));
}
