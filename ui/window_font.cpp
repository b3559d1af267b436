// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_font.h"

#include <QApplication>
#include <QPointer>
#include <QStyleOption>

namespace verdalix::ui {

QFont windowFont()
{
    static const bool mapped = [] {
        const QStringList standIns {QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW"),
                                    QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("WenQuanYi Micro Hei")};
        for (const QString& family : {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun")})
            QFont::insertSubstitutions(family, standIns);
        return true;
    }();
    (void)mapped;
    QFont font;
    font.setFamilies({QStringLiteral("宋体")});
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    return font;
}

// Passing the style's name gives the proxy a base style of its own; passing the pointer would make
// it take ownership of the application's style.
FullButtonCaptionStyle::FullButtonCaptionStyle() : QProxyStyle(QApplication::style()->name()) {}

FullButtonCaptionStyle* FullButtonCaptionStyle::instance()
{
    // The QPointer turns null when qApp deletes the style, so no dangling pointer is returned.
    static QPointer<FullButtonCaptionStyle> style;
    if (!style) {
        style = new FullButtonCaptionStyle;
        style->setParent(qApp);
    }
    return style;
}

QRect FullButtonCaptionStyle::subElementRect(SubElement element, const QStyleOption* option,
                                             const QWidget* widget) const
{
    // A button 75 pixels wide leaves 73 for its caption.
    if (element == SE_PushButtonContents)
        return option->rect.adjusted(1, 1, -1, -1);
    return QProxyStyle::subElementRect(element, option, widget);
}

}  // namespace verdalix::ui
