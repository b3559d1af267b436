// SPDX-License-Identifier: GPL-3.0-or-later
#include "db_grid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <functional>

#include "handler_guard.h"
#include "mail_table_model.h"
#include "message_box.h"
#include "store/mail_record.h"

namespace verdalix::ui {

namespace {

// Remembers the editor it opens, so the grid can write it back on demand,
// and tells the grid when the user first changes the editor's text: opening
// a cell is no edit, typing into it is.
class CellDelegate : public QStyledItemDelegate {
public:
    CellDelegate(QPointer<QWidget>& editor, std::function<void()> typed, QObject* parent)
        : QStyledItemDelegate(parent), editor_(editor), typed_(std::move(typed))
    {
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        editor_ = editor;
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            connect(line, &QLineEdit::textEdited, this, [this] { typed_(); });
        return editor;
    }

private:
    QPointer<QWidget>& editor_;
    std::function<void()> typed_;
};

}  // namespace

DbGrid::DbGrid(MailTableModel& model, QWidget* parent) : QTableView(parent), model_(model)
{
    setItemDelegate(new CellDelegate(
        editor_, [this] { startEditByTyping(); }, this));
    // The rows' height is set before the model comes: set after, it would
    // visit each of the model's rows, millions of them on a large list.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    setModel(&model_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::DoubleClicked);
    setTabKeyNavigation(true);
    horizontalHeader()->setSectionsMovable(true);
    // A cell shows one line, cut at the cell's edge: not wrapped at its
    // blanks (which leaves the first words only, and an ellipsis where the
    // rest does not fit), not shortened with an ellipsis. The rows scroll
    // whole: the top row always stands right under the title row.
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    // A reset of the model keeps the columns as the user sized them.
    connect(&model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        columnWidths_.clear();
        for (int c = 0; c < model_.columnCount(); ++c)
            columnWidths_.append(columnWidth(c));
    });
    connect(&model_, &QAbstractItemModel::modelReset, this, [this] {
        for (int c = 0; c < columnWidths_.size() && c < model_.columnCount(); ++c)
            setColumnWidth(c, columnWidths_[c]);
    });
    sizeColumnsByDisplayWidth();
    // The window slides once the scroll that asks for it is over: during
    // one, Qt still holds rows of the window as it was.
    const auto slideSoon = [this] {
        if (!verticalScrollBar()->isSliderDown() && model_.viewCount() > MailTableModel::windowRows())
            QMetaObject::invokeMethod(this, &DbGrid::slideWindowIfNearEdge, Qt::QueuedConnection);
    };
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, slideSoon);
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, slideSoon);
    connect(&model_, &MailTableModel::currentRowChanged, this, &DbGrid::followTable);
    followTable(model_.currentRow());
}

int DbGrid::displayWidth(const QString& field)
{
    // Characters of the mail list's fields as they are usually filled; a
    // field of another table shows as wide as a post office.
    static const struct {
        const char* name;
        int characters;
    } kWidths[] = {{store::field::kAddress, 32},
                   {store::field::kPostOffice, 18},
                   {store::field::kEnabled, 1},
                   {store::field::kOther, 16},
                   {store::field::kDatetime, 22}};
    for (const auto& w : kWidths)
        if (field.compare(QLatin1String(w.name), Qt::CaseInsensitive) == 0)
            return w.characters;
    return 18;
}

void DbGrid::sizeColumnsByDisplayWidth()
{
    const int character = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    const int padding = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 4;
    for (int c = 0; c < model_.columnCount(); ++c) {
        const QString title = model_.headerData(c, Qt::Horizontal).toString();
        const int titleWidth = horizontalHeader()->fontMetrics().horizontalAdvance(title) + 2 * padding;
        setColumnWidth(c, std::max(displayWidth(title) * character + padding, titleWidth));
    }
}

void DbGrid::updateGeometries()
{
    QTableView::updateGeometries();
    // At the end of its range the view would align the last row with the
    // bottom edge and leave the top row half under the title row; rows stand
    // whole from the top instead, the room below the last one left empty.
    verticalHeader()->setOffsetToSectionPosition(verticalScrollBar()->value());
}

void DbGrid::scrollToViewRow(long long viewRow)
{
    if (viewRow < 0 || viewRow >= model_.viewCount())
        return;
    const int row = model_.bringIntoWindow(viewRow);
    scrollTo(model_.index(row, 0), PositionAtTop);
}

