// SPDX-License-Identifier: GPL-3.0-or-later
#include "message_box.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include <memory>
#include <optional>

#include "cursors.h"
#include "window_frame.h"

namespace verdalix::ui {

namespace {

// Builds the modal message boxes and turns the button pressed into an Answer. The public calls
// pick a Kind and meet in messageBox(), which has buildBox() set up the icon, buttons and parent,
// then runs the box or, in testing mode, records it. The four variables here are shared by all
// boxes and hold the testing state. Testing has to be switched on before an answer or callback is
// set, because setTesting() wipes both.
bool g_testing = false;
std::optional<MessageBox::Answer> g_nextAnswer;
std::function<void()> g_whileShown;
QList<MessageBox::Shown> g_shown;

// A box that stands centred on the screen by its outer frame, as the main
// window does: placed once it has taken its final size (in showEvent),
// before it is mapped.
class CentredBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        centreByOuterFrame(this);
    }
};

// The box as it will be shown, not yet shown.
std::unique_ptr<QMessageBox> buildBox(QWidget* parent, MessageBox::Kind kind, const QString& title, const QString& text)
{
    using Kind = MessageBox::Kind;
    const bool asking = kind == Kind::Confirm || kind == Kind::ConfirmDelete;
    // Error and ApplicationError both fall through to the Critical icon.
    const QMessageBox::Icon icon = kind == Kind::Warning ? QMessageBox::Warning
        : kind == Kind::Information                      ? QMessageBox::Information
        : asking                                         ? QMessageBox::Question
                                                         : QMessageBox::Critical;
    const QMessageBox::StandardButtons buttons = asking ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok;
    // Only a warning gets the self-centring class; an application error drops whatever parent it
    // was given.
    auto box = kind == Kind::Warning
        ? std::make_unique<CentredBox>(icon, title, text, buttons, parent)
        : std::make_unique<QMessageBox>(icon, title, text, buttons, kind == Kind::ApplicationError ? nullptr : parent);
    // Confirm is left out so that its buttons keep the texts Qt gave them.
    if (kind != Kind::Confirm) {
        // These boxes' texts are the program's own, buttons included.
        box->button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
        if (asking)
            box->button(QMessageBox::Cancel)->setText(QStringLiteral("Cancel"));
    }
    box->setDefaultButton(QMessageBox::Ok);
    if (kind == Kind::Warning)
        box->setEscapeButton(QMessageBox::Ok);
    if (kind == Kind::ApplicationError)
        box->setWindowModality(Qt::ApplicationModal);
    return box;
}

QStringList buttonTexts(const QMessageBox& box)
{
    QStringList texts;
    for (const QAbstractButton* button : box.buttons())
        texts << button->text();
    return texts;
}

// Every box goes through here: recorded and answered in testing mode,
// shown and waited for otherwise.
MessageBox::Answer messageBox(QWidget* parent, MessageBox::Kind kind, const QString& title, const QString& text)
{
    // Built in testing mode too, so the recorded button texts come from a real box.
    std::unique_ptr<QMessageBox> box = buildBox(parent, kind, title, text);
    if (g_testing) {
        // Recorded before the callback runs, so boxes the callback opens are listed after this
        // one.
        g_shown.append({kind, title, text, buttonTexts(*box)});
        // Emptied before the call, so a box opened by the callback does not run it again.
        if (std::function<void()> whileShown = std::exchange(g_whileShown, nullptr))
            whileShown();
        // Read after the callback, which may therefore still set the answer. Any kind of box uses
        // it up: with Cancel set, an error() followed by a confirm() leaves the confirm() with Ok.
        return std::exchange(g_nextAnswer, std::nullopt).value_or(MessageBox::Answer::Ok);
    }
    // Named so that it lives until exec() has returned.
    const NormalCursor normal;
    // Any result but Ok counts as Cancel, including a question dismissed with Escape.
    return box->exec() == QMessageBox::Ok ? MessageBox::Answer::Ok : MessageBox::Answer::Cancel;
}

}  // namespace

void MessageBox::error(QWidget* parent, const QString& title, const QString& text)
{
    messageBox(parent, Kind::Error, title, text);
}

void MessageBox::information(QWidget* parent, const QString& title, const QString& text)
{
    messageBox(parent, Kind::Information, title, text);
}

void MessageBox::warning(QWidget* parent, const QString& title, const QString& text)
{
    messageBox(parent, Kind::Warning, title, text);
}

MessageBox::Answer MessageBox::confirm(QWidget* parent, const QString& title, const QString& text)
{
    return messageBox(parent, Kind::Confirm, title, text);
}

MessageBox::Answer MessageBox::confirmDelete(QWidget* parent)
{
    return messageBox(parent, Kind::ConfirmDelete, QStringLiteral("Confirm"), QStringLiteral("Delete record?"));
}

void MessageBox::applicationError(const QString& text)
{
    messageBox(nullptr, Kind::ApplicationError, QStringLiteral("Application Error"), text);
}

// Switching either way drops a pending answer, the callback and the records.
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

// Swapping empties the record, so a second call returns only boxes opened since the first.
QList<MessageBox::Shown> MessageBox::takeShown()
{
    QList<Shown> shown;
    shown.swap(g_shown);
    return shown;
}

}  // namespace verdalix::ui
