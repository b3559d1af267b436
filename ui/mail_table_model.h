// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The mail list as a Qt table model for the editor's grid: one row per
// record of a window of the table's view, one column per field. Rows are
// read in pages on demand and only a bounded number of pages is kept, so a
// table of a million records opens and jumps to its end without reading
// every row. The window holds the whole view up to windowRows() records;
// on a larger view it moves to where the table's current record goes, and
// where the grid scrolls, so the grid keeps its layout of a row per record
// to at most windowRows() rows (a layout of ten million rows alone takes a
// quarter of a second and 80 MB). While the table inserts, the pending
// record shows as a row of its own.
#include <QAbstractTableModel>
#include <QCache>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "store/mail_table.h"
#include "text/code_page.h"

namespace verdalix::ui {

class MailTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr long long kPageSize = 256;
    static constexpr std::size_t kMaxPages = 32;
    // The field's bytes, or a null QVariant when the field holds nothing.
    static constexpr int BytesRole = Qt::UserRole + 1;

    MailTableModel(store::MailTable& table, text::CodePage cp, QObject* parent = nullptr);
    ~MailTableModel() override;

    text::CodePage codePage() const { return cp_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Writes a cell of the table's current record, putting the table into
    // edit mode first. Errors go to the error box.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    store::MailTable& table() const { return table_; }
    // The grid row of the table's current record, -1 without one.
    int currentRow() const;
    // Makes the record at a grid row the table's current record, settling
    // the pending record first. Throws what the settle throws.
    void moveTableTo(int row);
    // Whether the table's current record is the one the row shows.
    bool tableStandsOn(int row) const;
    // Starts an insert whose new record shows at the given grid row.
    void insertAt(int row);
    bool isPendingRow(int row) const { return pendingRow_ && *pendingRow_ == row; }

    std::size_t cachedRecordCount() const;

    // The records of the view the grid lays out at most; tests set fewer.
    static long long windowRows() { return windowRows_; }
    static void setWindowRows(long long rows) { windowRows_ = rows; }
    // The view's place of the window's first row, and the window's records.
    long long windowStart() const { return windowStart_; }
    int windowCount() const { return static_cast<int>(std::min(windowRows_, viewCount_ - windowStart_)); }
    bool windowReachesEnd() const { return windowStart_ + windowCount() >= viewCount_; }
    // Waits for the table's count if the model opened before it was made.
    long long viewCount() const;
    // Moves the window so that it holds the view's record at viewRow, near
    // its middle unless an end of the view is nearer; returns the record's
    // grid row. A window that holds it already stays.
    int bringIntoWindow(long long viewRow);
    // Moves the window to start at the view's place start (kept within the
    // view). A reset of the model, where the window moves.
    void moveWindow(long long start);

signals:
    void currentRowChanged(int row);

private:
    // Where the row's record came from, as its tooltip.
    QVariant originTip(int row) const;
    using Page = std::vector<store::Record>;

    void tableChanged();
    void resetFromTable();
    const store::Record* recordAt(long long viewRow) const;
    // The page of the view's records from first on, read by key from the
    // table's current record when it stands near: a seek, where reading by
    // place walks every record before the page. None when it stands far.
    std::optional<Page> readNearCurrent(long long first, long long size) const;
    long long viewRowOf(int gridRow) const;
    // The window's start that puts viewRow near its middle, within the view.
    long long windowAround(long long viewRow) const { return windowStartWithin(viewRow - windowRows_ / 2); }
    long long windowStartWithin(long long start) const
    {
        return std::clamp(start, 0LL, std::max(0LL, viewCount() - windowRows_));
    }
    bool inWindow(long long viewRow) const { return viewRow >= windowStart_ && viewRow < windowStart_ + windowCount(); }

    store::MailTable& table_;
    text::CodePage cp_;
    int listenerId_ = 0;
    // Until countKnown_, only more than windowRows_: a view larger than the
    // window opens without waiting for the whole view to be counted, which
    // the first window's rows do not need.
    mutable long long viewCount_ = 0;
    mutable bool countKnown_ = true;
    long long windowStart_ = 0;
    static long long windowRows_;
    std::optional<int> pendingRow_;
    std::optional<int> requestedPendingRow_;
    int indicatorRow_ = -1;
    unsigned long long version_ = 0;
    store::DataSetState state_ = store::DataSetState::Browse;
    // The pages read last, the least recently used one dropped first.
    mutable QCache<long long, Page> pages_ {static_cast<qsizetype>(kMaxPages)};
};

}  // namespace verdalix::ui
