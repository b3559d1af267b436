#include "store_notes.h"

#include "application.h"

namespace verdalix::ui {

QString storeButtonHint()
{
    return QStringLiteral("右键菜单可撤销上次存入");
}

QString storeSummaryNote(const store::StoreSummary& s)
{
    return QStringLiteral("新存入 %1 条；已在库中 %2 行、本次重复 %3 行（留在右栏）；清除空行 %4 行\n%5")
        .arg(s.stored)
        .arg(s.alreadyStored)
        .arg(s.repeated)
        .arg(s.emptySwept)
        .arg(storeButtonHint());
}

QString originNote(const std::optional<store::StorePassRecord>& origin, text::CodePage cp)
{
    if (!origin)
        return QStringLiteral("无存入记录（不是由“存入数据库<<”存入的）");
    QString files;
    for (const std::string& f : origin->files)
        files += QStringLiteral("\n  ") + fromBytes(f, cp);
    return QStringLiteral("第 %1 次存入，%2\n注释：%3\n文件：%4")
        .arg(origin->id)
        .arg(QString::fromStdString(origin->storedAt), fromBytes(origin->comment, cp).trimmed(),
             files.isEmpty() ? QStringLiteral("（无）") : files);
}

QString undoQuestion(const store::UndoPlan& plan)
{
    return QStringLiteral("撤销第 %1 次存入（%2，存入 %3 条）？\n将删除 %4 条记录；%5 条此后已修改的记录将保留。")
        .arg(plan.pass.id)
        .arg(QString::fromStdString(plan.pass.storedAt))
        .arg(plan.pass.added)
        .arg(plan.removable)
        .arg(plan.changed);
}

QString undoDoneNote(long long removed, const store::UndoPlan& plan)
{
    return QStringLiteral("已撤销第 %1 次存入：删除 %2 条，保留已修改的 %3 条\n%4")
        .arg(plan.pass.id)
        .arg(removed)
        .arg(plan.changed)
        .arg(storeButtonHint());
}

QString nothingToUndoNote()
{
    return QStringLiteral("没有可撤销的存入");
}

}  // namespace verdalix::ui
