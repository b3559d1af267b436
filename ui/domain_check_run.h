// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The table editor's DNS check of every record's domain: planned on the
// window's thread (which domains; which of them a kept verdict answers),
// asked on a thread of its own while a progress box counts the domains and
// offers to cancel, then kept in the mail list in one transaction on the
// window's thread. Cancelled, it keeps nothing. The window stays live
// throughout.
#include <QObject>
#include <QPointer>

#include <atomic>
#include <memory>
#include <thread>

#include "dns/domain_check.h"

class QProgressDialog;
class QWidget;

namespace verdalix::store {
class MailTable;
}

namespace verdalix::ui {

class DomainCheckRun : public QObject {
    Q_OBJECT
public:
    // Starts at once; `table` must outlive the run.
    DomainCheckRun(store::MailTable& table, text::CodePage cp, const dns::ResolverOptions& options, QWidget* parent);
    ~DomainCheckRun() override;

    QProgressDialog* progressBox() const { return progress_; }
    void cancel() { cancel_ = true; }

signals:
    // The check ended, kept or cancelled; the box of its summary was shown.
    void finished(bool kept);

private:
    void progressed(qulonglong done, qulonglong all);
    void answered(const dns::DomainCheckResult& result);

    store::MailTable& table_;
    QPointer<QWidget> parent_;
    QProgressDialog* progress_;
    std::atomic<bool> cancel_ {false};
    std::thread worker_;
};

}  // namespace verdalix::ui
