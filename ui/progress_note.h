// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shows that a long handler is working: after half a second a small
// application-modal box with the button's caption and a progress bar,
// repainted each time the work reports how far it is. The handler stays one
// call on the UI thread; while the box is up no click reaches either window.
// Work that changes nothing until it ends may be cancelled: its box has a
// cancel button, and the report after a click on it throws EAbort.
#include <QElapsedTimer>
#include <QString>

#include <cstddef>
#include <memory>

class QProgressDialog;
class QWidget;

namespace verdalix::ui {

class ProgressNote {
public:
    enum class Cancel { NotOffered, Offered };
    ProgressNote(QWidget* parent, const QString& caption, Cancel cancel = Cancel::NotOffered);
    ~ProgressNote();
    ProgressNote(const ProgressNote&) = delete;
    ProgressNote& operator=(const ProgressNote&) = delete;

    // How far the work is: done of total (total 0: not known).
    void report(std::size_t done, std::size_t total);
    bool shown() const { return dialog_ != nullptr; }

    // Tests: how often a note was shown since the last call.
    static int takeShownCount();
    // Tests: the next report of a note that offers to cancel acts as if the
    // cancel button had been clicked.
    static void cancelAtNextReport();
    // Tests: notes show at their first report instead of after half a second.
    static void showAtOnce(bool atOnce);

private:
    QWidget* parent_;
    QString caption_;
    Cancel cancel_;
    QElapsedTimer clock_;
    std::unique_ptr<QProgressDialog> dialog_;
    qint64 lastPaint_ = 0;
};

}  // namespace verdalix::ui
