#pragma once
// The main window: the left pane, the command column and the right pane.
// Its table component opens the mail list while the window is built, so the
// window exists only when the table opened.
#include <QWidget>

#include <memory>

#include "file_dialog.h"
#include "store/date_time_stamp.h"
#include "store/mail_table.h"
#include "text/code_page.h"

class QComboBox;
class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace verdalix::ui {

class PaneEditor;

// The data source both windows look at the table through.
struct DataSource {
    store::MailTable* dataSet = nullptr;
};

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
    FileDialog* OpenDialog1;
    QFrame* Panel1;
    PaneEditor* Memo1;
    FileDialog* SaveDialog1;
    store::MailTable* Table1;
    DataSource* DataSource1;
    QFrame* Panel2;
    QFrame* Panel3;
    QPushButton* FilterAsStr1;
    QComboBox* Edit1;
    QPushButton* FilterAsStr2;
    QPushButton* RtoL;
    QPushButton* AsPost;
    QComboBox* EditStr;
    QComboBox* EditStr2;
    QPushButton* PostTable;
    QPushButton* GetFromTable;
    QPushButton* EditTable;
    PaneEditor* Memo2;
    QPushButton* LtoR;
    QPushButton* AsExt;
    QPlainTextEdit* edit2;
    QPushButton* FilterTable;
    QComboBox* ComboBox1;
    QLineEdit* Edit3;
    QPushButton* UnFilterTable;
    QPushButton* SaveToFile;
    QPushButton* GetFromFile;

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

public:
    void Table1PostError(store::MailTable& dataSet, const store::EDatabaseError& error,
                         store::PostErrorAction& action);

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
    // The right-click menu of the store button: takes back the last pass.
    void undoLastStore();
    void tellByStoreButton(const QString& note);
    QPushButton* addButton(const char* name, const QString& caption, int top, int tab);
    QComboBox* addCombo(const char* name, const QStringList& items, int top, int width, int rows);
    std::string boxBytes(const QComboBox* box) const;
    std::string commentBytes() const;

    text::CodePage cp_;
    store::StampFormat stamp_;
    std::unique_ptr<store::MailTable> table_;
    std::unique_ptr<DataSource> dataSource_;
    std::unique_ptr<FileDialog> openDialog_;
    std::unique_ptr<FileDialog> saveDialog_;
    // The files imported since the last store pass, for its history.
    std::vector<std::string> importedSinceStore_;
};

extern TForm1* Form1;

// The web-mail domains the post office box offers; the first is its text.
const QStringList& presetPostOffices();

}  // namespace verdalix::ui
