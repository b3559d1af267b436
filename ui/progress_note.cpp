// SPDX-License-Identifier: GPL-3.0-or-later
#include "progress_note.h"

#include <QApplication>
#include <QProgressDialog>

#include "application_title.h"

namespace verdalix::ui {

namespace {
constexpr qint64 kShowAfterMs = 500;
constexpr qint64 kRepaintEveryMs = 50;
int g_shown = 0;
}  // namespace

ProgressNote::ProgressNote(QWidget* parent, const QString& caption) : parent_(parent), caption_(caption)
{
    clock_.start();
}

ProgressNote::~ProgressNote() = default;

void ProgressNote::report(std::size_t done, std::size_t total)
{
    const qint64 now = clock_.elapsed();
    if (now < kShowAfterMs || now - lastPaint_ < kRepaintEveryMs)
        return;
    lastPaint_ = now;
    if (!dialog_) {
        dialog_ = std::make_unique<QProgressDialog>(caption_, QString(), 0, 1000, parent_);
        dialog_->setWindowTitle(applicationTitle());
        dialog_->setWindowModality(Qt::ApplicationModal);
        dialog_->setMinimumDuration(0);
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
    // Paint only: the box is modal, and no input is taken before the work ends.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

int ProgressNote::takeShownCount()
{
    const int shown = g_shown;
    g_shown = 0;
    return shown;
}

}  // namespace verdalix::ui
