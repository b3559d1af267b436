// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt_translations.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace verdalix::ui {

namespace {

// The texts of the panes' right-click menu (QScintilla's), in Chinese.
class PaneMenuTranslator : public QTranslator {
public:
    // Fills the table once, for one script; each key must match QScintilla's source text exactly,
    // ampersand and letter case included, which is why "Select All" and "Select all" both stand
    // here.
    explicit PaneMenuTranslator(bool traditional)
    {
        const bool t = traditional;
        texts_ = {
            {QStringLiteral("&Undo"), t ? QStringLiteral("復原(&U)") : QStringLiteral("撤销(&U)")},
            {QStringLiteral("&Redo"), QStringLiteral("重做(&R)")},
            {QStringLiteral("Cu&t"), t ? QStringLiteral("剪下(&T)") : QStringLiteral("剪切(&T)")},
            {QStringLiteral("&Copy"), t ? QStringLiteral("複製(&C)") : QStringLiteral("复制(&C)")},
            {QStringLiteral("&Paste"), t ? QStringLiteral("貼上(&P)") : QStringLiteral("粘贴(&P)")},
            {QStringLiteral("Delete"), t ? QStringLiteral("刪除") : QStringLiteral("删除")},
            {QStringLiteral("Select All"), t ? QStringLiteral("全選") : QStringLiteral("全选")},
            {QStringLiteral("Select all"), t ? QStringLiteral("全選") : QStringLiteral("全选")},
        };
    }
    // No translation file is loaded here, so the inherited answer would be true, and Qt announces
    // no language change for an empty translator.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        // A null string means "not mine", and Qt goes on to the next translator; a text absent
        // from the table gives the same.
        if (qstrcmp(context, "QsciScintilla") != 0)
            return {};
        return texts_.value(QString::fromUtf8(sourceText));
    }

private:
    QHash<QString, QString> texts_;
};

// Replaces what was installed under slot by translator (none: nothing).
// The last one installed lives as long as the program.
void install(QTranslator*& slot, std::unique_ptr<QTranslator> translator)
{
    // The old translator is taken off the application before it is deleted, so that no lookup can
    // reach a dead object.
    if (slot) {
        QCoreApplication::removeTranslator(slot);
        delete slot;
    }
    // From here the slot owns the translator, until the next install into it.
    slot = translator.release();
    if (slot)
        QCoreApplication::installTranslator(slot);
}

std::unique_ptr<QTranslator> paneMenuTranslator(const QLocale& locale)
{
    // Script or territory alone is enough for the traditional texts: zh_TW gets them, zh_CN the
    // simplified ones.
    if (locale.language() == QLocale::Chinese)
        return std::make_unique<PaneMenuTranslator>(locale.script() == QLocale::TraditionalChineseScript ||
                                                    locale.territory() == QLocale::Taiwan ||
                                                    locale.territory() == QLocale::HongKong);
    auto shipped = std::make_unique<QTranslator>();
    if (shipped->load(locale, QStringLiteral("qscintilla"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return shipped;
    return nullptr;
}

}  // namespace

bool installQtTranslations(const QLocale& locale)
{
    // Static, so that a second call finds and replaces what the first installed.
    static QTranslator* qt = nullptr;
    static QTranslator* paneMenu = nullptr;
    install(paneMenu, paneMenuTranslator(locale));
    auto translator = std::make_unique<QTranslator>();
    const bool found = translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                                        QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // Where the load failed, null clears the slot, so Qt's texts of an earlier locale do not
    // linger. The result speaks for these texts alone, not for the pane menu's.
    install(qt, found ? std::move(translator) : nullptr);
    return found;
}

}  // namespace verdalix::ui
