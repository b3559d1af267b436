// SPDX-License-Identifier: GPL-3.0-or-later
// The window never loses what it stored: dialogs over the mail list's
// folder, export onto the mail list, a damaged file at start-up.
#include <QFileDialog>
#include <QFileSystemModel>
#include <QProcess>

#include <chrono>
#include <functional>
#include <random>

#include "../support/process_locks.h"
#include "../support/stored_rows.h"
#include "app/startup.h"
#include "store/store_pass.h"
#include "text/extraction.h"
#include "text/line_filters.h"
#include "ui/pane_editor.h"
#include "window_fixture.h"

using namespace verdalix;
using verdalix::testing::WindowFixture;
using Kind = ui::MessageBox::Kind;

namespace {

template <class Condition> bool waitFor(Condition done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

std::string lines(int from, int to)
{
    std::string text;
    for (int i = from; i < to; ++i)
        text += "user" + std::to_string(i) + "@example.com\r\n";
    return text;
}

}  // namespace

// The dialog lists the folder of the mail list; closing a descriptor of a
// file drops every POSIX lock the process holds on it, so a dialog that
// read the listed files would leave the engine's locks gone. Another
// program closing the file as its last user would then delete the log the
// window still writes into.
TEST_F(WindowFixture, AFileDialogOverTheMailListsFolderLeavesItsLocksAlone)
{
    form_->Memo2->setBytes(lines(0, 100));
    click("PostTable");
    const std::string shm = path("maillist.db-shm");
    const int locks = verdalix::testing::locksHeld(shm);
    ASSERT_GT(locks, 0);

    for (ui::FileDialog* chooser : {form_->OpenDialog1, form_->SaveDialog1}) {
        QFileDialog dialog(form_.get());
        chooser->configure(dialog);
        dialog.setDirectory(QString::fromStdString(dir_.string()));
        dialog.show();
        auto* model = dialog.findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        // The listing is complete once every file has its type.
        const bool listed = waitFor([&] {
            for (const char* name : {"maillist.db", "maillist.db-wal", "maillist.db-shm"})
                if (model->type(model->index(QString::fromStdString(path(name)))).isEmpty())
                    return false;
            return true;
        });
        EXPECT_TRUE(listed);
        dialog.reject();
        EXPECT_EQ(verdalix::testing::locksHeld(shm), locks);
    }

    EXPECT_EQ(QProcess::execute("sqlite3", {"maillist.db", "select count(*) from maillist"}), 0);
    form_->Memo2->setBytes(lines(100, 300));
    click("PostTable");
    EXPECT_EQ(verdalix::testing::storedRows().size(), 300u);
    form_.reset();
    EXPECT_EQ(verdalix::testing::storedRows().size(), 300u);
}

TEST_F(WindowFixture, ExportOntoTheMailListIsRefusedAndTheListStaysWhole)
{
    form_->Memo2->setBytes(lines(0, 10));
    click("PostTable");
    form_->Memo2->setBytes("not a database\r\n");
    for (const char* name : {"maillist.db", "maillist.db-wal", "maillist.db-shm"}) {
        ui::FileDialog::setNextAnswer(QString::fromLatin1(name));
        click("SaveToFile");
        ui::FileDialog::setNextAnswer(QString::fromLatin1(name));
        click("GetFromFile");
        const auto shown = ui::MessageBox::takeShown();
        ASSERT_EQ(shown.size(), 2);
        EXPECT_EQ(shown[0].text.toStdString(), "Cannot create file " + path(name) + ".");
        EXPECT_EQ(shown[1].text.toStdString(), "Cannot open file " + path(name) + ".");
    }
    click("GetFromTable");
    EXPECT_TRUE(ui::MessageBox::takeShown().isEmpty());
    EXPECT_EQ(verdalix::testing::storedRows().size(), 10u);
}

class StartUpOnADamagedFile : public WindowFixture {
protected:
    void SetUp() override
    {
        withTable_ = false;
        WindowFixture::SetUp();
    }
};

// A file whose pages are damaged in the middle either starts (the damage
// shows when an operation reaches it) or gives the start-up error box; the
// program never ends without a word.
TEST_F(StartUpOnADamagedFile, StartsOrSaysWhyButNeverAborts)
{
    std::mt19937 rng(3);
    for (int round = 0; round < 10; ++round) {
        std::filesystem::remove("maillist.db");
        store::createMailListFile("maillist.db");
        {
            store::MailTable table("maillist.db");
            text::Pane right(lines(0, 20000));
            storeLines(right, table, "", store::StampFormat(), text::CodePage::utf8());
        }
        std::string bytes = slurp("maillist.db");
        const std::size_t at = bytes.size() / 4 + rng() % (bytes.size() / 2);
        for (std::size_t i = at; i < std::min(bytes.size(), at + 4096); ++i)
            bytes[i] = static_cast<char>(rng());
        write("maillist.db", bytes);

        const int status = app::runApplication(*qApp, "/opt/bin/verdalix", false);
        const auto shown = ui::MessageBox::takeShown();
        if (status == 1) {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_EQ(shown[0].kind, Kind::ApplicationError);
        } else {
            EXPECT_EQ(status, 0);
            EXPECT_TRUE(shown.isEmpty());
        }
    }
}

// Writing the panes back after a handler can run out of memory: then both
// panes keep what they held (no line moved out of one and into neither), and
// the handler says so instead of passing for done. A store pass that ran out
// of memory there has stored its records all the same.
TEST_F(WindowFixture, PanesThatCannotBeWrittenBackStayAsTheyWereAndSaySo)
{
    const std::string right = "a@x.example\r\nkept\r\nb@x.example\r\n";
    for (int fillsFirst : {0, 1}) {
        form_->Memo1->setBytes("left\r\n");
        form_->Memo2->setBytes(right);
        setBox("Edit1", "@");
        ui::PaneEditor::failAfterFills(fillsFirst);  // the first pane's text, or the second's
        click("FilterAsStr2");
        EXPECT_EQ(std::string(form_->Memo1->bytes()), "left\r\n") << fillsFirst;
        EXPECT_EQ(std::string(form_->Memo2->bytes()), right) << fillsFirst;
        const auto shown = ui::MessageBox::takeShown();
        ASSERT_EQ(shown.size(), 1u) << fillsFirst;
        EXPECT_EQ(shown[0].kind, Kind::Error);
        EXPECT_EQ(shown[0].text.toStdString(), "Out of memory.");
    }
    ui::PaneEditor::failAfterFills(-1);
    click("FilterAsStr2");  // and once memory is there again
    EXPECT_EQ(std::string(form_->Memo1->bytes()), "left\r\na@x.example\r\nb@x.example\r\n");
    EXPECT_EQ(std::string(form_->Memo2->bytes()), "kept\r\n");

    form_->Memo2->setBytes(lines(0, 3));
    ui::PaneEditor::failAfterFills(0);
    click("PostTable");
    EXPECT_EQ(verdalix::testing::storedRows().size(), 3u);
    EXPECT_EQ(std::string(form_->Memo2->bytes()), lines(0, 3));
    const auto shown = ui::MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text.toStdString(), "Out of memory.");
}

