#include "message_box.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include <optional>

#include "cursors.h"

namespace verdalix::ui {

namespace {

bool g_testing = false;
std::optional<MessageBox::Answer> g_nextAnswer;
std::function<void()> g_whileShown;
QList<MessageBox::Shown> g_shown;

void centreOnScreen(QMessageBox& box)
{
    box.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        box.move(s.left() + s.width() / 2 - box.width() / 2, s.top() + s.height() / 2 - box.height() / 2);
    }
}

// Every box goes through here: recorded and answered in testing mode,
// shown and waited for otherwise.
MessageBox::Answer messageBox(QWidget* parent, MessageBox::Kind kind, const QString& title, const QString& text)
{
    using Kind = MessageBox::Kind;
    if (g_testing) {
        g_shown.append({kind, title, text});
        if (std::function<void()> whileShown = std::exchange(g_whileShown, nullptr))
            whileShown();
        return std::exchange(g_nextAnswer, std::nullopt).value_or(MessageBox::Answer::Ok);
    }
    const QMessageBox::Icon icon = kind == Kind::Warning    ? QMessageBox::Warning
                                   : kind == Kind::Confirm ? QMessageBox::Question
                                                           : QMessageBox::Critical;
    const QMessageBox::StandardButtons buttons =
        kind == Kind::Confirm ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok;
    QMessageBox box(icon, title, text, buttons, kind == Kind::ApplicationError ? nullptr : parent);
    box.setDefaultButton(QMessageBox::Ok);
    if (kind == Kind::Warning) {
        box.setEscapeButton(QMessageBox::Ok);
        centreOnScreen(box);
    }
    if (kind == Kind::ApplicationError)
        box.setWindowModality(Qt::ApplicationModal);
    const NormalCursor normal;
    return box.exec() == QMessageBox::Ok ? MessageBox::Answer::Ok : MessageBox::Answer::Cancel;
}

}  // namespace

void MessageBox::error(QWidget* parent, const QString& title, const QString& text)
{
    messageBox(parent, Kind::Error, title, text);
}

void MessageBox::warning(QWidget* parent, const QString& title, const QString& text)
{
    messageBox(parent, Kind::Warning, title, text);
}

MessageBox::Answer MessageBox::confirm(QWidget* parent, const QString& title, const QString& text)
{
    return messageBox(parent, Kind::Confirm, title, text);
}

void MessageBox::applicationError(const QString& text)
{
    messageBox(nullptr, Kind::ApplicationError, QStringLiteral("Application Error"), text);
}

void MessageBox::setTesting(bool on)
{
    g_testing = on;
    g_nextAnswer.reset();
    g_whileShown = nullptr;
    g_shown.clear();
}

void MessageBox::setNextAnswer(Answer answer)
{
    g_nextAnswer = answer;
}

void MessageBox::setWhileShown(std::function<void()> whileShown)
{
    g_whileShown = std::move(whileShown);
}

QList<MessageBox::Shown> MessageBox::takeShown()
{
    QList<Shown> shown;
    shown.swap(g_shown);
    return shown;
}

}  // namespace verdalix::ui
