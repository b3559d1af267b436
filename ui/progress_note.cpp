// SPDX-License-Identifier: GPL-3.0-or-later
#include "progress_note.h"

#include <QApplication>
#include <QProgressDialog>

#include <utility>

#include "application_title.h"
#include "text/errors.h"

namespace verdalix::ui {

namespace {
// Turns the progress reports of a long handler into a modal box, made by the first report that
// comes late enough and repainted at a limited rate. report() does the whole work on the caller's
// thread, so the box lives by being reported to. The flags and the counter below are shared by all
// notes, for tests.
constexpr qint64 kShowAfterMs = 500;
constexpr qint64 kRepaintEveryMs = 50;
int g_shown = 0;
bool g_cancelAtNextReport = false;
bool g_showAtOnce = false;
}  // namespace

ProgressNote::ProgressNote(QWidget* parent, const QString& caption, Cancel cancel)
    : parent_(parent), caption_(caption), cancel_(cancel)
{
    clock_.start();
}

ProgressNote::~ProgressNote() = default;

void ProgressNote::report(std::size_t done, std::size_t total)
{
    // The flag is tested second, so a note without a cancel button leaves it set for one that has
    // it. This comes before the time check: a cancel takes effect with no box shown.
    if (cancel_ == Cancel::Offered && std::exchange(g_cancelAtNextReport, false))
        throw EAbort();
    const qint64 now = clock_.elapsed();
    const qint64 showAfter = g_showAtOnce ? 0 : kShowAfterMs;
    // With reports at 480, 510, 540 and 570 ms, the second makes the box, the third is passed over
    // and the fourth repaints.
    if (now < showAfter || (dialog_ && now - lastPaint_ < kRepaintEveryMs))
        return;
    lastPaint_ = now;
    if (!dialog_) {
        // A null text gives the box no cancel button.
        const QString cancelText = cancel_ == Cancel::Offered ? QStringLiteral("取消") : QString();
        dialog_ = std::make_unique<QProgressDialog>(caption_, cancelText, 0, 1000, parent_);
        dialog_->setWindowTitle(applicationTitle());
        dialog_->setWindowModality(Qt::ApplicationModal);
        dialog_->setMinimumDuration(0);
        // Without these two, reaching 1000 would reset and hide the box while the handler may
        // still be working.
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        ++g_shown;
    }
    if (total == 0)
        dialog_->setRange(0, 0);  // busy, no measure
    else
        dialog_->setValue(
            static_cast<int>(1000.0 * static_cast<double>(std::min(done, total)) / static_cast<double>(total)));
    dialog_->show();
    if (cancel_ == Cancel::NotOffered) {
        // Paint only: the box is modal, and no input is taken before the work ends.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return;
    }
    // The box is modal: the only input that reaches anything is its cancel
    // button (or Escape).
    QApplication::processEvents();
    if (dialog_->wasCanceled())
        throw EAbort();
}

void ProgressNote::showAtOnce(bool atOnce)
{
    g_showAtOnce = atOnce;
}

void ProgressNote::cancelAtNextReport()
{
    g_cancelAtNextReport = true;
}

int ProgressNote::takeShownCount()
{
    const int shown = g_shown;
    g_shown = 0;
    return shown;
}

}  // namespace verdalix::ui
