// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Choosing what to harvest: files (several at once) or a folder. Tests set
// the next answer (one-shot) instead of showing a dialog.
#include <QStringList>

#include <optional>

class QWidget;

namespace verdalix::ui {

class HarvestDialog {
public:
    // The chosen paths, or nothing when the user cancelled.
    static std::optional<QStringList> chooseFiles(QWidget* parent);
    static std::optional<QStringList> chooseFolder(QWidget* parent);

    // Tests: the next choice returns this answer; std::nullopt is Cancel.
    static void setNextAnswer(std::optional<QStringList> paths);
};

}  // namespace verdalix::ui
