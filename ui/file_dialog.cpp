// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <utility>

#include "cursors.h"
#include "name_only_icon_provider.h"

namespace verdalix::ui {

namespace {

bool g_hasNextAnswer = false;
std::optional<QString> g_nextAnswer;

}  // namespace

FileDialog::FileDialog(Mode mode, QStringList nameFilters, QString defaultSuffix, QString fileName)
    : mode_(mode), nameFilters_(std::move(nameFilters)), defaultSuffix_(std::move(defaultSuffix)),
      fileName_(std::move(fileName)), filter_(nameFilters_.value(0))
{
}

void FileDialog::setNextAnswer(std::optional<QString> fileName)
{
    g_hasNextAnswer = true;
    g_nextAnswer = std::move(fileName);
}

QString FileDialog::withDefaultSuffix(const QString& typed) const
{
    if (defaultSuffix_.isEmpty() || !QFileInfo(typed).suffix().isEmpty())
        return typed;
    return typed + QLatin1Char('.') + defaultSuffix_;
}

void FileDialog::configure(QFileDialog& dialog) const
{
    // Qt's own dialog with a provider that never opens a listed file; a
    // platform's native dialog would read them to guess their types.
    static NameOnlyIconProvider icons;
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setIconProvider(&icons);
    dialog.setAcceptMode(mode_ == Mode::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // The open dialog takes a typed name that does not exist; opening it
    // then reports the error. Saving over a file asks nothing.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    // Each filter shows its short text and matches names in either case.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setNameFilters(nameFilters_);
    dialog.selectNameFilter(filter_);
    if (!fileName_.isEmpty())
        dialog.selectFile(fileName_);
}

std::optional<QString> FileDialog::execute(QWidget* parent)
{
    std::optional<QString> chosen;
    if (g_hasNextAnswer) {
        // A test's answer stands for what the user typed into the dialog.
        g_hasNextAnswer = false;
        chosen = std::exchange(g_nextAnswer, std::nullopt);
    } else {
        QFileDialog dialog(parent);
        configure(dialog);
        const NormalCursor normal;
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            chosen = dialog.selectedFiles().constFirst();
            filter_ = dialog.selectedNameFilter();
        }
    }
    if (!chosen)
        return std::nullopt;
    // One way for both: the name made whole, the default suffix added when
    // saving under a name without one.
    QString name = QDir::current().absoluteFilePath(*chosen);
    if (mode_ == Mode::Save)
        name = withDefaultSuffix(name);
    fileName_ = name;
    return name;
}

}  // namespace verdalix::ui
