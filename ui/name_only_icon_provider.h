// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Icons and type names for the file dialogs, judged from file names alone.
// Qt's own provider reads the first bytes of every file it lists to guess
// its type, and a file that is opened and closed by any descriptor of this
// process loses every POSIX lock the process holds on it: listing the
// working folder would silently drop the database engine's locks on the
// mail list.
#include <QFileIconProvider>

namespace verdalix::ui {

class NameOnlyIconProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
};

}  // namespace verdalix::ui