void DbGrid::slideWindowIfNearEdge()
{
    const long long windowRows = MailTableModel::windowRows();
    // A cell being typed into, or a pending record's row, belongs to the
    // window as it is: the window stays until the record is settled.
    if (model_.viewCount() <= windowRows || sliding_ || state() == EditingState || model_.table().isEditing())
        return;
    const int top = rowAt(0);
    if (top < 0)
        return;
    const long long margin = std::max(1LL, windowRows / 8);
    const int shown = std::max(1, viewport()->height() / std::max(1, rowHeight(top)));
    const bool nearStart = top < margin && model_.windowStart() > 0;
    const bool nearEnd = top + shown > model_.windowCount() - margin && !model_.windowReachesEnd();
    if (!nearStart && !nearEnd)
        return;
    sliding_ = true;
    const int column = std::max(0, currentIndex().column());
    const long long topRecord = model_.windowStart() + top;
    model_.moveWindow(topRecord - windowRows / 2);
    updateGeometries();
    verticalScrollBar()->setValue(static_cast<int>(topRecord - model_.windowStart()));
    // The current record keeps its cell, wherever it stands now: setting
    // it must not scroll back to it.
    following_ = true;
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false);
    if (const int row = model_.currentRow(); row >= 0)
        setCurrentIndex(model_.index(row, column));
    setAutoScroll(scrolls);
    following_ = false;
    sliding_ = false;
}

void DbGrid::commitOpenEditor()
{
    if (!editor_)
        return;
    QWidget* editor = editor_;
    editor_ = nullptr;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void DbGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    if (editor == editor_)
        editor_ = nullptr;
    QTableView::closeEditor(editor, hint);
}

void DbGrid::followTable(int row)
{
    if (following_)
        return;
    following_ = true;
    const store::MailTable& table = model_.table();
    if (editor_ && !table.isEditing())
        closeEditor(editor_, QAbstractItemDelegate::RevertModelCache);  // cancelled elsewhere
    const int column = std::max(0, currentIndex().column());
    if (row >= 0) {
        setCurrentIndex(model_.index(row, column));
        scrollTo(model_.index(row, column));
    }
    following_ = false;
}

void DbGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (following_ || !current.isValid() || model_.tableStandsOn(current.row()))
        return;
    runHandler(this, [&] { model_.moveTableTo(current.row()); });
    // Where the table ended up: the new row, or still the old one when the
    // pending record could not be settled.
    followTable(model_.currentRow());
}

void DbGrid::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    QTableView::setSelection(rect, command);
    // A click selects after the move it asked for; where the table could not
    // move (the duplicate warning), the selection stays on its record.
    const QModelIndex current = currentIndex();
    if (current.isValid() && !selectionModel()->isSelected(current))
        selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
}

bool DbGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (!index.isValid() || !(model_.flags(index) & Qt::ItemIsEditable))
        return QTableView::edit(index, trigger, event);
    const bool opening = trigger & editTriggers();
    if (opening && state() != EditingState) {
        bool ready = false;
        runHandler(this, [&] {
            model_.moveTableTo(index.row());
            ready = model_.tableStandsOn(index.row());
        });
        if (!ready)
            return false;
    }
    return QTableView::edit(index, trigger, event);
}

void DbGrid::startEditByTyping()
{
    store::MailTable& table = model_.table();
    if (!table.isEditing())
        runHandler(this, [&] { table.edit(); });
}

void DbGrid::keyPressEvent(QKeyEvent* event)
{
    store::MailTable& table = model_.table();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Insert:
        if (table.canModify())
            runHandler(this, [&] { model_.insertAt(std::max(0, model_.currentRow())); });
        return;
    case Qt::Key_Down:
        if (!ctrl && table.canModify() && model_.currentRow() == model_.rowCount() - 1 && model_.windowReachesEnd() &&
            !(table.state() == store::DataSetState::Insert && !table.modified())) {
            runHandler(this, [&] { model_.insertAt(model_.rowCount()); });
            return;
        }
        break;
    case Qt::Key_Delete:
        if (ctrl) {
            if (table.canModify() && model_.rowCount() > 0 && MessageBox::confirmDelete(this) == MessageBox::Answer::Ok)
                runHandler(this, [&] { table.deleteRecord(); });
            return;
        }
        break;
    case Qt::Key_Escape:
        if (table.isEditing()) {
            runHandler(this, [&] { table.cancel(); });
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (state() != EditingState) {
            edit(currentIndex(), EditKeyPressed, event);
            return;
        }
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (ctrl) {
            runHandler(this, [&] {
                if (event->key() == Qt::Key_Home)
                    table.first();
                else
                    table.last();
            });
            return;
        }
        break;
    default:
        break;
    }
    QTableView::keyPressEvent(event);
}

void DbGrid::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    // A new record nothing was typed into goes when the grid loses the focus.
    const QWidget* now = QApplication::focusWidget();
    store::MailTable& table = model_.table();
    if (table.state() == store::DataSetState::Insert && !table.modified() && !(now && isAncestorOf(now)))
        runHandler(this, [&] { table.cancel(); });
}

}  // namespace verdalix::ui
