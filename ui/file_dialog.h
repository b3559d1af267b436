// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The open and save dialogs of the main window. Each keeps the file name and
// filter the user last accepted and starts from them next time. Tests set
// the next answer (one-shot) instead of showing the dialog.
#include <QString>
#include <QStringList>

#include <optional>

class QFileDialog;
class QWidget;

namespace verdalix::ui {

class FileDialog {
public:
    enum class Mode { Open, Save };

    FileDialog(Mode mode, QStringList nameFilters, QString defaultSuffix, QString fileName);

    // The chosen full file name, or nothing when the user cancelled.
    std::optional<QString> execute(QWidget* parent);

    const QString& fileName() const { return fileName_; }
    const QString& selectedFilter() const { return filter_; }

    // The dialog's proposal for a typed name: the default suffix appended
    // when the name has no extension.
    QString withDefaultSuffix(const QString& typed) const;

    // Sets up a dialog as execute() shows it.
    void configure(QFileDialog& dialog) const;

    // Tests: the next execute() returns this answer without a dialog;
    // std::nullopt stands for Cancel.
    static void setNextAnswer(std::optional<QString> fileName);

private:
    Mode mode_;
    QStringList nameFilters_;
    QString defaultSuffix_;
    QString fileName_;
    QString filter_;
};

}  // namespace verdalix::ui
