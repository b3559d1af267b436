// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_window.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTextDocument>

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include "application_title.h"
#include "button_note.h"
#include "handler_guard.h"
#include "harvest_dialog.h"
#include "harvest_run.h"
#include "import_notes.h"
#include "message_box.h"
#include "pane_editor.h"
#include "pane_session.h"
#include "progress_note.h"
#include "store/list_maintenance.h"
#include "store/store_pass.h"
#include "store/table_reading.h"
#include "store_notes.h"
#include "text/bare_addresses.h"
#include "text/extraction.h"
#include "text/line_filters.h"
#include "text/program_texts.h"
#include "text/text_file.h"
#include "text_conversions.h"
#include "window_font.h"
#include "window_frame.h"

namespace verdalix::ui {

TForm1* Form1 = nullptr;

const QStringList& presetPostOffices()
{
    static const QStringList domains = {
        "163.com",   "126.com",     "qq.com",      "sina.com",    "sohu.com",   "yeah.net",
        "139.com",   "189.cn",      "aliyun.com",  "foxmail.com", "sina.cn",    "gmail.com",
        "yahoo.com", "hotmail.com", "outlook.com", "live.com",    "icloud.com",
    };
    return domains;
}

namespace {

// QScintilla takes a font's size in points: the window font's 12 pixels at
// the 96 dots per inch the layout is made for. It passes the family on as
// Latin-1 text, so "宋体" must reach it as the family it stands for.
QFont paneFont(QFont font)
{
    font.setFamily(QFontInfo(font).family());
    font.setPointSizeF(9.0);
    return font;
}

QFrame* makePanel(QWidget* parent, const char* name, int left, int width, int height)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setGeometry(left, 0, width, height);
    // A lowered outer and a raised inner bevel of one pixel each.
    panel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setMidLineWidth(0);
    panel->setFocusPolicy(Qt::NoFocus);
    return panel;
}

}  // namespace

// The command column's buttons: where each stands, its place in the tab
// order, and its handler.
struct CommandButton {
    QPushButton* TForm1::*member;
    const char* name;
    const char* caption;
    int top;
    int tab;
    void (TForm1::*handler)();
};

const CommandButton kCommandButtons[] = {
    {&TForm1::GetFromFile, "GetFromFile", "<<从文件导入", 3, 0, &TForm1::Button1Click},
    {&TForm1::FilterAsStr1, "FilterAsStr1", "按字符过滤>>", 22, 1, &TForm1::FilterAsStr1Click},
    {&TForm1::FilterAsStr2, "FilterAsStr2", "<<按字符过滤", 62, 3, &TForm1::FilterAsStr2Click},
    {&TForm1::RtoL, "RtoL", "<<<<右平移左", 81, 4, &TForm1::RtoLClick},
    {&TForm1::LtoR, "LtoR", "左平移右>>>>", 100, 11, &TForm1::LtoRClick},
    {&TForm1::AsExt, "AsExt", "<<按后缀提取", 119, 12, &TForm1::AsExtClick},
    {&TForm1::AsPost, "AsPost", "<<按邮局提取", 160, 5, &TForm1::AsPostClick},
    {&TForm1::PostTable, "PostTable", "存入数据库<<", 201, 8, &TForm1::PostTableClick},
    {&TForm1::GetFromTable, "GetFromTable", "读取数据库>>", 274, 9, &TForm1::GetFromTableClick},
    {&TForm1::EditTable, "EditTable", ">修改数据库<", 293, 10, &TForm1::EditTableClick},
    {&TForm1::FilterTable, "FilterTable", ">过滤数据库<", 312, 14, &TForm1::FilterTableClick},
    {&TForm1::UnFilterTable, "UnFilterTable", "取消过滤数据", 371, 17, &TForm1::UnFilterTableClick},
    {&TForm1::SaveToFile, "SaveToFile", "导出为文件>>", 390, 18, &TForm1::SaveToFileClick},
};

