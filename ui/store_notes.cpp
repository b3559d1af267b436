// SPDX-License-Identifier: GPL-3.0-or-later
#include "store_notes.h"

#include "text_conversions.h"

namespace verdalix::ui {

// Puts the results and questions of storing, undoing and blocking into the window's Chinese words.
// Each function builds its text from its arguments alone and changes nothing, so they may be
// called in any order. Text that comes as bytes from the list is decoded with the code page handed
// in, while time stamps are read as UTF-8. This hint also closes several of the other notes.
QString storeButtonHint()
{
    return QStringLiteral("右键菜单可撤销上次存入");
}

QString storeSummaryNote(const store::StoreSummary& s, const QString& stoppedBy)
{
    QString note = QStringLiteral("新存入 %1 条；已在库中 %2 行、本次重复 %3 行（留在右栏）；清除空行 %4 行")
                       .arg(s.stored)
                       .arg(s.alreadyStored)
                       .arg(s.repeated)
                       .arg(s.emptySwept);
    // Unlike the counts above, which stand there even at zero, this one is named when there is
    // something to tell.
    if (s.blocked > 0)
        note += QStringLiteral("；已屏蔽 %1 行（留在右栏）").arg(s.blocked);
    // The stopping text is joined on with + rather than arg(), so a percent sign in it stays as it
    // is.
    if (!stoppedBy.isEmpty())
        note += QStringLiteral("\n在此停止：") + stoppedBy + QStringLiteral("；其余行留在右栏");
    return note + QLatin1Char('\n') + storeButtonHint();
}

QString originNote(const std::optional<store::StorePassRecord>& origin, text::CodePage cp)
{
    // No origin means that no store pass is on record for this entry, which gets a sentence of its
    // own instead of empty fields.
    if (!origin)
        return QStringLiteral("无存入记录（不是由“存入数据库<<”存入的）");
    QString files;
    // Each name brings its own line break, so the list starts below its label; with no files the
    // string stays empty and the note says so.
    for (const std::string& f : origin->files)
        files += QStringLiteral("\n  ") + fromBytes(f, cp);
    // The three texts go in by one arg() call, which fills their places together. In a chain, a
    // comment holding "%4" would be taken for the place of the files.
    QString note = QStringLiteral("第 %1 次存入，%2\n注释：%3\n文件：%4")
                       .arg(origin->id)
                       .arg(QString::fromStdString(origin->storedAt), fromBytes(origin->comment, cp).trimmed(),
                            files.isEmpty() ? QStringLiteral("（无）") : files);
    if (origin->source)
        note += QStringLiteral("\n来自：") + fromBytes(*origin->source, cp);
    return note;
}

// Asks with the plan's figures: removable is what would be deleted, changed what stays because it
// was modified since.
QString undoQuestion(const store::UndoPlan& plan)
{
    return QStringLiteral("撤销第 %1 次存入（%2，存入 %3 条）？\n将删除 %4 条记录；%5 条此后已修改的记录将保留。")
        .arg(plan.pass.id)
        .arg(QString::fromStdString(plan.pass.storedAt))
        .arg(plan.pass.added)
        .arg(plan.removable)
        .arg(plan.changed);
}

// Takes the deleted count from the caller, not from plan.removable, so the note tells what was
// done rather than what was planned.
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

QString blockQuestion(const QString& address)
{
    return QStringLiteral("屏蔽 %1？\n其记录将被删除，以后也不再存入。").arg(address);
}

QString unblockQuestion(long long addresses)
{
    return QStringLiteral("右栏中有 %1 个被屏蔽的地址。取消屏蔽，以后可以再存入？").arg(addresses);
}

QString unblockedNote(long long addresses)
{
    return QStringLiteral("已取消屏蔽 %1 个地址\n%2").arg(addresses).arg(storeButtonHint());
}

QString noneBlockedNote()
{
    return QStringLiteral("右栏中没有被屏蔽的地址");
}

// Looks for the whole reason first, then for a known beginning, and otherwise shows the reason
// untranslated. The English texts are keys: one reworded where reasons are made, but not here,
// falls through to that last case.
QString suspicionNote(const std::string& reason, text::CodePage cp)
{
    static const struct {
        const char* reason;
        const char* words;
    } kWords[] = {
        {"longer than 254 bytes", "超过 254 字节"},
        {"separator line", "分隔线"},
        {"no @", "没有 @"},
        {"several @", "多个 @"},
        {"text around the address", "地址前后有其他文字"},
        {"trailing punctuation", "末尾有标点"},
        {"domain without a dot", "域名中没有点"},
        {"file name, not a domain", "是文件名，不是域名"},
        {"local part longer than 64 bytes", "@ 前的部分超过 64 字节"},
        {"dot misplaced in the local part", "@ 前的点位置不对"},
        {"bad domain label", "域名中有不合规则的部分"},
        {"not a valid international domain", "不是有效的国际化域名"},
        {"special-use domain", "是保留的特殊用途域名"},
        {"no known public suffix", "域名后缀不存在"},
        {"domain is a public suffix", "域名只是公共后缀"},
        {"no-reply address", "是不接收回信的地址"},
        {"role account", "是系统或职能邮箱"},
        {"automatic address", "是网站自动收发信的地址"},
        {"domain does not exist", "域名不存在"},
        {"domain accepts no mail", "域名声明不收邮件"},
        {"no mail server", "域名没有邮件服务器"},
        {"mail server does not exist", "邮件服务器不存在"},
        {"mail server address not public", "邮件服务器的地址不在公网上"},
    };
    // Reasons that name another address.
    static const struct {
        // Ends with its space, so that what follows is the bare address or domain.
        const char* prefix;
        const char* words;
    } kNaming[] = {
        {"probably meant ", "域名可能拼错，应为 "},
        {"same mailbox as ", "与另一条记录是同一个邮箱："},
    };
    for (const auto& w : kWords)
        if (reason == w.reason)
            return QStringLiteral("可疑：") + QString::fromUtf8(w.words);
    // "probably meant example.com" loses the 15 bytes of its prefix, and "example.com" is decoded
    // in the list's code page and put after the Chinese words.
    for (const auto& n : kNaming)
        if (reason.starts_with(n.prefix))
            return QStringLiteral("可疑：") + QString::fromUtf8(n.words) +
                fromBytes(std::string_view(reason).substr(std::string_view(n.prefix).size()), cp);
    return QStringLiteral("可疑：") + QString::fromStdString(reason);
}

}  // namespace verdalix::ui
