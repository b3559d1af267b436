// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAbstractItemView>
#include <QApplication>
#include <QDropEvent>
#include <QFontInfo>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "../support/expect_throw_msg.h"
#include "app/startup.h"
#include "text/program_texts.h"
#include "ui/application_title.h"
#include "ui/button_note.h"
#include "ui/harvest_dialog.h"
#include "ui/harvest_run.h"
#include "ui/progress_note.h"
#include "ui/table_editor_window.h"
#include "window_fixture.h"

using namespace verdalix;
using verdalix::testing::WindowFixture;
using Kind = ui::MessageBox::Kind;

// Runs the main window through its own buttons, boxes, keys, clicks and drops, then checks the
// bytes in the two panes, the tooltips and the message boxes. A dialog cannot wait for a user
// here, so its answer is queued with setNextAnswer before the click that opens it. The boxes shown
// are collected with takeShown, which also empties the list, so a later check sees what came after
// the last call. Cancels and failures are armed the same way, ahead of the action they hit. The
// class below prepares a start without the mail list table.
class StartUpWithoutTable : public WindowFixture {
protected:
    void SetUp() override
    {
        // The flag must change before the fixture's own SetUp runs; set after it, the set-up would
        // already have gone by the old value.
        withTable_ = false;
        WindowFixture::SetUp();
    }
};

TEST_F(StartUpWithoutTable, ShowsTheApplicationErrorAndNoWindow)
{
    // The real start-up path is called in place of building a window by hand, so the exit status,
    // the box and the absence of windows come from one run.
    const int status = app::runApplication(*qApp, "/opt/bin/verdalix", false);
    EXPECT_EQ(status, 1);
    const auto shown = ui::MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].kind, Kind::ApplicationError);
    EXPECT_EQ(shown[0].title, "Application Error");
    // The address differs from run to run, so just its form is fixed: eight capital hex digits.
    // The dot does not match a line break here, so the table's path has to stand wholly on the
    // second line.
    const QRegularExpression text("^Exception EDBEngineError in module verdalix at [0-9A-F]{8}\\.\\n"
                                  "Table does not exist: .*maillist\\.db\\.$");
    EXPECT_TRUE(text.match(shown[0].text).hasMatch()) << shown[0].text.toStdString();
    // A failed start must leave neither global form behind, and the loop after this also catches a
    // window that was shown without being stored in them.
    EXPECT_EQ(ui::Form1, nullptr);
    EXPECT_EQ(ui::Form2, nullptr);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
}

TEST(ApplicationTitle, IsTheFileNameCutAtItsFirstDot)
{
    // Besides the cut at the dot, the case matters: a name all in capitals keeps just its first
    // one, while the lower-case name in the next check is not given a capital. "Verdalix.Main.bin"
    // ends at its first dot, not at its last.
    EXPECT_EQ(ui::applicationTitleFor("C:/tools/MAILTOOL.EXE"), "Mailtool");
    EXPECT_EQ(ui::applicationTitleFor("/usr/bin/verdalix"), "verdalix");
    EXPECT_EQ(ui::applicationTitleFor("/x/Verdalix.Main.bin"), "Verdalix");
    // The address is padded to eight digits, 0x4a2b giving 00004A2B. A message without a full stop
    // gets one, "gone" becoming "gone.", and the check after this shows that "done." does not get
    // a second.
    EXPECT_EQ(app::applicationErrorText("EDBEngineError", "verdalix", 0x4a2b, "gone"),
              "Exception EDBEngineError in module verdalix at 00004A2B.\ngone.");
    EXPECT_EQ(app::applicationErrorText("E", "m", 0, "done."), "Exception E in module m at 00000000.\ndone.");
}

TEST(Centring, HalvesEachTermOnItsOwnAndNeverClamps)
{
    // Left is 1024/2 - 678/2 = 512 - 339 = 173. Top is 768/2 - 437/2 = 384 - 218 = 166, where
    // halving the difference, 331/2, would give 165; this pair tells the two ways apart.
    const ui::Point at = ui::centredPosition(1024, 768, 678, 437);
    EXPECT_EQ(at.left, 173);
    EXPECT_EQ(at.top, 166);
    // A window larger than the screen gets negative positions: 320 - 339 = -19 and 200 - 218 =
    // -18. Clamping them to 0 would fail here.
    const ui::Point small = ui::centredPosition(640, 400, 678, 437);
    EXPECT_EQ(small.left, -19);
    EXPECT_EQ(small.top, -18);
}