TForm1::TForm1(const std::string& tablePath, QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      cp_(text::activeCodePage()), stamp_(store::StampFormat::fromLocale())
{
    setObjectName("Form1");
    setWindowTitle(QStringLiteral("Verdalix--邮件地址整理工具 support@verdalix.example"));
    setFont(windowFont());
    setFixedSize(kClientWidth, kClientHeight);
    move(108, 111);

    openDialog_ = std::make_unique<FileDialog>(
        FileDialog::Mode::Open,
        QStringList {QStringLiteral("TXT(*.TXT) (*.TXT *.txt)"), QStringLiteral("ALL FILE(*.*) (*)")}, QString(),
        QString());
    OpenDialog1 = openDialog_.get();

    Panel1 = makePanel(this, "Panel1", 0, 297, kClientHeight);
    Memo1 = new PaneEditor(cp_, Panel1);
    Memo1->setObjectName("Memo1");
    Memo1->setGeometry(2, 2, 293, 408);
    Memo1->setFont(paneFont(font()));
    Memo1->setBytes(text::kLineBreak);  // one empty line

    saveDialog_ =
        std::make_unique<FileDialog>(FileDialog::Mode::Save, QStringList {QStringLiteral("txt(*.txt) (*.txt *.TXT)")},
                                     QStringLiteral("txt"), QStringLiteral("MailList"));
    SaveDialog1 = saveDialog_.get();
    Table1 = nullptr;
    dataSource_ = std::make_unique<DataSource>();
    DataSource1 = dataSource_.get();

    Panel2 = makePanel(this, "Panel2", 297, 78, kClientHeight);
    Panel2->setAutoFillBackground(true);
    QPalette green = Panel2->palette();
    green.setColor(QPalette::Window, QColor(0, 128, 0));
    Panel2->setPalette(green);
    Panel3 = makePanel(this, "Panel3", 375, 297, kClientHeight);

    // The buttons, from one table; then the boxes.
    for (const CommandButton& b : kCommandButtons) {
        QPushButton* button = addButton(b.name, QString::fromUtf8(b.caption), b.top);
        this->*b.member = button;
        connect(button, &QPushButton::clicked, this, b.handler);
    }
    Edit1 = addCombo("Edit1", {"@", ":", ",", "，", "：", "!", "！", "。", "?", "Email", "我", "要", "谢", "份"}, 41,
                     74, 20);
    EditStr = addCombo("EditStr", presetPostOffices(), 180, 75, 20);
    EditStr2 = addCombo("EditStr2", {"cn", "com", "net", "edu", "org", "gov", "mil"}, 139, 74, 20);

    Memo2 = new PaneEditor(cp_, Panel3);
    Memo2->setObjectName("Memo2");
    Memo2->setGeometry(2, 2, 293, 408);
    Memo2->setFont(paneFont(font()));

    edit2 = new QPlainTextEdit(Panel2);
    edit2->setObjectName("edit2");
    edit2->setGeometry(2, 221, 74, 52);
    edit2->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit2->setTabChangesFocus(true);
    edit2->setPlainText(fromBytes(text::programTexts(cp_).noComment, cp_) + QLatin1Char('\n'));

    ComboBox1 = addCombo(
        "ComboBox1", {store::field::kAddress, store::field::kPostOffice, store::field::kEnabled, store::field::kOther},
        331, 74, 8);
    Edit3 = new QLineEdit(Panel2);
    Edit3->setObjectName("Edit3");
    Edit3->setGeometry(2, 351, 74, 20);

    // Tab order: the left pane, the column by its tab numbers, the right pane.
    std::vector<std::pair<int, QWidget*>> column = {{2, Edit1},  {6, EditStr},    {7, EditStr2},
                                                    {13, edit2}, {15, ComboBox1}, {16, Edit3}};
    for (const CommandButton& b : kCommandButtons)
        column.emplace_back(b.tab, this->*b.member);
    std::sort(column.begin(), column.end());
    QWidget* previous = Memo1;
    for (const auto& [tab, widget] : column) {
        setTabOrder(previous, widget);
        previous = widget;
    }
    setTabOrder(previous, Memo2);

    connect(Memo1, &PaneEditor::doubleClicked, this, &TForm1::Memo1DblClick);
    connect(Memo2, &PaneEditor::doubleClicked, this, &TForm1::Memo2DblClick);
    connect(Memo1->cleanAction(), &QAction::triggered, this, [this] { cleanPane(Memo1); });
    connect(Memo2->cleanAction(), &QAction::triggered, this, [this] { cleanPane(Memo2); });
    Memo1->setAcceptsFileDrops(true);
    connect(Memo1, &PaneEditor::filesDropped, this, &TForm1::Memo1FilesDropped);
    // Harvesting files of any kind, or a folder, sits in the import button's
    // right-click menu; the column of buttons stays as it is.
    GetFromFile->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* harvestFiles = new QAction(QStringLiteral("从文件提取地址…"), GetFromFile);
    harvestFiles->setObjectName("harvestFiles");
    connect(harvestFiles, &QAction::triggered, this, [this] {
        runHandler(this, [&] {
            if (const std::optional<QStringList> paths = HarvestDialog::chooseFiles(this))
                harvestIntoLeftPane(*paths);
        });
    });
    GetFromFile->addAction(harvestFiles);
    auto* harvestFolder = new QAction(QStringLiteral("从文件夹提取地址…"), GetFromFile);
    harvestFolder->setObjectName("harvestFolder");
    connect(harvestFolder, &QAction::triggered, this, [this] {
        runHandler(this, [&] {
            if (const std::optional<QStringList> paths = HarvestDialog::chooseFolder(this))
                harvestIntoLeftPane(*paths);
        });
    });
    GetFromFile->addAction(harvestFolder);
    // The undo of the last store pass sits in the button's right-click menu.
    PostTable->setToolTip(storeButtonHint());
    PostTable->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* undo = new QAction(QStringLiteral("撤销上次存入…"), PostTable);
    undo->setObjectName("undoLastStore");
    connect(undo, &QAction::triggered, this, &TForm1::undoLastStore);
    PostTable->addAction(undo);
    // Blocked lines stay in the right pane after a pass; from there they can
    // be taken off the block list.
    auto* unblock = new QAction(QStringLiteral("取消屏蔽右栏中的地址…"), PostTable);
    unblock->setObjectName("unblockRightPane");
    connect(unblock, &QAction::triggered, this, &TForm1::unblockRightPane);
    PostTable->addAction(unblock);

    // Last, as the layout's table setting takes effect: open the mail list.
    table_ = std::make_unique<store::MailTable>(tablePath);
    Table1 = table_.get();
    Table1->onPostError = [this](store::MailTable& t, const store::EDatabaseError& e, store::PostErrorAction& a) {
        Table1PostError(t, e, a);
    };
    DataSource1->dataSet = Table1;
    // The editor lays out one row per record: its count is made meanwhile.
    Table1->startCountAhead();
    Form1 = this;
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

QPushButton* TForm1::addButton(const char* name, const QString& caption, int top)
{
    auto* button = new QPushButton(caption, Panel2);
    button->setObjectName(name);
    button->setStyle(FullButtonCaptionStyle::instance());
    button->setGeometry(2, top, 75, 20);
    return button;
}

namespace {

// The rows of a box's drop-down list stand 12 pixels high.
class TwelvePixelRows : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), 12};
    }
};

}  // namespace