namespace {

// A pane of many long lines with an address at mx.example on every
// `every`-th: moving those out changes a little of a large text.
std::string spacedAddresses(int count, int every)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += i % every == 0 ? "write to u" + std::to_string(i) + "@MX.example today" : "lorem ipsum dolor sit amet";
        text += " and some more words to make the line long\r\n";
    }
    return text;
}

void* documentOf(ui::PaneEditor& editor)
{
    return reinterpret_cast<void*>(editor.SendScintilla(QsciScintillaBase::SCI_GETDOCPOINTER));
}

}  // namespace

// A handler that moves a few lines out of a large pane, and adds lines at
// the end of the other, changes both texts where they stand: the very
// documents stay, hold what the line model says, and offer no undo; the
// cuts made in one pass or, where the editor refuses that, one by one.
TEST_F(WindowFixture, PanesChangedInPlaceHoldWhatTheHandlerMade)
{
    const std::string start = spacedAddresses(3000, 25);
    const std::string leftStart = "kept\r\nas it was\r\n";
    struct Step {
        const char* button;
        const char* box;
        const char* boxText;
        std::function<void(text::Pane&, text::Pane&)> rule;
    } steps[] = {
        {"AsPost", "EditStr", "mx.example",
         [](text::Pane& r, text::Pane& l) { text::extractByPostOffice(r, l, "mx.example", text::CodePage::utf8()); }},
        {"AsExt", "EditStr2", "example",
         [](text::Pane& r, text::Pane& l) { text::extractBySuffix(r, l, "example", text::CodePage::utf8()); }},
        {"FilterAsStr2", "Edit1", "@", [](text::Pane& r, text::Pane& l) { text::filterBySubstring(r, l, "@"); }},
    };
    for (const auto& [step, oneByOne] :
         {std::pair {steps[0], false}, std::pair {steps[1], false}, std::pair {steps[2], false},
          std::pair {steps[0], true}, std::pair {steps[1], true}, std::pair {steps[2], true}}) {
        SCOPED_TRACE(oneByOne ? "cut one by one" : "cut in one pass");
        ui::PaneEditor::cutOneByOne(oneByOne);
        form_->Memo1->setBytes(leftStart);
        form_->Memo2->setBytes(start);
        text::Pane expectedRight(start), expectedLeft(leftStart);
        step.rule(expectedRight, expectedLeft);
        void* leftDocument = documentOf(*form_->Memo1);
        void* rightDocument = documentOf(*form_->Memo2);
        setBox(step.box, step.boxText);
        click(step.button);
        EXPECT_TRUE(right() == expectedRight.wholeText()) << step.button;
        EXPECT_TRUE(left() == expectedLeft.wholeText()) << step.button;
        EXPECT_EQ(documentOf(*form_->Memo1), leftDocument) << step.button;
        EXPECT_EQ(documentOf(*form_->Memo2), rightDocument) << step.button;
        EXPECT_FALSE(form_->Memo1->isUndoAvailable());
        EXPECT_FALSE(form_->Memo2->isUndoAvailable());
        EXPECT_TRUE(form_->Memo1->updatesEnabled() && form_->Memo2->updatesEnabled());  // painting again
        EXPECT_TRUE(ui::MessageBox::takeShown().isEmpty());
    }
    ui::PaneEditor::cutOneByOne(false);
}