TEST_F(WindowFixture, StartsWithTheLayoutOfTheCommandColumn)
{
    EXPECT_EQ(form_->size(), QSize(672, 412));
    EXPECT_FALSE(form_->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form_->windowTitle().startsWith("Verdalix--"));
    // The left pane starts with one empty line, not empty; tests that append to it without setting
    // it first find this line at the top.
    EXPECT_EQ(left(), "\r\n");
    EXPECT_EQ(right(), "");
    struct Button {
        const char* name;
        const char* caption;
        int top;
    } buttons[] = {
        {"GetFromFile", "<<从文件导入", 3},    {"FilterAsStr1", "按字符过滤>>", 22},
        {"FilterAsStr2", "<<按字符过滤", 62},  {"RtoL", "<<<<右平移左", 81},
        {"LtoR", "左平移右>>>>", 100},         {"AsExt", "<<按后缀提取", 119},
        {"AsPost", "<<按邮局提取", 160},       {"PostTable", "存入数据库<<", 201},
        {"GetFromTable", "读取数据库>>", 274}, {"EditTable", ">修改数据库<", 293},
        {"FilterTable", ">过滤数据库<", 312},  {"UnFilterTable", "取消过滤数据", 371},
        {"SaveToFile", "导出为文件>>", 390},
    };
    // Neighbouring buttons may share a pixel row: the first covers rows 3 to 22 and the second
    // starts at 22. Moving one by a single pixel fails the exact rectangle.
    for (const auto& b : buttons) {
        const auto* button = find<QPushButton>(b.name);
        EXPECT_EQ(button->text(), QString::fromUtf8(b.caption)) << b.name;
        EXPECT_EQ(button->geometry(), QRect(2, b.top, 75, 20)) << b.name;
    }
    EXPECT_EQ(find<QComboBox>("Edit1")->count(), 14);
    EXPECT_EQ(find<QComboBox>("Edit1")->currentText(), "@");
    EXPECT_EQ(find<QComboBox>("Edit1")->itemText(3), "，");
    EXPECT_EQ(find<QComboBox>("EditStr2")->currentText(), "cn");
    EXPECT_EQ(find<QComboBox>("EditStr2")->count(), 7);
    EXPECT_EQ(find<QComboBox>("EditStr")->count(), 17);
    // The box opens on its first item, so the check compares the two texts and holds whatever that
    // item is.
    EXPECT_EQ(find<QComboBox>("EditStr")->currentText(), find<QComboBox>("EditStr")->itemText(0));
    EXPECT_EQ(find<QComboBox>("ComboBox1")->currentText(), "address");
    EXPECT_EQ(find<QComboBox>("ComboBox1")->maxVisibleItems(), 8);
    // The row height comes from the list's view, not from the closed box, so a change of font or
    // item delegate shows up here.
    for (const char* name : {"Edit1", "EditStr", "EditStr2", "ComboBox1"})
        EXPECT_EQ(find<QComboBox>(name)->view()->sizeHintForRow(0), 12) << name;
    EXPECT_EQ(find<QPlainTextEdit>("edit2")->toPlainText(), "无注释\n");
    EXPECT_EQ(find<QLineEdit>("Edit3")->text(), "");
    EXPECT_EQ(find<QFrame>("Panel2")->palette().color(QPalette::Window), QColor(0, 128, 0));

    // Tab goes through the left pane, the column by its numbers, the right pane.
    const char* order[] = {"Memo1",         "GetFromFile", "FilterAsStr1", "Edit1",       "FilterAsStr2", "RtoL",
                           "AsPost",        "EditStr",     "EditStr2",     "PostTable",   "GetFromTable", "EditTable",
                           "LtoR",          "AsExt",       "edit2",        "FilterTable", "ComboBox1",    "Edit3",
                           "UnFilterTable", "SaveToFile",  "Memo2"};
    // The walk starts on the left pane, which is order[0]; the loop therefore begins at 1 and
    // moves on before it compares.
    QWidget* w = form_->Memo1;
    for (std::size_t i = 1; i < std::size(order); ++i) {
        w = w->nextInFocusChain();
        // Qt's focus chain also links widgets that Tab does not stop at, and the window itself.
        // Those that take no focus, have no parent, have no name or carry a "qt_" name are passed
        // over, so the named controls are compared in their order.
        while (w->focusPolicy() == Qt::NoFocus || w->parentWidget() == nullptr ||
               (w->objectName().isEmpty() || w->objectName().startsWith("qt_")))
            w = w->nextInFocusChain();
        EXPECT_EQ(w->objectName().toStdString(), order[i]);
    }
}

// "宋体" stands for the Song face the test command installs, the panes
// included, and every caption of the command column fits its button.
TEST_F(WindowFixture, TheWindowFontIsASongFaceAndNoCaptionIsCut)
{
    // family() gives back the name that was asked for, while QFontInfo tells which face was really
    // found. Both are checked, since a missing font would leave the first unchanged and silently
    // draw with another face.
    EXPECT_EQ(form_->font().family(), "宋体");
    EXPECT_TRUE(QFontInfo(form_->font()).family().startsWith("AR PL UMing"))
        << QFontInfo(form_->font()).family().toStdString();
    EXPECT_TRUE(QFontInfo(form_->Memo1->font()).family().startsWith("AR PL UMing"));
    EXPECT_EQ(QFontInfo(form_->font()).pixelSize(), 12);
    const auto buttons = form_->Panel2->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 13);
    for (const QPushButton* button : buttons) {
        // initFrom copies the state, rectangle and font metrics of the widget but not the caption,
        // so the text is set by hand. The style then gives the area left inside the frame, which
        // the caption's width must not exceed.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        EXPECT_GE(contents.width(), button->fontMetrics().horizontalAdvance(button->text()))
            << button->objectName().toStdString();
    }
}

