// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: the left pane, the command column and the right pane.
// Its table component opens the mail list while the window is built, so the
// window exists only when the table opened.
#include <QWidget>

#include <functional>
#include <memory>

#include "data_source.h"
#include "file_dialog.h"
#include "store/date_time_stamp.h"
#include "store/mail_table.h"
#include "store/store_session.h"
#include "text/code_page.h"

class QComboBox;
class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace verdalix::ui {

class PaneEditor;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Builds the window and opens tablePath; throws the table's error when
    // it cannot be opened.
    explicit TForm1(const std::string& tablePath = store::MailTable::kFileName, QWidget* parent = nullptr);
    ~TForm1() override;

    static constexpr int kClientWidth = 672;
    static constexpr int kClientHeight = 412;

    // Components, in layout order.
    FileDialog* OpenDialog1;  // the import dialog
    QFrame* Panel1;  // holds the left pane
    PaneEditor* Memo1;  // the left pane
    FileDialog* SaveDialog1;  // the export dialog
    store::MailTable* Table1;  // the mail list table, open from the start
    DataSource* DataSource1;  // what the editor window's grid and navigator look at
    QFrame* Panel2;  // the green command column
    QFrame* Panel3;  // holds the right pane
    QPushButton* FilterAsStr1;  // "按字符过滤>>": lines with the character, to the right
    QComboBox* Edit1;  // the character or text of the line filters
    QPushButton* FilterAsStr2;  // "<<按字符过滤": lines with the text, back to the left
    QPushButton* RtoL;  // "<<<<右平移左": every right line to the left
    QPushButton* AsPost;  // "<<按邮局提取": extraction by post office
    QComboBox* EditStr;  // the post office box
    QComboBox* EditStr2;  // the suffix box
    QPushButton* PostTable;  // "存入数据库<<": the store pass
    QPushButton* GetFromTable;  // "读取数据库>>": reading the list
    QPushButton* EditTable;  // ">修改数据库<": shows the editor window
    PaneEditor* Memo2;  // the right pane
    QPushButton* LtoR;  // "左平移右>>>>": every left line to the right
    QPushButton* AsExt;  // "<<按后缀提取": extraction by suffix
    QPlainTextEdit* edit2;  // the comment stored with each new record
    QPushButton* FilterTable;  // ">过滤数据库<": the table filter
    QComboBox* ComboBox1;  // the filter's field box
    QLineEdit* Edit3;  // the filter's value box
    QPushButton* UnFilterTable;  // "取消过滤数据": the filter off
    QPushButton* SaveToFile;  // "导出为文件>>": the right pane to a file
    QPushButton* GetFromFile;  // "<<从文件导入": a file into the left pane

    text::CodePage codePage() const { return cp_; }

public slots:
    void Button1Click();
    void FilterAsStr1Click();
    void AsPostClick();
    void Memo1DblClick();
    void FilterAsStr2Click();
    void RtoLClick();
    void Memo2DblClick();
    void PostTableClick();
    void EditTableClick();
    void GetFromTableClick();
    void LtoRClick();
    void AsExtClick();
    void FilterTableClick();
    void UnFilterTableClick();
    void SaveToFileClick();
    void FormShow();

signals:
    // ">修改数据库<" asks for the editor window (start-up links the two).
    void editTableRequested();

public:
    void Table1PostError(store::MailTable& dataSet, const store::EDatabaseError& error, store::PostErrorAction& action);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Files dropped from a file manager on the left pane: the first is
    // imported as by the import button, the others are named as skipped.
    void Memo1FilesDropped(const QStringList& paths);
    void importIntoLeftPane(const QString& path);
    // A pane's right-click command: its lines become their bare addresses.
    void cleanPane(PaneEditor* pane);
    // Appends the addresses of files and folders to the left pane.
    void harvestIntoLeftPane(const QStringList& paths);
    void tellByImportButton(const QString& note);
    // The right-click menu of the store button: takes back the last pass.
    void undoLastStore();
    // The same menu: the right pane's lines that are blocked come off the list.
    void unblockRightPane();
    void tellByStoreButton(const QString& note);
    QPushButton* addButton(const char* name, const QString& caption, int top);
    QComboBox* addCombo(const char* name, const QStringList& items, int top, int width, int rows);
    std::string boxBytes(const QComboBox* box) const;
    std::string commentBytes() const;

    text::CodePage cp_;
    store::StampFormat stamp_;
    std::unique_ptr<store::MailTable> table_;
    std::unique_ptr<DataSource> dataSource_;
    std::unique_ptr<FileDialog> openDialog_;
    std::unique_ptr<FileDialog> saveDialog_;
    // What the panes were filled from since the last store pass.
    store::StoreSession sinceStore_;
    // Set while a store pass runs: shows the right pane as the pass left it,
    // before the duplicate warning stands over it.
    std::function<void()> beforeDuplicateWarning_;
};

extern TForm1* Form1;

// The web-mail domains the post office box offers; the first is its text.
const QStringList& presetPostOffices();

}  // namespace verdalix::ui