// When the lines cannot be added to the other pane, neither pane changes:
// the cuts wait until every step that can fail is done, and a pane written
// anew gets its old text back.
TEST_F(WindowFixture, APaneThatCannotGrowInPlaceLeavesBothAsTheyWere)
{
    const std::string leftStart = "kept\r\n";
    // Sparse moves are cut in place; every other line moved out is written
    // anew, and that new document is the first fill.
    for (const auto& [rightStart, fillsBefore] :
         {std::pair {spacedAddresses(3000, 25), 0}, std::pair {lines(0, 3000) + spacedAddresses(1, 1), 1}}) {
        form_->Memo1->setBytes(leftStart);
        form_->Memo2->setBytes(rightStart);
        setBox("Edit1", "@");
        ui::PaneEditor::failAfterFills(fillsBefore);
        click("FilterAsStr2");
        ui::PaneEditor::failAfterFills(-1);
        EXPECT_TRUE(left() == leftStart) << fillsBefore;
        EXPECT_TRUE(right() == rightStart) << fillsBefore;
        EXPECT_TRUE(form_->Memo1->updatesEnabled() && form_->Memo2->updatesEnabled());
        const auto shown = ui::MessageBox::takeShown();
        ASSERT_EQ(shown.size(), 1u) << fillsBefore;
        EXPECT_EQ(shown[0].text.toStdString(), "Out of memory.");
    }
}