TEST_F(WindowFixture, TabLeavesThePanesLikeEveryOtherBox)
{
    form_->show();
    // Keyboard focus goes to a widget of the active window; without this the setFocus below would
    // not show in hasFocus, and the key press would prove nothing.
    QApplication::setActiveWindow(form_.get());
    form_->Memo1->setFocus();
    ASSERT_TRUE(form_->Memo1->hasFocus());
    QTest::keyClick(form_->Memo1, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), find<QPushButton>("GetFromFile"));
    EXPECT_EQ(left(), "\r\n");  // no tab was typed into the pane
}

TEST_F(WindowFixture, ShowingCentresTheWindowOnTheScreen)
{
    form_->show();
    // The expected corner halves screen and window separately, as centredPosition does, so odd
    // sizes round alike. The size is taken with the window's frame and after show(), because the
    // frame belongs to what is centred.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize outer = form_->frameGeometry().size();
    EXPECT_EQ(form_->frameGeometry().topLeft(),
              QPoint(screen.width() / 2 - outer.width() / 2, screen.height() / 2 - outer.height() / 2));
}

TEST_F(WindowFixture, ADoubleClickEmptiesAPane)
{
    form_->show();
    // The event goes to the viewport, the child of the scroll area that receives mouse input. The
    // pane holds its initial empty line here, so the result differs from the start.
    QTest::mouseDClick(form_->Memo1->viewport(), Qt::LeftButton);
    EXPECT_EQ(left(), "");
    form_->Memo2->setBytes("a\r\nb");
    QTest::mouseDClick(form_->Memo2->viewport(), Qt::LeftButton);
    EXPECT_EQ(right(), "");
    // A second double click on a pane that is already empty must leave it empty and do no harm.
    QTest::mouseDClick(form_->Memo2->viewport(), Qt::LeftButton);
    EXPECT_EQ(right(), "");
}

TEST_F(WindowFixture, BothPanesShowBothScrollBarsAtAllTimes)
{
    form_->show();
    // An empty text and a short line need neither bar, so a pane that showed its bars on demand
    // would fail on them; the line of 5000 letters checks the wide case.
    for (const std::string& bytes : {std::string(), std::string("a\r\n"), std::string(5000, 'x') + "\r\n"}) {
        for (ui::PaneEditor* pane : {form_->Memo1, form_->Memo2}) {
            pane->setBytes(bytes);
            QApplication::processEvents();
            EXPECT_TRUE(pane->horizontalScrollBar()->isVisible()) << pane->objectName().toStdString();
            EXPECT_TRUE(pane->verticalScrollBar()->isVisible()) << pane->objectName().toStdString();
        }
    }
}

TEST_F(WindowFixture, ImportAndExportKeepTheBytes)
{
    // Lone LF, CR LF, an empty line, a lone CR and a last line without an end, with bytes that are
    // not valid UTF-8 between them. Line ends are made CR LF on import, and the other bytes must
    // come through untouched.
    const std::string raw = "a@b\nbad \xff\xfe utf-8\r\n\n\xd6\xd0@x\rlast";
    // The length 5 is needed: built from the bare literal, the string would stop at the leading
    // NUL and be empty. The import takes the text up to that NUL, so "tail" must not reach the
    // pane.
    write("in.txt", raw + std::string("\0tail", 5));
    ui::FileDialog::setNextAnswer(QString("in.txt"));
    click("GetFromFile");
    EXPECT_EQ(left(), "a@b\r\nbad \xff\xfe utf-8\r\n\r\n\xd6\xd0@x\r\nlast");
    EXPECT_TRUE(ui::MessageBox::takeShown().isEmpty());

    // Cancelling changes nothing; a missing file leaves the pane as it was.
    ui::FileDialog::setNextAnswer(std::nullopt);
    click("GetFromFile");
    ui::FileDialog::setNextAnswer(QString("missing.txt"));
    click("GetFromFile");
    const auto shown = ui::MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].kind, Kind::Error);
    EXPECT_EQ(shown[0].title, ui::applicationTitle());
    EXPECT_EQ(shown[0].text.toStdString(), "Cannot open file " + path("missing.txt") + ".");
    EXPECT_EQ(left(), "a@b\r\nbad \xff\xfe utf-8\r\n\r\n\xd6\xd0@x\r\nlast");
    // The dialog remembers the name chosen last even though opening it failed.
    EXPECT_EQ(form_->OpenDialog1->fileName().toStdString(), path("missing.txt"));

    // Export writes the right pane, so the imported text is moved there first.
    click("LtoR");
    EXPECT_EQ(form_->SaveDialog1->fileName(), "MailList");
    ui::FileDialog::setNextAnswer(QString("out"));
    click("SaveToFile");
    // A name without an extension gets ".txt", while "out.csv" below keeps its own. The exported
    // text ends in CR LF although the imported one did not.
    EXPECT_EQ(slurp("out.txt"), "a@b\r\nbad \xff\xfe utf-8\r\n\r\n\xd6\xd0@x\r\nlast\r\n");
    ui::FileDialog::setNextAnswer(QString("out.csv"));
    click("SaveToFile");
    EXPECT_EQ(slurp("out.csv"), slurp("out.txt"));
    EXPECT_EQ(form_->SaveDialog1->fileName().toStdString(), path("out.csv"));

    // The folder does not exist, so the file cannot be created; the error names the full path, not
    // the relative one that was answered.
    ui::FileDialog::setNextAnswer(QString("no/such/folder/x.txt"));
    click("SaveToFile");
    const auto failed = ui::MessageBox::takeShown();
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0].text.toStdString(), "Cannot create file " + path("no/such/folder/x.txt") + ".");
}

