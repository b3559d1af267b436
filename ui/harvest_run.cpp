// SPDX-License-Identifier: GPL-3.0-or-later
#include "harvest_run.h"

#include <QEventLoop>
#include <QFile>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <thread>

#include "text_conversions.h"

namespace verdalix::ui {

namespace {

bool g_cancelNext = false;

struct Cancelled {};

}  // namespace

void cancelNextHarvest()
{
    g_cancelNext = true;
}

std::optional<HarvestOutcome> runHarvest(QWidget* parent, const QString& caption, const QStringList& paths,
                                         text::CodePage cp)
{
    std::vector<std::string> names;
    for (const QString& p : paths)
        names.push_back(QFile::encodeName(p).toStdString());
    HarvestOutcome outcome;
    // Taken and cleared in one step, so a test's request cancels this run and not the one after
    // it.
    std::atomic<bool> cancel = std::exchange(g_cancelNext, false);
    // Atomic because the worker writes these counts while the timer reads them on the window's
    // thread.
    std::atomic<long long> files = 0, found = 0;
    bool cancelled = false;
    std::exception_ptr failure;
    // The window's own event loop runs while the worker reads: the worker
    // ends it when it is done, and a timer shows how far it is.
    QEventLoop loop;
    std::thread worker([&] {
        try {
            harvest::Harvest h(cp, [&](std::string_view address, const std::string& where) {
                outcome.addresses.emplace_back(address, where);
                ++found;
            });
            h.onFile = [&](const std::string&) {
                // Cancel is looked at only when onFile is called, so pressing the button takes
                // effect at the next such call, not at once.
                if (cancel)
                    throw Cancelled {};
                files = h.summary().files;  // a large file read in parts counts once
            };
            for (const std::string& name : names)
                h.addPath(name);
            h.run();
            outcome.summary = h.summary();
        } catch (const Cancelled&) {
            cancelled = true;
        } catch (...) {
            // An exception leaving a thread's function would end the program, so it is carried
            // over and rethrown after the join.
            failure = std::current_exception();
        }
        // Queued, so that a worker done before loop.exec() starts still ends it: the call waits in
        // the queue, where a direct quit would be lost.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // The range 0 to 0 gives a busy bar without a percentage.
    QProgressDialog box(caption, QStringLiteral("取消"), 0, 0, parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.setMinimumDuration(500);
    QObject::connect(&box, &QProgressDialog::canceled, [&] { cancel = true; });
    QTimer tick;
    const auto show = [&] {
        box.setLabelText(
            QStringLiteral("%1\n已读 %2 个文件，找到 %3 个地址").arg(caption).arg(files.load()).arg(found.load()));
        box.setValue(0);
    };
    QObject::connect(&tick, &QTimer::timeout, show);
    show();
    tick.start(100);
    loop.exec();
    tick.stop();
    // The worker uses this function's locals by reference and writes outcome, cancelled and
    // failure without a lock, so they are read only after the join.
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
    if (cancelled)
        return std::nullopt;
    return outcome;
}

}  // namespace verdalix::ui
