// SPDX-License-Identifier: GPL-3.0-or-later
#include "button_note.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QToolTip>

namespace verdalix::ui {

namespace {

// One note serves the whole program. The QPointer turns null if the note is destroyed, and tell
// then creates another.
QPointer<ButtonNote>& theNote()
{
    static QPointer<ButtonNote> note;
    return note;
}

// As long as Qt keeps a tooltip of the same text on show.
int showTime(const QString& text)
{
    // Milliseconds: 10000 for up to 100 characters and 40 for each one beyond, so 150 characters
    // stay for 12000.
    return 10000 + 40 * std::max(0, static_cast<int>(text.size()) - 100);
}

}  // namespace

ButtonNote::ButtonNote()
    : QLabel(nullptr,
             Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName("ButtonNote");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setPalette(QToolTip::palette());
    setFont(QToolTip::font());
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setMargin(3);
    // Keeps Qt from reading markup into a text that happens to contain tags.
    setTextFormat(Qt::PlainText);
    timeout_.setSingleShot(true);
    connect(&timeout_, &QTimer::timeout, this, &ButtonNote::dismiss);
}

void ButtonNote::tell(QWidget* button, QWidget* column, const QString& text)
{
    // The tooltip is set even for a hidden button, which gets no note.
    button->setToolTip(text);
    if (!button->isVisible())
        return;
    if (!theNote())
        theNote() = new ButtonNote;
    theNote()->showBeside(button, column, text);
}

ButtonNote* ButtonNote::shown()
{
    return theNote() && theNote()->isVisible() ? theNote().data() : nullptr;
}

void ButtonNote::showBeside(QWidget* button, QWidget* column, const QString& text)
{
    setText(text);
    // The placing below reads width() and height(), so the label must have its new size first.
    adjustSize();
    // Right of the column, at the button's height; left of it where the
    // screen ends first.
    const QPoint columnTopLeft = column->mapToGlobal(QPoint(0, 0));
    const int top = button->mapToGlobal(QPoint(0, 0)).y();
    QPoint at(columnTopLeft.x() + column->width() + 2, top);
    if (const QScreen* screen = button->screen()) {
        const QRect room = screen->availableGeometry();
        // With room.right() at 1919, a column at 1700 that is 200 wide puts the note at 1902. A
        // note 150 wide would end at 2052, so it moves to 1700 - 2 - 150 = 1548.
        if (at.x() + width() > room.right())
            at.setX(columnTopLeft.x() - 2 - width());
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires. A note taller than the screen starts at its top.
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - height())));
    }
    move(at);
    show();
    raise();
    // Telling again while the note is shown does not install the filter twice, and start() begins
    // the time anew.
    qApp->installEventFilter(this);
    timeout_.start(showTime(text));
}

void ButtonNote::dismiss()
{
    qApp->removeEventFilter(this);
    timeout_.stop();
    hide();
}

bool ButtonNote::eventFilter(QObject* watched, QEvent* event)
{
    // The event goes on to where it was going: the note only leaves.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        dismiss();
        break;
    default:
        break;
    }
    return QLabel::eventFilter(watched, event);
}

}  // namespace verdalix::ui
