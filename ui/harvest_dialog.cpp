// SPDX-License-Identifier: GPL-3.0-or-later
#include "harvest_dialog.h"

#include <QFileDialog>

namespace verdalix::ui {

namespace {

// Kept apart from g_answer because an empty g_answer is itself an answer, Cancel.
bool g_answered = false;
std::optional<QStringList> g_answer;

std::optional<QStringList> takeAnswer()
{
    // Flag and answer are cleared together, so the choice after this one opens a real dialog
    // again.
    g_answered = false;
    return std::exchange(g_answer, std::nullopt);
}

}  // namespace

std::optional<QStringList> HarvestDialog::chooseFiles(QWidget* parent)
{
    if (g_answered)
        return takeAnswer();
    // Any file is read by its content: the other filters only help find
    // the files of a kind.
    const QStringList files = QFileDialog::getOpenFileNames(
        parent, QStringLiteral("从文件提取地址"), QString(),
        QStringLiteral("所有文件 (*);;"
                       "邮件与 Outlook (*.eml *.mbox *.mbx *.msg *.pst *.ost);;"
                       "联系人与日历 (*.vcf *.ics *.ldif);;"
                       "Office 与 PDF (*.doc *.docx *.xls *.xlsx *.ppt *.pptx *.odt *.ods *.odp *.pdf);;"
                       "网页与 XML (*.html *.htm *.xml);;"
                       "压缩包 (*.zip *.tar *.gz *.bz2 *.xz *.7z)"));
    // Qt reports Cancel as an empty list, which becomes nothing here, so callers need not test for
    // an empty choice.
    return files.isEmpty() ? std::nullopt : std::optional<QStringList>(files);
}

std::optional<QStringList> HarvestDialog::chooseFolder(QWidget* parent)
{
    if (g_answered)
        return takeAnswer();
    const QString folder = QFileDialog::getExistingDirectory(parent, QStringLiteral("从文件夹提取地址"));
    // A folder comes back as a list of one path, the same shape chooseFiles gives.
    return folder.isEmpty() ? std::nullopt : std::optional<QStringList>(QStringList {folder});
}

void HarvestDialog::setNextAnswer(std::optional<QStringList> paths)
{
    // Whichever chooser runs first takes the answer; setting another before then replaces it.
    g_answered = true;
    g_answer = std::move(paths);
}

}  // namespace verdalix::ui
