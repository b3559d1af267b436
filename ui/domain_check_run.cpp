// SPDX-License-Identifier: GPL-3.0-or-later
#include "domain_check_run.h"

#include <QMetaObject>
#include <QProgressDialog>

#include <algorithm>

#include "application_title.h"
#include "handler_guard.h"
#include "message_box.h"
#include "store/domain_verdicts.h"
#include "store/mail_table.h"
#include "store/suspicion_function.h"

namespace verdalix::ui {

namespace {

// Each arg fills the lowest-numbered place still open, so the chain must follow the order of %1 to
// %5.
QString summaryText(const dns::DomainCheckResult& r, std::size_t cannotTakeMail)
{
    return QStringLiteral("检查了 %1 个域名（%2 个沿用保存的结论，%3 个向 DNS 查询）：%4 个不能收信，%5 个没有应答。")
        .arg(r.domains)
        .arg(r.kept)
        .arg(r.asked)
        .arg(cannotTakeMail)
        .arg(r.noAnswer);
}

}  // namespace

// Reads the table and builds the plan on the calling thread, then lets a worker thread put the
// questions. The worker touches neither the table nor a widget itself: progress, errors and the
// result go back as queued calls to this object.
DomainCheckRun::DomainCheckRun(store::MailTable& table, text::CodePage cp, const dns::ResolverOptions& options,
                               QWidget* parent)
    : QObject(parent), table_(table), parent_(parent)
{
    // Settled before the scan, so that no record is pending while the addresses are collected.
    table_.settle();
    const int key = table_.keyField();
    dns::DomainCheckPlan plan = dns::planDomainCheck(
        [&](const dns::EntryVisit& visit) {
            table_.scanRecords([&](const store::Record& r) {
                // Records without a value in the key field are passed over.
                if (const store::FieldValue& address = r[static_cast<std::size_t>(key)])
                    visit(*address);
            });
        },
        cp, store::DomainVerdicts(table_.database()).validAt(std::chrono::system_clock::now()));

    // The maximum is at least 1 because Qt shows a range of 0 to 0 as a busy bar without an end.
    progress_ = new QProgressDialog(QStringLiteral("正在检查域名……"), QStringLiteral("取消"), 0,
                                    static_cast<int>(std::max<std::size_t>(plan.toAsk.size(), 1)), parent);
    progress_->setObjectName("domainCheckProgress");
    progress_->setWindowTitle(applicationTitle());
    progress_->setWindowModality(Qt::WindowModal);
    progress_->setMinimumDuration(0);
    // With both switched off, the dialog neither hides nor resets on reaching its maximum;
    // answered() hides it.
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    connect(progress_, &QProgressDialog::canceled, this, [this] { cancel_ = true; });
    progress_->setValue(0);
    progress_->show();

    // Started last, since the calls it queues use progress_. The plan is moved in and the options
    // are copied, so the thread doesn't depend on the constructor's locals.
    worker_ = std::thread([this, plan = std::move(plan), options] {
        dns::DomainCheckResult result;
        try {
            result = dns::askDomains(
                plan, options,
                [this](std::size_t done, std::size_t all) {
                    QMetaObject::invokeMethod(
                        this, [this, done, all] { progressed(done, all); }, Qt::QueuedConnection);
                },
                &cancel_);
        } catch (const std::exception& e) {
            // A failure is passed on as a cancelled run, so answered() stores nothing and shows no
            // summary.
            result.cancelled = true;
            const QString why = QString::fromUtf8(e.what());
            QMetaObject::invokeMethod(
                this, [this, why] { MessageBox::error(parent_, applicationTitle(), why); }, Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(
            this, [this, result = std::move(result)] { answered(result); }, Qt::QueuedConnection);
    });
}

DomainCheckRun::~DomainCheckRun()
{
    // The flag is raised before the join so that askDomains can see it. Destroying a std::thread
    // that is still joinable would end the program.
    cancel_ = true;
    if (worker_.joinable())
        worker_.join();
}

void DomainCheckRun::progressed(qulonglong done, qulonglong all)
{
    progress_->setMaximum(static_cast<int>(std::max<qulonglong>(all, 1)));
    progress_->setValue(static_cast<int>(done));
    progress_->setLabelText(QStringLiteral("正在检查域名：%1 / %2").arg(done).arg(all));
}

void DomainCheckRun::answered(const dns::DomainCheckResult& result)
{
    // The worker queues this call as its last step, so the join has next to nothing to wait for.
    if (worker_.joinable())
        worker_.join();
    progress_->hide();
    bool kept = false;
    if (!result.cancelled) {
        runHandler(parent_, [&] {
            // Comes before keep(), so that no verdict is stored if it throws. kept turns true only
            // after the last step, and an error on the way leaves it false.
            table_.requireModifiable();
            store::DomainVerdicts(table_.database()).keep(result.toKeep);
            // The view and the rows' notes take the verdicts in.
            table_.findSameMailboxes();
            table_.refresh();
            kept = true;
        });
        std::size_t cannot = 0;
        // Counts every verdict other than kTakesMail: three verdicts with one kTakesMail among
        // them give 2.
        for (const auto& [domain, verdict] : result.verdicts)
            cannot += verdict != store::SuspicionRules::kTakesMail;
        if (kept)
            MessageBox::information(parent_, applicationTitle(), summaryText(result, cannot));
    }
    // Emitted after a cancelled or failed run as well, then with false.
    emit finished(kept);
}

}  // namespace verdalix::ui
