// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every modal box of the program goes through here, so that tests can
// answer them: in testing mode a box is recorded instead of shown, and a
// question takes the answer set beforehand (one-shot; OK when none is set).
// The error box, the duplicate warning, the delete confirmation and the
// start-up failure box say "OK" and "Cancel" in every language; the
// program's own questions take Qt's buttons in the user's language.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace verdalix::ui {

class MessageBox {
public:
    enum class Answer { Ok, Cancel };
    enum class Kind { Error, Warning, Information, Confirm, ConfirmDelete, ApplicationError };
    struct Shown {
        Kind kind;
        QString title;
        QString text;
        QStringList buttons;  // as the box shows them, left to right
    };

    // The error icon and one OK button.
    static void error(QWidget* parent, const QString& title, const QString& text);
    // The exclamation icon and one OK button, centred on the screen.
    static void warning(QWidget* parent, const QString& title, const QString& text);
    // The information icon and one OK button: what a long piece of work did.
    static void information(QWidget* parent, const QString& title, const QString& text);
    // OK and Cancel, in the user's language.
    static Answer confirm(QWidget* parent, const QString& title, const QString& text);
    // The delete confirmation: caption "Confirm", text "Delete record?",
    // buttons "OK" and "Cancel" whatever the language.
    static Answer confirmDelete(QWidget* parent);
    // The start-up failure box: application-modal, captioned "Application Error".
    static void applicationError(const QString& text);

    static void setTesting(bool on);
    static void setNextAnswer(Answer answer);
    // One-shot: runs while the next box stands open, to look at the windows
    // as the user sees them behind it.
    static void setWhileShown(std::function<void()> whileShown);
    static QList<Shown> takeShown();
};

}  // namespace verdalix::ui
