// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The navigator bar: ten flat buttons that move through, edit and refresh
// the shared table, each enabled exactly when its action makes sense.
#include <QWidget>

#include <array>

class QToolButton;

namespace verdalix::store {
class MailTable;
}

namespace verdalix::ui {

class DbNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
    static constexpr int kButtonCount = 10;

    DbNavigator(store::MailTable& table, QWidget* parent = nullptr);
    ~DbNavigator() override;

    QToolButton* button(Button b) const { return buttons_[static_cast<std::size_t>(b)]; }
    void updateButtons();

private:
    void clicked(Button b);

    store::MailTable& table_;
    std::array<QToolButton*, kButtonCount> buttons_ {};
    int listenerId_ = 0;
};

}  // namespace verdalix::ui