// A large file comes into the pane in pieces as it is read: a CR LF pair, a
// lone CR and a lone LF cut by a piece's end make what they make in one
// piece.
TEST_F(WindowFixture, ALargeFileComesInAsTheWholeTextWould)
{
    std::string raw;
    for (int i = 0; raw.size() < (std::size_t(3) << 20); ++i)
        raw += "line " + std::to_string(i) + "@x.example" + (i % 5 == 0 ? "\n" : i % 7 == 0 ? "\r" : "\r\n");
    const std::size_t piece = std::size_t(1) << 20;
    // Offset piece - 1 is the last byte before the 1 MiB mark, so the CR ends one piece and its LF
    // opens the next. The two lines after this put a lone CR just before the second mark and a
    // lone LF just after the third. Each swaps two bytes for two, so the later offsets stay right.
    raw.replace(piece - 1, 2, "\r\n");
    raw.replace(2 * piece - 1, 2, "\rx");
    raw.replace(3 * piece - 1, 2, "x\n");
    expectImportedAsWholeText(raw, text::CodePage::utf8());
}

// Importing offers to cancel: a cancelled import leaves the pane as it was,
// without a word.
TEST_F(WindowFixture, ACancelledImportLeavesThePaneAsItWas)
{
    write("first.txt", "first@x.example\r\n");
    write("second.txt", "second@x.example\r\n");
    ui::FileDialog::setNextAnswer(QString("first.txt"));
    click("GetFromFile");
    // This cancels one import only: the third import below goes through with nothing reset in
    // between.
    ui::ProgressNote::cancelAtNextReport();
    ui::FileDialog::setNextAnswer(QString("second.txt"));
    click("GetFromFile");
    EXPECT_EQ(left(), "first@x.example\r\n");
    EXPECT_TRUE(ui::MessageBox::takeShown().isEmpty());
    ui::FileDialog::setNextAnswer(QString("second.txt"));
    click("GetFromFile");
    EXPECT_EQ(left(), "second@x.example\r\n");

    // The box's own button, clicked as soon as the box is up.
    ui::ProgressNote::showAtOnce(true);
    bool clicked = false;
    // The click on the import button does not return while the import runs, so the press on the
    // box's button is queued beforehand and runs once the import's progress box handles events.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        auto* cancel = box->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), QStringLiteral("取消"));
        QTest::mouseClick(cancel, Qt::LeftButton);
        clicked = true;
    });
    ui::FileDialog::setNextAnswer(QString("first.txt"));
    click("GetFromFile");
    // The switch is static and outlives this test, so it is put back for those that follow.
    ui::ProgressNote::showAtOnce(false);
    // An ASSERT that fails inside the lambda leaves only the lambda, so this flag proves that the
    // button was really found and clicked.
    EXPECT_TRUE(clicked);
    EXPECT_EQ(left(), "second@x.example\r\n");
    EXPECT_TRUE(ui::MessageBox::takeShown().isEmpty());
}

// A pane's positions have 32 bits: a text of more than 2 GB is refused
// before anything is read, and the pane keeps what it holds.
TEST_F(WindowFixture, ATextTooLargeForAPaneIsRefusedUpFront)
{
    write("in.txt", "kept\r\n");
    ui::FileDialog::setNextAnswer(QString("in.txt"));
    click("GetFromFile");
    // The size handed over is 3 GiB, 3221225472, above the 32-bit limit of 2147483647. The filler
    // just notes that it was called; it must not be, which also means the test needs no such
    // amount of text.
    bool asked = false;
    EXPECT_THROW_MSG(
        form_->Memo1->setTextUnlessSame(std::size_t(3) << 30, [&](const ui::PaneEditor::Add&) { asked = true; }),
        Exception, "Text exceeds memo capacity");
    EXPECT_FALSE(asked);
    EXPECT_EQ(left(), "kept\r\n");
}

