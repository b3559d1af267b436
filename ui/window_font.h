// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The windows' font, "宋体" 12 pixels high, and the style that lets a
// button's caption use the whole button.
#include <QFont>
#include <QProxyStyle>

namespace verdalix::ui {

// "宋体" (and SimSun) is a Song face with half-width Latin letters; where it
// is not installed, the same style stands in for it: AR PL UMing, then a
// Hei face as the last resort.
QFont windowFont();

// The application's style, except that a push button lays its caption out
// in all of the button inside its one-pixel border, as the captions of the
// command column need: six Chinese characters and two arrows fill a
// 75-pixel button.
class FullButtonCaptionStyle : public QProxyStyle {
public:
    // One for the application, living as long as it does: a widget must not
    // outlive the style it is drawn with.
    static FullButtonCaptionStyle* instance();
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override;

private:
    FullButtonCaptionStyle();
};

}  // namespace verdalix::ui
