// SPDX-License-Identifier: GPL-3.0-or-later
#include "import_notes.h"

#include "text_conversions.h"

namespace verdalix::ui {

QString importedNote(const QString& file, long long lines)
{
    return QStringLiteral("导入了 %1：%2 行").arg(file).arg(lines);
}

QString sameTextNote(const QString& file)
{
    return QStringLiteral("导入 %1：与左栏内容相同，左栏未改动").arg(file);
}

// Both wordings promise an unchanged left pane, so this fits only where the import has replaced
// nothing.
QString importStoppedNote(const QString& file, bool cancelled)
{
    return cancelled ? QStringLiteral("导入 %1 已取消，左栏未改动").arg(file)
                     : QStringLiteral("导入 %1 失败，左栏未改动").arg(file);
}

QString harvestNote(const harvest::HarvestSummary& summary, text::CodePage cp)
{
    QString note = QStringLiteral("读了 %1 个文件，找到 %2 个地址").arg(summary.files).arg(summary.addresses);
    // With nothing skipped, the note stays the single line of counts.
    if (!summary.skipped.empty()) {
        note += QStringLiteral("，跳过 %1 个：").arg(summary.skipped.size());
        // Limits the names listed, not the count: with 12 skipped the note says 12, lists ten and
        // ends in an ellipsis line; with exactly ten there is no ellipsis.
        constexpr std::size_t kShown = 10;
        // The skipped name is decoded with the given code page, but its reason is taken as UTF-8.
        for (std::size_t i = 0; i < summary.skipped.size() && i < kShown; ++i)
            note += QLatin1Char('\n') + fromBytes(summary.skipped[i].first, cp) + QStringLiteral("：") +
                QString::fromStdString(summary.skipped[i].second);
        if (summary.skipped.size() > kShown)
            note += QStringLiteral("\n……");
    }
    return note;
}

QString harvestCancelledNote()
{
    return QStringLiteral("提取已取消，左栏未改动");
}

}  // namespace verdalix::ui