// Importing the text the pane holds already leaves the pane alone: it is
// drawn, takes clicks, moves its caret and takes typing as a pane that was
// never imported into again, on a text taller than the pane.
TEST_F(WindowFixture, ImportingTheSameTextAgainLeavesThePaneAsItWas)
{
    std::string text;
    // Counting from 1000 and dropping the first digit pads the number to three digits, 1007 giving
    // "007", so that the lines are equally long.
    for (int i = 0; i < 100; ++i)
        text += "line " + std::to_string(1000 + i).substr(1) + " of the text\r\n";
    write("in.txt", text);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    ui::PaneEditor& pane = *form_->Memo1;
    ui::FileDialog::setNextAnswer(QString("in.txt"));
    click("GetFromFile");

    // The same pane beside it, given the text once.
    ui::PaneEditor once(text::activeCodePage());
    // Font and size are copied from the imported pane, since the two are later compared pixel by
    // pixel and by their scroll range.
    once.setFont(pane.font());
    once.setBytes(text);
    once.resize(pane.size());
    once.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&once));

    struct Seen {
        int line, column, firstVisible, scrolledTo, scrollRange;
        QImage drawn;
        // The defaulted comparison covers every member, the picture included, so a pane that
        // agrees in its numbers but is drawn differently still counts as changed.
        bool operator==(const Seen&) const = default;
    };
    const auto seen = [](ui::PaneEditor& editor) {
        Seen s {};
        editor.getCursorPosition(&s.line, &s.column);
        s.firstVisible = editor.firstVisibleLine();
        s.scrolledTo = editor.verticalScrollBar()->value();
        s.scrollRange = editor.verticalScrollBar()->maximum();
        // The lines drawn; the caret blinks, and is left out of the picture.
        const long style = editor.SendScintilla(QsciScintillaBase::SCI_GETCARETSTYLE);
        // The caret is hidden for the picture and its former style put back after it. Otherwise
        // two equal panes could differ by the moment of the blink.
        editor.SendScintilla(QsciScintillaBase::SCI_SETCARETSTYLE, QsciScintillaBase::CARETSTYLE_INVISIBLE);
        s.drawn = editor.viewport()->grab().toImage();
        editor.SendScintilla(QsciScintillaBase::SCI_SETCARETSTYLE, style);
        return s;
    };
    const auto toEndThenImportAgain = [&](ui::PaneEditor& editor, bool importAgain) {
        // The click gives the pane the focus, and Ctrl+End then takes caret and view to the end,
        // far from where a freshly filled pane would stand.
        QTest::mouseClick(editor.viewport(), Qt::LeftButton);
        QTest::keyClick(&editor, Qt::Key_End, Qt::ControlModifier);
        const Seen atEnd = seen(editor);
        if (importAgain) {
            ui::FileDialog::setNextAnswer(QString("in.txt"));
            click("GetFromFile");
        }
        EXPECT_TRUE(seen(editor) == atEnd);
        EXPECT_GT(atEnd.firstVisible, 50);
    };
    toEndThenImportAgain(pane, true);
    toEndThenImportAgain(once, false);
    EXPECT_TRUE(seen(pane) == seen(once));

    // A click into the pane, five lines down, a letter typed.
    const auto clickDownAndType = [&](ui::PaneEditor& editor) {
        // The same point is clicked in both panes, so an outdated scroll position in one of them
        // would set its caret on another line.
        QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, QPoint(40, 30));
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(&editor, Qt::Key_Down);
        QTest::keyClicks(&editor, "z");
        return seen(editor);
    };
    const Seen typed = clickDownAndType(pane);
    const Seen typedOnce = clickDownAndType(once);
    EXPECT_EQ(typed.line, typedOnce.line);
    EXPECT_EQ(typed.column, typedOnce.column);
    EXPECT_EQ(typed.firstVisible, typedOnce.firstVisible);
    EXPECT_TRUE(typed.drawn == typedOnce.drawn);
    // Five presses of Down from a line below the first visible one put the caret more than five
    // lines under it; a click that landed on the top line or was ignored fails this.
    EXPECT_GT(typed.line, typed.firstVisible + 5);
    EXPECT_EQ(left(), std::string(once.bytes()));
    EXPECT_NE(left(), text);
    // Exactly one byte more: the letter was inserted and replaced no selection left over from the
    // import.
    EXPECT_EQ(left().size(), text.size() + 1);
}

// The window's harvest reads by the same rules: no identifier of mail, no
// text glued across a page's blocks.
TEST_F(WindowFixture, TheWindowsHarvestTakesNoIdentifierNorGluedText)
{
    std::filesystem::create_directory("mail");
    // The identifiers look like addresses, and the References header goes on in a second line that
    // starts with a space. Neither that line nor the first may yield mid.example; the sender and
    // the body must.
    write("mail/ids.eml",
          "From: from@mail.example\r\nMessage-ID: <1.2@mid.example>\r\nReferences: <0.1@mid.example>\r\n"
          " <1.2@mid.example>\r\nSubject: x\r\n\r\nbody@mail.example\r\n");
    write("mail/page.html",
          "<html><body><span>Sales</span><div>info@x.example</div>Call<p>bob@y.example</p></body></html>");
    form_->Memo1->setBytes("");
    ui::HarvestDialog::setNextAnswer(QStringList {QString::fromStdString(path("mail"))});
    find<QPushButton>("GetFromFile")->findChild<QAction*>("harvestFolder")->trigger();
    EXPECT_EQ(left(), "from@mail.example\r\nbody@mail.example\r\ninfo@x.example\r\nbob@y.example\r\n");
}

