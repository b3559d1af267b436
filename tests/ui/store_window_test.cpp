// SPDX-License-Identifier: GPL-3.0-or-later
// Storing, reading and filtering the mail list through the main window.
#include <sqlite3.h>

#include "../support/stored_rows.h"
#include "store/sqlite_db.h"
#include "text/program_texts.h"
#include "window_fixture.h"

using namespace verdalix;
using verdalix::testing::WindowFixture;
using Kind = ui::MessageBox::Kind;

namespace {

std::string summary(int n)
{
    return text::summaryLine(n, text::CodePage::utf8());
}

}  // namespace

TEST_F(WindowFixture, StoresTheRightPaneWithTheCommentAndReadsItBack)
{
    form_->Memo2->setBytes("a@Q.example\r\nb@r.example\r\na@Q.example\r\n");
    click("PostTable");
    EXPECT_EQ(right(), "a@Q.example\r\n");
    EXPECT_EQ(
        verdalix::testing::storedRows(),
        (std::vector<std::string> {"a@Q.example/@q.example/1/无注释\r\n", "b@r.example/@r.example/1/无注释\r\n"}));
    find<QPlainTextEdit>("edit2")->setPlainText("one\ntwo");
    form_->Memo2->setBytes("c@s.example");
    click("PostTable");
    EXPECT_EQ(verdalix::testing::storedRows().back(), "c@s.example/@s.example/1/one\r\ntwo");

    click("GetFromTable");
    EXPECT_EQ(right(), "a@Q.example\r\nb@r.example\r\nc@s.example\r\n" + summary(3) + "\r\n");
    EXPECT_TRUE(ui::MessageBox::takeShown().isEmpty());
}

TEST_F(WindowFixture, FiltersTheTableByTheTwoBoxes)
{
    form_->Memo2->setBytes("ab\r\nabc\r\nAbc\r\no'k\r\n");
    click("PostTable");
    find<QLineEdit>("Edit3")->setText("ab*");
    click("FilterTable");
    click("GetFromTable");
    EXPECT_EQ(right(), "ab\r\nabc\r\n" + summary(2) + "\r\n");
    find<QLineEdit>("Edit3")->setText("o'k");
    click("FilterTable");
    EXPECT_EQ(form_->Table1->filter(), "address='o''k'");
    click("UnFilterTable");
    form_->Memo2->setBytes("");
    click("GetFromTable");
    EXPECT_EQ(right(), "Abc\r\nab\r\nabc\r\no'k\r\n" + summary(4) + "\r\n");

    struct Case {
        QString field;
        const char* message;
    } errors[] = {
        {"mail", "Table1: Field 'mail' not found."},
        {"", "Expression expected but '=' found."},
        {"address x", "Filter expression incorrectly terminated."},
        {"%", "Invalid filter expression character: '%'"},  // "'" sorts before "."
        {"[address", "Unterminated field name."},
    };
    click("FilterTable");  // o'k is in force
    for (const auto& e : errors) {
        setBox("ComboBox1", e.field);
        click("FilterTable");
        const auto shown = ui::MessageBox::takeShown();
        ASSERT_EQ(shown.size(), 1) << e.message;
        EXPECT_EQ(shown[0].kind, Kind::Error);
        EXPECT_EQ(shown[0].text.toStdString(), e.message);
        EXPECT_EQ(form_->Table1->recordCount(), 1);  // the old filter stays in force
    }
}

TEST_F(WindowFixture, ADuplicateShowsTheWarningAndLeavesItsRecordPending)
{
    form_->Memo2->setBytes("c\r\n");
    click("PostTable");
    // With a filter that hides c, the lookup misses it and its post collides.
    find<QLineEdit>("Edit3")->setText("zzz");
    click("FilterTable");
    form_->Memo2->setBytes("a\r\nb\r\nc\r\nd\r\n");
    click("PostTable");
    auto shown = ui::MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].kind, Kind::Warning);
    EXPECT_EQ(shown[0].title, "Warning");
    EXPECT_EQ(shown[0].text, "该电子邮件地址已存在!");
    EXPECT_EQ(right(), "\r\n\r\nc\r\nd\r\n");
    EXPECT_EQ(form_->Table1->state(), store::DataSetState::Insert);

    // Every later table operation posts it again and is abandoned.
    for (const char* button : {"GetFromTable", "UnFilterTable", "PostTable"}) {
        click(button);
        shown = ui::MessageBox::takeShown();
        ASSERT_EQ(shown.size(), 1) << button;
        EXPECT_EQ(shown[0].kind, Kind::Warning) << button;
    }
    EXPECT_EQ(right(), "\r\n\r\nc\r\nd\r\n");
    form_->Table1->cancel();
    click("UnFilterTable");
    click("PostTable");
    EXPECT_EQ(right(), "c\r\n");
    EXPECT_TRUE(ui::MessageBox::takeShown().isEmpty());
}

// A pass that cannot begin (another program holds the list's write lock)
// says so, and its note counts no line as stored or swept.
TEST_F(WindowFixture, APassThatCannotBeginCountsNoLineInItsNote)
{
    store::Database other(path("maillist.db"), SQLITE_OPEN_READWRITE);
    other.exec("BEGIN IMMEDIATE");
    form_->Table1->database().setBusyTimeout(std::chrono::milliseconds(50));
    form_->Memo2->setBytes("a@x\r\nb@x\r\na@x\r\n\r\n");
    click("PostTable");
    const auto shown = ui::MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, "database is locked.");
    EXPECT_TRUE(find<QPushButton>("PostTable")
                    ->toolTip()
                    .startsWith("新存入 0 条；已在库中 0 行、本次重复 0 行（留在右栏）；清除空行 0 行"))
        << find<QPushButton>("PostTable")->toolTip().toStdString();
    EXPECT_EQ(right(), "a@x\r\nb@x\r\na@x\r\n\r\n");
    other.exec("ROLLBACK");
}

// Behind the duplicate warning, the right pane shows what the pass did so
// far: the lines it stored blank, the failing line and those after it as
// they were.
TEST_F(WindowFixture, TheRightPaneShowsThePassWhileTheWarningStands)
{
    for (bool chinese : {false, true}) {
        SCOPED_TRACE(chinese ? "code page 936" : "UTF-8");
        if (chinese) {
            TearDown();
            text::setActiveCodePage(text::CodePage::cp936());
            SetUp();
        }
        form_->edit2->setPlainText("old");
        form_->Memo2->setBytes("c\r\n");
        click("PostTable");
        form_->edit2->setPlainText("new");
        setBox("ComboBox1", "other");
        find<QLineEdit>("Edit3")->setText("new");
        click("FilterTable");  // hides c: the pass cannot find it, and its insert collides
        std::string seen;
        ui::MessageBox::setWhileShown([&] { seen = right(); });
        form_->Memo2->setBytes("a\r\nb\r\nc\r\nd\r\n");
        click("PostTable");
        ASSERT_EQ(ui::MessageBox::takeShown().size(), 1);
        EXPECT_EQ(seen, "\r\n\r\nc\r\nd\r\n");
        EXPECT_EQ(right(), "\r\n\r\nc\r\nd\r\n");
    }
    TearDown();
    text::setActiveCodePage(text::CodePage::utf8());
    SetUp();
}
