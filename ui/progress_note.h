// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shows that a long handler is working: after half a second a small
// application-modal box with the button's caption and a progress bar,
// repainted each time the work reports how far it is. The handler stays one
// call on the UI thread; while the box is up no click reaches either window.
#include <QElapsedTimer>
#include <QString>

#include <cstddef>
#include <memory>

class QProgressDialog;
class QWidget;

namespace verdalix::ui {

class ProgressNote {
public:
    ProgressNote(QWidget* parent, const QString& caption);
    ~ProgressNote();
    ProgressNote(const ProgressNote&) = delete;
    ProgressNote& operator=(const ProgressNote&) = delete;

    // How far the work is: done of total (total 0: not known).
    void report(std::size_t done, std::size_t total);
    bool shown() const { return dialog_ != nullptr; }

    // Tests: how often a note was shown since the last call.
    static int takeShownCount();

private:
    QWidget* parent_;
    QString caption_;
    QElapsedTimer clock_;
    std::unique_ptr<QProgressDialog> dialog_;
    qint64 lastPaint_ = 0;
};

}  // namespace verdalix::ui