// The import button's tooltip tells what it last did, where it stopped
// included: never what an earlier harvest found.
TEST_F(WindowFixture, TheImportButtonTellsWhatItLastDid)
{
    auto* button = find<QPushButton>("GetFromFile");
    write("mail.txt", "a@x.example\r\n");
    write("in.txt", "one\r\ntwo\r\nthree");
    ui::HarvestDialog::setNextAnswer(QStringList {QString::fromStdString(path("mail.txt"))});
    button->findChild<QAction*>("harvestFiles")->trigger();
    EXPECT_EQ(button->toolTip(), "读了 1 个文件，找到 1 个地址");

    // Runs one import and returns the tooltip it left. The boxes shown are thrown away, since the
    // missing file raises an error that other tests check.
    const auto importing = [&](const char* name) {
        ui::FileDialog::setNextAnswer(QString(name));
        click("GetFromFile");
        ui::MessageBox::takeShown();
        return button->toolTip();
    };
    // The last line has no line end and still counts, so "one", "two" and "three" make 3. This
    // import also replaces the address harvested before it.
    EXPECT_EQ(importing("in.txt"), "导入了 in.txt：3 行");
    EXPECT_EQ(importing("in.txt"), "导入 in.txt：与左栏内容相同，左栏未改动");
    EXPECT_EQ(importing("missing.txt"), "导入 missing.txt 失败，左栏未改动");
    ui::ProgressNote::cancelAtNextReport();
    EXPECT_EQ(importing("mail.txt"), "导入 mail.txt 已取消，左栏未改动");
    // The same-text, failed and cancelled imports each said that the left pane was not changed;
    // this confirms it still holds what the first import brought.
    EXPECT_EQ(left(), "one\r\ntwo\r\nthree");

    ui::cancelNextHarvest();
    ui::HarvestDialog::setNextAnswer(QStringList {QString::fromStdString(path("mail.txt"))});
    button->findChild<QAction*>("harvestFiles")->trigger();
    EXPECT_EQ(button->toolTip(), "提取已取消，左栏未改动");
}

// What a store did shows at once beside the command column: over none of
// its controls, letting the first click through to the comment box, and
// gone with it.
TEST_F(WindowFixture, TheStoreNoteLeavesTheCommentBoxFree)
{
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    QApplication::setActiveWindow(form_.get());
    form_->Memo2->setBytes("a@x.example\r\n");
    click("PostTable");
    const ui::ButtonNote* note = ui::ButtonNote::shown();
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->text().startsWith("新存入 1 条"));
    EXPECT_EQ(note->text(), find<QPushButton>("PostTable")->toolTip());
    EXPECT_TRUE(note->windowFlags() & Qt::WindowTransparentForInput);
    // The note is a window of its own, so pos() is in screen coordinates; each control is mapped
    // to the screen as well before the two rectangles are compared.
    const QRect covered(note->pos(), note->size());
    for (const QWidget* control : form_->Panel2->findChildren<QWidget*>()) {
        if (control->isVisible()) {
            EXPECT_FALSE(QRect(control->mapToGlobal(QPoint(0, 0)), control->size()).intersects(covered))
                << control->objectName().toStdString();
        }
    }
    QTest::mouseClick(form_->edit2->viewport(), Qt::LeftButton);
    EXPECT_EQ(ui::ButtonNote::shown(), nullptr);
    // Typing over the whole selection leaves just the new letter, which shows that the comment box
    // takes input after the note has gone.
    form_->edit2->selectAll();
    QTest::keyClicks(form_->edit2->viewport(), "z");
    EXPECT_EQ(form_->edit2->toPlainText(), "z");
}

// Files dropped from a file manager on the left pane import the first as the
// import button does; text dragged between panes still moves as text.
TEST_F(WindowFixture, AFileDroppedOnTheLeftPaneIsImported)
{
    form_->show();
    write("dropped.txt", "x@y\nsecond");
    write("other.txt", "other");
    // Sends the two events of a real drop in their order, the enter first, to the viewport where
    // Qt delivers them. True means that both were accepted.
    const auto drop = [](ui::PaneEditor* pane, QMimeData* mime) {
        const QPoint at = pane->viewport()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pane->viewport(), &enter);
        QDropEvent dropped(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pane->viewport(), &dropped);
        return enter.isAccepted() && dropped.isAccepted();
    };
    // The caller gets ownership through the unique_ptr; used as files(...).get() inside a call,
    // the data lives until that whole statement ends, so it outlasts both events.
    const auto files = [this](std::initializer_list<const char*> names) {
        auto* mime = new QMimeData;
        QList<QUrl> urls;
        for (const char* name : names)
            urls << QUrl::fromLocalFile(QString::fromStdString(path(name)));
        mime->setUrls(urls);
        mime->setText(urls.front().toLocalFile());  // as file managers add it
        return std::unique_ptr<QMimeData>(mime);
    };
    // A dropped file must not change the name the open dialog remembers, so it is kept here for
    // the comparison after the first drop.
    const QString remembered = form_->OpenDialog1->fileName();

    EXPECT_TRUE(drop(form_->Memo1, files({"dropped.txt"}).get()));
    EXPECT_EQ(left(), "x@y\r\nsecond");
    EXPECT_TRUE(ui::MessageBox::takeShown().isEmpty());
    EXPECT_EQ(form_->OpenDialog1->fileName(), remembered);

    EXPECT_TRUE(drop(form_->Memo1, files({"other.txt", "dropped.txt", "missing.txt"}).get()));
    EXPECT_EQ(left(), "other");
    auto shown = ui::MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].kind, Kind::Error);
    // The missing file is only listed as skipped and raises no error of its own: files after the
    // first are not opened, so one box is all that appears.
    EXPECT_EQ(shown[0].text, "One file is imported at a time; skipped: dropped.txt, missing.txt.");

    EXPECT_TRUE(drop(form_->Memo1, files({"missing.txt"}).get()));
    shown = ui::MessageBox::takeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text.toStdString(), "Cannot open file " + path("missing.txt") + ".");
    EXPECT_EQ(left(), "other");  // as it was

    // Text, not files: inserted where it is dropped, as before.
    QMimeData words;
    words.setText("typed");
    drop(form_->Memo1, &words);
    // The spot under the pane's centre depends on the layout, so the text is looked for anywhere
    // in the pane and not at a fixed offset.
    EXPECT_NE(left().find("typed"), std::string::npos);
    EXPECT_TRUE(ui::MessageBox::takeShown().isEmpty());
}

