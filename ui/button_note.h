// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a button just did, shown at once beside the window's command column
// as a tooltip would be, and kept as the button's tooltip. It covers none
// of the column's controls, lets every click through to what lies under it,
// and goes at the first click or key press anywhere in the program, or
// after the time a tooltip of its length would stay.
#include <QLabel>
#include <QTimer>

namespace verdalix::ui {

class ButtonNote : public QLabel {
    Q_OBJECT
public:
    // Sets the button's tooltip to text and, while the button is shown,
    // shows text beside column (which holds the button) at the button's
    // height, clear of every control of the column.
    static void tell(QWidget* button, QWidget* column, const QString& text);
    // The note on show, if any (for tests).
    static ButtonNote* shown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ButtonNote();
    void showBeside(QWidget* button, QWidget* column, const QString& text);
    void dismiss();

    QTimer timeout_;
};

}  // namespace verdalix::ui