QComboBox* TForm1::addCombo(const char* name, const QStringList& items, int top, int width, int rows)
{
    auto* box = new QComboBox(Panel2);
    box->setObjectName(name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    // The text stays as typed: no completion, and no Enter that swaps a typed
    // "email" for the item "Email" (duplicates on means Enter matches nothing).
    box->setCompleter(nullptr);
    box->setDuplicatesEnabled(true);
    box->addItems(items);
    box->setItemDelegate(new TwelvePixelRows(box));
    box->setMaxVisibleItems(rows);
    box->setGeometry(2, top, width, 20);
    // A picked item shows from its first character, however narrow the box.
    connect(box, &QComboBox::currentIndexChanged, box, [box] { box->lineEdit()->setCursorPosition(0); });
    box->setCurrentIndex(0);
    box->lineEdit()->setCursorPosition(0);
    return box;
}

std::string TForm1::boxBytes(const QComboBox* box) const
{
    return toBytes(box->currentText(), cp_);
}

std::string TForm1::commentBytes() const
{
    // The memo's lines end in CR LF, as the stored comment keeps them. The
    // raw text keeps every character as typed (no-break spaces included).
    QString text = edit2->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return toBytes(text, cp_);
}

void TForm1::Button1Click()
{
    runHandler(this, [&] {
        const std::optional<QString> chosen = OpenDialog1->execute(this);
        if (!chosen)
            return;
        repaint();  // where the dialog stood, before the work starts
        importIntoLeftPane(*chosen);
    });
}

void TForm1::Memo1FilesDropped(const QStringList& paths)
{
    runHandler(this, [&] {
        // A folder among them is harvested, with everything dropped beside it.
        if (std::any_of(paths.begin(), paths.end(), [](const QString& p) { return QFileInfo(p).isDir(); })) {
            harvestIntoLeftPane(paths);
            return;
        }
        // What the import button does with the first file; the dialog keeps
        // the name it remembers.
        importIntoLeftPane(paths.front());
        if (paths.size() > 1) {
            QStringList skipped;
            for (qsizetype i = 1; i < paths.size(); ++i)
                skipped << QFileInfo(paths[i]).fileName();
            showErrorBox(this,
                         toBytes(QStringLiteral("One file is imported at a time; skipped: ") +
                                     skipped.join(QStringLiteral(", ")),
                                 cp_));
        }
    });
}

void TForm1::importIntoLeftPane(const QString& path)
{
    // The file goes into the editor as it is read, never whole in memory
    // beside it. The same text again leaves the pane alone, caret and scroll
    // position included; a file that cannot be read, or a reading cancelled,
    // leaves it as it was.
    ProgressNote note(this, GetFromFile->text(), ProgressNote::Cancel::Offered);
    const std::string name = QFile::encodeName(path).toStdString();
    const QFileInfo file(path);
    const std::size_t size = file.isFile() ? static_cast<std::size_t>(file.size()) : 0;
    // The button's tooltip tells what this import did, also where it stopped.
    bool replaced = false;
    try {
        replaced = Memo1->setTextUnlessSame(size, [&](const PaneEditor::Add& add) {
            text::importTextFileInPieces(name, cp_, add,
                                         [&](std::size_t done, std::size_t total) { note.report(done, total); });
        });
    } catch (const EAbort&) {
        GetFromFile->setToolTip(importStoppedNote(file.fileName(), true));
        throw;
    } catch (...) {
        GetFromFile->setToolTip(importStoppedNote(file.fileName(), false));
        throw;
    }
    GetFromFile->setToolTip(replaced ? importedNote(file.fileName(), Memo1->paneLineCount())
                                     : sameTextNote(file.fileName()));
    sinceStore_.imported(name);
}

void TForm1::harvestIntoLeftPane(const QStringList& paths)
{
    const std::optional<HarvestOutcome> outcome =
        runHarvest(this, QStringLiteral("从文件或文件夹提取地址"), paths, cp_);
    if (!outcome) {
        tellByImportButton(harvestCancelledNote());
        return;  // cancelled: the pane stays as it was
    }
    if (!outcome->addresses.empty()) {
        PaneSession panes(*Memo1, *Memo2);
        text::Pane& left = panes.left();
        left.clearIfOnlyAnEmptyLine();
        for (const auto& [address, where] : outcome->addresses) {
            left.append(address);
            sinceStore_.harvested(address, where);
        }
    }
    for (const QString& path : paths)
        sinceStore_.imported(QFile::encodeName(path).toStdString());
    tellByImportButton(harvestNote(outcome->summary, cp_));
}

void TForm1::tellByImportButton(const QString& note)
{
    ButtonNote::tell(GetFromFile, Panel2, note);
}

void TForm1::SaveToFileClick()
{
    runHandler(this, [&] {
        const std::optional<QString> chosen = SaveDialog1->execute(this);
        if (!chosen)
            return;
        repaint();
        PaneSession panes(*Memo1, *Memo2);
        text::exportTextFile(panes.right(), QFile::encodeName(*chosen).toStdString());
    });
}

void TForm1::FilterAsStr1Click()
{
    runHandler(this, [&] {
        // The left pane is only read, in place, and the lines kept go from it
        // into the right pane's new document as they are found: no copy of
        // them is made on the way.
        ProgressNote note(this, FilterAsStr1->text());
        const std::string_view left = Memo1->bytes();
        const std::string filter = boxBytes(Edit1);
        // Room for as much as the left pane holds, as the editor holds it
        // (in code page 936 that is more than its bytes): taken at once,
        // costing memory only as it is filled.
        Memo2->setText(static_cast<std::size_t>(Memo1->length()), [&](const PaneEditor::Add& add) {
            text::filterByCharacterInto(left, filter, add,
                                        [&](std::size_t done, std::size_t total) { note.report(done, total); });
        });
    });
}

void TForm1::FilterAsStr2Click()
{
    runHandler(this, [&] {
        ProgressNote note(this, FilterAsStr2->text());
        PaneSession panes(*Memo1, *Memo2, &note);
        text::filterBySubstring(panes.right(), panes.left(), boxBytes(Edit1));
    });
}

// A transfer hands the whole document over: no line is copied.
void TForm1::RtoLClick()
{
    runHandler(this, [&] { Memo1->takeLinesOf(*Memo2); });
}

void TForm1::LtoRClick()
{
    runHandler(this, [&] { Memo2->takeLinesOf(*Memo1); });
}

void TForm1::Memo1DblClick()
{
    runHandler(this, [&] { Memo1->setBytes({}); });
}

void TForm1::Memo2DblClick()
{
    runHandler(this, [&] { Memo2->setBytes({}); });
}

void TForm1::AsPostClick()
{
    runHandler(this, [&] {
        ProgressNote note(this, AsPost->text());
        PaneSession panes(*Memo1, *Memo2, &note);
        text::extractByPostOffice(panes.right(), panes.left(), boxBytes(EditStr), cp_);
    });
}

void TForm1::AsExtClick()
{
    runHandler(this, [&] {
        ProgressNote note(this, AsExt->text());
        PaneSession panes(*Memo1, *Memo2, &note);
        text::extractBySuffix(panes.right(), panes.left(), boxBytes(EditStr2), cp_);
    });
}

void TForm1::PostTableClick()
{
    runHandler(this, [&] {
        // The note shows between two transactions of the pass, when none is
        // open for the editor window's grid to trip over.
        ProgressNote note(this, PostTable->text());
        PaneSession panes(*Memo1, *Memo2, &note);
        store::StoreSummary summary;
        beforeDuplicateWarning_ = [&] { panes.showRightNow(); };
        try {
            sinceStore_.store(panes.right(), *Table1, commentBytes(), stamp_, cp_, summary,
                              [&](std::size_t done, std::size_t total) { note.report(done, total); });
        } catch (const EAbort&) {
            beforeDuplicateWarning_ = nullptr;
            tellByStoreButton(storeSummaryNote(summary, fromBytes(text::programTexts(cp_).duplicateWarning, cp_)));
            throw;
        } catch (const std::bad_alloc&) {
            beforeDuplicateWarning_ = nullptr;
            tellByStoreButton(storeSummaryNote(summary, QStringLiteral("Out of memory")));
            throw;
        } catch (const std::exception& e) {
            beforeDuplicateWarning_ = nullptr;
            tellByStoreButton(storeSummaryNote(summary, fromBytes(e.what(), cp_)));
            throw;
        }
        beforeDuplicateWarning_ = nullptr;
        tellByStoreButton(storeSummaryNote(summary));
    });
}

void TForm1::cleanPane(PaneEditor* pane)
{
    runHandler(this, [&] {
        ProgressNote note(this, pane->cleanAction()->text());
        PaneSession panes(*Memo1, *Memo2, &note);
        text::cleanAddresses(pane == Memo1 ? panes.left() : panes.right(), cp_);
    });
}

void TForm1::unblockRightPane()
{
    runHandler(this, [&] {
        PaneSession panes(*Memo1, *Memo2);
        const text::Pane& right = panes.right();
        const store::BlockedAddresses blocked = Table1->blockList().forPass();
        std::vector<std::string> listed;
        for (std::size_t i = 0; i < right.count(); ++i) {
            const std::string line(right.read(static_cast<long long>(i)));
            if (blocked.contains(line) && std::find(listed.begin(), listed.end(), line) == listed.end())
                listed.push_back(line);
        }
        if (listed.empty()) {
            tellByStoreButton(noneBlockedNote());
            return;
        }
        if (MessageBox::confirm(this, applicationTitle(), unblockQuestion(static_cast<long long>(listed.size()))) !=
            MessageBox::Answer::Ok)
            return;
        for (const std::string& address : listed)
            store::unblockAddress(*Table1, address);
        tellByStoreButton(unblockedNote(static_cast<long long>(listed.size())));
    });
}

void TForm1::undoLastStore()
{
    runHandler(this, [&] {
        const std::optional<store::UndoPlan> plan = store::planUndoLastStore(*Table1);
        if (!plan) {
            tellByStoreButton(nothingToUndoNote());
            return;
        }
        if (MessageBox::confirm(this, applicationTitle(), undoQuestion(*plan)) != MessageBox::Answer::Ok)
            return;
        const long long removed = store::undoLastStore(*Table1, *plan);
        tellByStoreButton(undoDoneNote(removed, *plan));
    });
}

void TForm1::tellByStoreButton(const QString& note)
{
    // Stays as the button's tooltip until the next pass; shown at once
    // beside the column, never in the way of the next click.
    ButtonNote::tell(PostTable, Panel2, note);
}

void TForm1::GetFromTableClick()
{
    runHandler(this, [&] {
        PaneSession panes(*Memo1, *Memo2);
        store::readAddresses(*Table1, panes.right(), cp_);
    });
}

void TForm1::FilterTableClick()
{
    runHandler(this, [&] { store::filterTable(*Table1, boxBytes(ComboBox1), toBytes(Edit3->text(), cp_)); });
}

void TForm1::UnFilterTableClick()
{
    runHandler(this, [&] { store::unfilterTable(*Table1); });
}

void TForm1::EditTableClick()
{
    runHandler(this, [&] { emit editTableRequested(); });
}

void TForm1::Table1PostError(store::MailTable& dataSet, const store::EDatabaseError& error,
                             store::PostErrorAction& action)
{
    const auto rule = store::duplicateWarningRule([this] {
        if (beforeDuplicateWarning_)
            beforeDuplicateWarning_();
        MessageBox::warning(
            nullptr, QStringLiteral("Warning"),
            fromBytes(text::programTexts(text::activeCodePage()).duplicateWarning, text::activeCodePage()));
    });
    rule(dataSet, error, action);
}

void TForm1::FormShow()
{
    runHandler(this, [&] {
        // By the outer size, title bar and borders included: the frame is
        // asked of the window manager before the window is first mapped.
        centreByOuterFrame(this);
    });
}

void TForm1::showEvent(QShowEvent* event)
{
    // Only the change from hidden to shown, not a restore from minimised.
    if (!event->spontaneous()) {
        FormShow();
        Memo1->setFocus();
    }
    QWidget::showEvent(event);
}

void TForm1::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LocaleChange)
        stamp_ = store::StampFormat::fromLocale();
    QWidget::changeEvent(event);
}

}  // namespace verdalix::ui