// Harvesting from the import button's menu: files or a folder, the
// addresses appended to the left pane, what was done in the button's
// tooltip; a cancelled harvest leaves the pane as it was; a folder dropped
// on the left pane is harvested.
TEST_F(WindowFixture, FilesAndFoldersAreHarvestedFromTheImportButtonsMenu)
{
    form_->show();
    std::filesystem::create_directories(path("mail/sub"));
    // The sender's name is an encoded word and the body is base64, so the body's address can be
    // found only after decoding.
    write("mail/a.eml",
          "From: =?UTF-8?B?5byg5LiJ?= <zhangsan@qq.com>\r\nTo: list@example.org\r\nSubject: x\r\n"
          "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
          "5q2j5paHIGxpc2lAMTYzLmNvbQo=\r\n");  // "正文 lisi@163.com"
    write("mail/sub/b.txt", std::string("\xFF\xFE") + std::string("w\0@\0q\0q\0.\0c\0o\0m\0", 16));
    // The sender of a.eml again, in other case: it must not be listed a second time when the whole
    // folder is harvested.
    write("mail/sub/c.txt", "ZhangSan@QQ.com again\n");
    auto* button = find<QPushButton>("GetFromFile");
    auto* folder = button->findChild<QAction*>("harvestFolder");
    auto* files = button->findChild<QAction*>("harvestFiles");
    ASSERT_NE(folder, nullptr);
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(button->contextMenuPolicy(), Qt::ActionsContextMenu);

    form_->Memo1->setBytes("kept\r\n");
    ui::cancelNextHarvest();
    ui::HarvestDialog::setNextAnswer(QStringList {QString::fromStdString(path("mail"))});
    folder->trigger();
    EXPECT_EQ(left(), "kept\r\n");  // cancelled: as it was

    ui::HarvestDialog::setNextAnswer(QStringList {QString::fromStdString(path("mail"))});
    folder->trigger();
    // The addresses are appended after "kept", file by file, and the repeat from c.txt is dropped
    // in favour of the form met first. That leaves 4 addresses from 3 files, as the tooltip says.
    EXPECT_EQ(left(), "kept\r\nzhangsan@qq.com\r\nlist@example.org\r\nlisi@163.com\r\nw@qq.com\r\n");
    EXPECT_EQ(button->toolTip(), "读了 3 个文件，找到 4 个地址");

    form_->Memo1->setBytes("");
    ui::HarvestDialog::setNextAnswer(
        QStringList {QString::fromStdString(path("mail/sub/c.txt")), QString::fromStdString(path("missing.txt"))});
    files->trigger();
    // Only the domain is put in lower case; the part before the @ keeps its capitals.
    EXPECT_EQ(left(), "ZhangSan@qq.com\r\n");
    // The reasons for skipping follow on further lines, so just the summary before them is
    // compared.
    EXPECT_TRUE(button->toolTip().startsWith("读了 1 个文件，找到 1 个地址，跳过 1 个：\n"));

    // A folder dropped on the left pane.
    form_->Memo1->setBytes("");
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(QString::fromStdString(path("mail/sub")))});
    const QPoint at = form_->Memo1->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_->Memo1->viewport(), &enter);
    QDropEvent dropped(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form_->Memo1->viewport(), &dropped);
    // No owner took this object, and both events point to it, so it is deleted after the second
    // one has been handled.
    delete mime;
    EXPECT_EQ(left(), "w@qq.com\r\nZhangSan@qq.com\r\n");
    EXPECT_TRUE(ui::MessageBox::takeShown().isEmpty());
}

