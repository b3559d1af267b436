#include "message_box.h"

#include <QGuiApplication>
#include <QMessageBox>

#include "application.h"
#include <QScreen>

#include <optional>

namespace verdalix::ui {

namespace {

bool g_testing = false;
std::optional<MessageBox::Answer> g_nextAnswer;
QList<MessageBox::Shown> g_shown;

MessageBox::Answer record(MessageBox::Kind kind, const QString& title, const QString& text)
{
    g_shown.append({kind, title, text});
    const MessageBox::Answer answer = g_nextAnswer.value_or(MessageBox::Answer::Ok);
    g_nextAnswer.reset();
    return answer;
}

void centreOnScreen(QMessageBox& box)
{
    box.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        box.move(s.left() + s.width() / 2 - box.width() / 2, s.top() + s.height() / 2 - box.height() / 2);
    }
}

}  // namespace

void MessageBox::error(QWidget* parent, const QString& title, const QString& text)
{
    if (g_testing) {
        record(Kind::Error, title, text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    const NormalCursor normal;
    box.exec();
}

void MessageBox::warning(QWidget* parent, const QString& title, const QString& text)
{
    if (g_testing) {
        record(Kind::Warning, title, text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    centreOnScreen(box);
    const NormalCursor normal;
    box.exec();
}

MessageBox::Answer MessageBox::confirm(QWidget* parent, const QString& title, const QString& text)
{
    if (g_testing)
        return record(Kind::Confirm, title, text);
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Ok);
    const NormalCursor normal;
    return box.exec() == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
}

void MessageBox::applicationError(const QString& text)
{
    if (g_testing) {
        record(Kind::ApplicationError, QStringLiteral("Application Error"), text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"), text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    const NormalCursor normal;
    box.exec();
}

void MessageBox::setTesting(bool on)
{
    g_testing = on;
    g_nextAnswer.reset();
    g_shown.clear();
}

void MessageBox::setNextAnswer(Answer answer)
{
    g_nextAnswer = answer;
}

QList<MessageBox::Shown> MessageBox::takeShown()
{
    QList<Shown> shown;
    shown.swap(g_shown);
    return shown;
}

}  // namespace verdalix::ui
