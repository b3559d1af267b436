// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The editor window's grid. It follows the table's current record and moves
// it: every move to another row settles the pending record first, and when
// that fails the grid stays on the record. Typing into a cell puts the table
// into edit mode (opening the cell's editor does not); Insert, Down on the last row, Ctrl+Delete and Esc change
// the table as the navigator does.
#include <QPointer>
#include <QTableView>

namespace verdalix::ui {

class MailTableModel;

class DbGrid : public QTableView {
    Q_OBJECT
public:
    explicit DbGrid(MailTableModel& model, QWidget* parent = nullptr);

    // Writes what is being typed into a cell to its field and closes the
    // cell's editor.
    void commitOpenEditor();
    // Scrolls to the view's record at viewRow, moving the model's window
    // there when it lies outside.
    void scrollToViewRow(long long viewRow);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void updateGeometries() override;

private:
    void followTable(int row);
    // Each column as wide as its field's usual text, at least its title.
    void sizeColumnsByDisplayWidth();
    static int displayWidth(const QString& field);
    // The first change typed into an open cell puts the record into edit mode.
    void startEditByTyping();
    // On a view larger than the model's window: a scroll near an edge of the
    // window that has more records beyond it moves the window, the rows
    // shown staying where they stand.
    void slideWindowIfNearEdge();

    MailTableModel& model_;
    QPointer<QWidget> editor_;
    bool following_ = false;
    bool sliding_ = false;
    QList<int> columnWidths_;
};

}  // namespace verdalix::ui