// The program's icon stands on its windows once start-up has run.
TEST_F(WindowFixture, TheWindowsCarryTheProgramsIcon)
{
    ASSERT_EQ(app::runApplication(*qApp, "/opt/bin/verdalix", false), 0);
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_TRUE(QApplication::windowIcon().availableSizes().contains(QSize(48, 48)));
    EXPECT_EQ(QGuiApplication::desktopFileName(), "org.verdalix.Verdalix");
    // Equal cache keys mean the very same icon: the form, made before start-up ran, shows the
    // application's icon and not one of its own.
    EXPECT_EQ(form_->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
}

// The boxes keep the text as the user typed it, through focus changes and
// Enter, and an item picked from a list shows from its first character.
TEST_F(WindowFixture, TheBoxesKeepWhatWasTypedAndShowAPickedItemFromItsStart)
{
    form_->show();
    QApplication::setActiveWindow(form_.get());
    // The inputs are chosen to tempt completion: "postoffice" differs from the item "PostOffice"
    // only in case, and "c" begins "cn". A box that completes as one types would change them.
    struct Case {
        const char* box;
        const char* typed;
    } cases[] = {{"Edit1", "email"}, {"EditStr2", "c"}, {"ComboBox1", "postoffice"}, {"EditStr", "163"}};
    for (const auto& c : cases) {
        QComboBox* box = find<QComboBox>(c.box);
        box->setFocus();
        // Selecting all first makes the typed text replace the old one instead of joining it.
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), c.typed);
        EXPECT_EQ(box->currentText(), c.typed) << c.box << " while typing";
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        // Moving the focus away is a step of its own, as an editable box can still swap its text
        // for a matching item when it is left.
        find<QLineEdit>("Edit3")->setFocus();
        EXPECT_EQ(box->currentText(), c.typed) << c.box << " after Enter and leaving";
    }
    form_->Memo1->setBytes("Email: x@y\r\n");
    click("FilterAsStr1");  // "email" is not in the line: case counts
    EXPECT_EQ(right(), "");

    QComboBox* postOffice = find<QComboBox>("EditStr");
    const int hotmail = postOffice->findText("hotmail.com");
    // findText gives -1 for a missing item, and the index below is worked out from this one, so
    // the test stops here if the list lacks it.
    ASSERT_GE(hotmail, 0);
    postOffice->setFocus();
    // The item before the wanted one is selected, so that a single press of Down picks it as a
    // user would.
    postOffice->setCurrentIndex(hotmail - 1);
    QTest::keyClick(postOffice, Qt::Key_Down);  // picks the next item
    EXPECT_EQ(postOffice->currentText(), "hotmail.com");
    // A cursor at 0 keeps the beginning of a long item in view; left at the end, a narrow box
    // would show only its tail.
    EXPECT_EQ(postOffice->lineEdit()->cursorPosition(), 0);
    QComboBox* field = find<QComboBox>("ComboBox1");
    field->setFocus();
    field->setCurrentIndex(0);
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(field->currentText(), "PostOffice");
    EXPECT_EQ(field->lineEdit()->cursorPosition(), 0);
}

TEST_F(WindowFixture, FiltersAndTransfersRunOnTheRealButtons)
{
    form_->Memo1->setBytes(" a@b, c@d \r\nplain\r\nEmail: x@y\r\n");
    click("FilterAsStr1");
    // The first line holds "@" twice and comes over twice, trimmed of its outer spaces; "plain"
    // has none and is left out. The left pane keeps its lines, as the check after the second
    // filter shows.
    EXPECT_EQ(right(), "a@b, c@d\r\na@b, c@d\r\nEmail: x@y\r\n");
    setBox("Edit1", "Email");
    click("FilterAsStr1");
    // The filter writes the right pane anew instead of adding to it: the lines of the first run
    // are gone.
    EXPECT_EQ(right(), "");
    setBox("Edit1", "@");
    click("FilterAsStr1");
    // No line holds " Email " with its spaces, yet the line is found, so the box's text is trimmed
    // before it is searched for. This filter also works the other way: it takes the line out of
    // the right pane and appends it to the left.
    setBox("Edit1", " Email ");
    click("FilterAsStr2");
    EXPECT_EQ(left(), " a@b, c@d \r\nplain\r\nEmail: x@y\r\nEmail: x@y\r\n");
    EXPECT_EQ(right(), "a@b, c@d\r\na@b, c@d\r\n");
    click("RtoL");
    // The move replaces the left pane, whose earlier four lines are gone, and empties the right
    // one; the move back does the same in reverse.
    EXPECT_EQ(left(), "a@b, c@d\r\na@b, c@d\r\n");
    EXPECT_EQ(right(), "");
    click("LtoR");
    EXPECT_EQ(right(), "a@b, c@d\r\na@b, c@d\r\n");
    EXPECT_EQ(left(), "");
}

TEST_F(WindowFixture, ExtractionAppendsTheSeparatorAndTheCuts)
{
    // The first line names the office twice and in different case, the second not at all, and the
    // third is there for the suffix step below.
    form_->Memo2->setBytes("a@MX.example;b@mx.example\r\nc@other.example\r\nu@h.com.cn\r\n");
    setBox("EditStr", "mx.example");
    click("AsPost");
    const std::string sep = text::programTexts(text::CodePage::utf8()).separatorLine;
    EXPECT_EQ(left(), "\r\n" + sep + "\r\na@MX.example\r\na@MX.example;b@mx.example\r\n");
    EXPECT_EQ(right(), "c@other.example\r\nu@h.com.cn\r\n");
    setBox("EditStr2", "com");
    click("AsExt");
    EXPECT_EQ(left(), "\r\n" + sep + "\r\na@MX.example\r\na@MX.example;b@mx.example\r\n" + sep + "\r\nu@h.com\r\n");
    EXPECT_EQ(right(), "c@other.example\r\n");
}
