// SPDX-License-Identifier: GPL-3.0-or-later
#include "name_only_icon_provider.h"

#include <QMimeDatabase>

namespace verdalix::ui {

// Finds icons and type names through the MIME database by file name, with folders handled first.
QIcon NameOnlyIconProvider::icon(const QFileInfo& info) const
{
    if (info.isDir())
        return icon(QAbstractFileIconProvider::Folder);
    // MatchExtension keeps the lookup from opening the file, which the default mode may do.
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    // Falls back from the type's own icon to its generic one.
    const QIcon themed = QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
    return themed.isNull() ? icon(QAbstractFileIconProvider::File) : themed;
}

QString NameOnlyIconProvider::type(const QFileInfo& info) const
{
    if (info.isDir())
        return QAbstractFileIconProvider::type(info);
    return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension).comment();
}

}  // namespace verdalix::ui
