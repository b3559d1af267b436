// SPDX-License-Identifier: GPL-3.0-or-later
#include "db_navigator.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QStyle>
#include <QToolButton>

#include "handler_guard.h"
#include "message_box.h"
#include "store/mail_table.h"

namespace verdalix::ui {

namespace {

struct ButtonLook {
    const char* name;
    const char* tip;
    const char* chineseTip;  // the hint where the user's language is Chinese
    QStyle::StandardPixmap icon;
};

// The rows must stand in the order of the Button enum: the constructor uses a row's index for the
// button's look, for its place in buttons_ and, cast to Button, for the action of its click.
const ButtonLook kLooks[DbNavigator::kButtonCount] = {
    {"nbFirst", "First record", "第一条记录", QStyle::SP_MediaSkipBackward},
    {"nbPrior", "Prior record", "上一条记录", QStyle::SP_MediaSeekBackward},
    {"nbNext", "Next record", "下一条记录", QStyle::SP_MediaSeekForward},
    {"nbLast", "Last record", "最后一条记录", QStyle::SP_MediaSkipForward},
    {"nbInsert", "Insert record", "插入记录", QStyle::SP_FileDialogNewFolder},
    {"nbDelete", "Delete record", "删除记录", QStyle::SP_TrashIcon},
    {"nbEdit", "Edit record", "编辑记录", QStyle::SP_FileDialogDetailedView},
    {"nbPost", "Post edit", "保存编辑", QStyle::SP_DialogApplyButton},
    {"nbCancel", "Cancel edit", "取消编辑", QStyle::SP_DialogCancelButton},
    {"nbRefresh", "Refresh data", "刷新数据", QStyle::SP_BrowserReload},
};

}  // namespace

DbNavigator::DbNavigator(store::MailTable& table, QWidget* parent) : QWidget(parent), table_(table)
{
    setObjectName("DBNavigator1");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Read once here, so the tooltips keep the language that the widget's locale had at
    // construction.
    const bool chinese = locale().language() == QLocale::Chinese;
    for (int i = 0; i < kButtonCount; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(kLooks[i].name);
        b->setToolTip(chinese ? QString::fromUtf8(kLooks[i].chineseTip) : QString::fromLatin1(kLooks[i].tip));
        b->setIcon(style()->standardIcon(kLooks[i].icon));
        b->setAutoRaise(true);  // flat
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setMinimumHeight(25);
        // i is captured by value, so each button keeps its own action after the loop has moved on.
        connect(b, &QToolButton::clicked, this, [this, i] { clicked(static_cast<Button>(i)); });
        layout->addWidget(b);
        buttons_[static_cast<std::size_t>(i)] = b;
    }
    // Registered only after the loop, because updateButtons dereferences every entry of buttons_.
    // The direct call that follows sets the first state without waiting for a notice from the
    // table.
    listenerId_ = table_.addListener([this] { updateButtons(); });
    updateButtons();
}

DbNavigator::~DbNavigator()
{
    // The listener holds this pointer, so it must leave the table before the navigator is gone.
    // The table is held by reference and has to outlive the navigator.
    table_.removeListener(listenerId_);
}

void DbNavigator::updateButtons()
{
    const bool modifiable = table_.canModify();
    const bool editing = table_.isEditing();
    // A record being inserted counts as one, which keeps Delete enabled during an insert even if
    // the table has no current record.
    const bool hasRecord = table_.hasCurrent() || table_.state() == store::DataSetState::Insert;
    // Same order as the Button enum. A modifiable table with a current record and no edit under
    // way enables Insert, Delete, Edit and Refresh, while Post and Cancel stay off. The four moves
    // depend on bof() and eof() alone, so they also work on a table that can't be modified.
    const bool enabled[kButtonCount] = {
        !table_.bof(),           !table_.bof(),          !table_.eof(),         !table_.eof(),         modifiable,
        modifiable && hasRecord, modifiable && !editing, modifiable && editing, modifiable && editing, modifiable,
    };
    for (int i = 0; i < kButtonCount; ++i)
        buttons_[static_cast<std::size_t>(i)]->setEnabled(enabled[i]);
}

void DbNavigator::clicked(Button b)
{
    // runHandler catches what a table action throws and shows it in a box, so control still
    // reaches the update after it.
    runHandler(this, [&] {
        switch (b) {
        case nbFirst:
            table_.first();
            break;
        case nbPrior:
            table_.prior();
            break;
        case nbNext:
            table_.next();
            break;
        case nbLast:
            table_.last();
            break;
        case nbInsert:
            table_.insert();
            break;
        case nbDelete:
            // Any answer but Ok leaves the record alone.
            if (MessageBox::confirmDelete(window()) == MessageBox::Answer::Ok)
                table_.deleteRecord();
            break;
        case nbEdit:
            table_.edit();
            break;
        case nbPost:
            table_.post();
            break;
        case nbCancel:
            table_.cancel();
            break;
        case nbRefresh:
            table_.refresh();
            break;
        }
    });
    // Runs after a failed or declined action too, so the buttons match whatever state the table
    // ended in.
    updateButtons();
}

}  // namespace verdalix::ui
