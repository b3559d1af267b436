// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail_table_model.h"

#include <limits>
#include <memory>

#include "handler_guard.h"
#include "store_notes.h"
#include "text/address_checks.h"
#include "text_conversions.h"

namespace verdalix::ui {

namespace {

// The view's size as told to a read while it is not counted yet: the read
// goes by the records' places from the start, never from an end.
constexpr long long kCountUnknown = std::numeric_limits<long long>::max() / 4;

}  // namespace

long long MailTableModel::windowRows_ = 1'000'000;

MailTableModel::MailTableModel(store::MailTable& table, text::CodePage cp, QObject* parent)
    : QAbstractTableModel(parent), table_(table), cp_(cp)
{
    listenerId_ = table_.addListener([this] { tableChanged(); });
    if (const std::optional<long long> n = table_.recordCountIfAtMost(windowRows_)) {
        viewCount_ = std::max(0LL, *n);
    } else {
        viewCount_ = windowRows_ + 1;
        countKnown_ = false;
    }
    version_ = table_.dataVersion();
    state_ = table_.state();
    // A table that stands on a record past the first window opens with the
    // window around it.
    if (viewCount_ > windowRows_ && table_.hasCurrent()) {
        if (const long long at = table_.recNo(); at >= 0 && !inWindow(at))
            windowStart_ = windowAround(at);
    }
}

MailTableModel::~MailTableModel()
{
    table_.removeListener(listenerId_);
}

long long MailTableModel::viewCount() const
{
    if (!countKnown_) {
        viewCount_ = std::max(0LL, table_.recordCount());
        countKnown_ = true;
    }
    return viewCount_;
}

int MailTableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return windowCount() + (pendingRow_ ? 1 : 0);
}

int MailTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(table_.fields().size());
}

QVariant MailTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return QString::fromUtf8(table_.fields().at(static_cast<std::size_t>(section)).name.c_str());
    if (isPendingRow(section))
        return QStringLiteral("*");
    return section == currentRow() && table_.state() == store::DataSetState::Edit ? QStringLiteral("I")
        : section == currentRow()                                                 ? QStringLiteral("\u25b6")
                                                                                  : QString();
}

Qt::ItemFlags MailTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (table_.canModify())
        f |= Qt::ItemIsEditable;
    return f;
}

long long MailTableModel::viewRowOf(int gridRow) const
{
    return windowStart_ + (pendingRow_ && gridRow > *pendingRow_ ? gridRow - 1 : gridRow);
}

int MailTableModel::bringIntoWindow(long long viewRow)
{
    if (!inWindow(viewRow))
        moveWindow(windowAround(viewRow));
    return static_cast<int>(viewRow - windowStart_);
}

void MailTableModel::moveWindow(long long start)
{
    start = windowStartWithin(start);
    if (start == windowStart_)
        return;
    beginResetModel();
    windowStart_ = start;
    indicatorRow_ = -1;
    endResetModel();
}

int MailTableModel::currentRow() const
{
    if (pendingRow_)
        return *pendingRow_;
    // Asked while painting, where no error may escape: a table that cannot
    // say where its record stands shows no current row.
    try {
        const long long at = table_.recNo();
        return inWindow(at) ? static_cast<int>(at - windowStart_) : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

const store::Record* MailTableModel::recordAt(long long viewRow) const
{
    if (viewRow < 0 || viewRow >= viewCount_)
        return nullptr;
    const long long page = viewRow / kPageSize;
    const Page* rows = pages_.object(page);
    if (!rows) {
        // Read the page by key from a neighbour when one is at hand, else by
        // its place.
        auto read = std::make_unique<Page>();
        const long long first = page * kPageSize;
        const long long size = std::min(kPageSize, viewCount_ - first);
        // A record whose key holds nothing (another program's) is read from
        // by place only: no key comparison finds it or what follows it, and
        // such records stand first, before any key, where a read back from a
        // key comes short.
        const auto keyed = [&](const Page* p, bool last) {
            return p && !p->empty() && !table_.keyless(last ? p->back() : p->front());
        };
        const auto key = static_cast<std::size_t>(table_.keyField());
        const Page* before = pages_.object(page - 1);
        const Page* after = keyed(before, true) ? nullptr : pages_.object(page + 1);
        if (keyed(before, true))
            *read = table_.readAfter(*before->back()[key], size);
        else if (keyed(after, false))
            *read = table_.readBefore(*after->front()[key], size);
        if (static_cast<long long>(read->size()) != size) {
            if (std::optional<Page> near = readNearCurrent(first, size))
                *read = std::move(*near);
            else
                *read = table_.readAt(first, size, countKnown_ ? viewCount_ : kCountUnknown);
        }
        rows = read.get();
        pages_.insert(page, read.release());
    }
    const auto offset = static_cast<std::size_t>(viewRow - page * kPageSize);
    return offset < rows->size() ? &(*rows)[offset] : nullptr;
}

std::optional<MailTableModel::Page> MailTableModel::readNearCurrent(long long first, long long size) const
{
    constexpr long long kReach = 16 * kPageSize;
    if (table_.state() != store::DataSetState::Browse || !table_.hasCurrent() ||
        !table_.value(table_.keyField()).has_value())
        return std::nullopt;
    const long long at = table_.recNo();
    if (at < 0 || at < first - kReach || at >= first + size + kReach)
        return std::nullopt;
    const std::string key = *table_.value(table_.keyField());
    Page page;
    if (at > first) {
        page = table_.readBefore(key, at - first);
        // Fewer records before it than its place says: the view is not what
        // the place was counted in; the page is read by its place instead.
        if (static_cast<long long>(page.size()) != at - first)
            return std::nullopt;
        page.resize(static_cast<std::size_t>(std::min(at - first, size)));
    }
    if (at >= first && at < first + size) {
        store::Record current;
        for (int field = 0; field < columnCount(); ++field)
            current.push_back(table_.value(field));
        page.push_back(std::move(current));
    }
    if (const long long wanted = first + size - 1 - at; wanted > 0 && static_cast<long long>(page.size()) < size) {
        std::vector<store::Record> after = table_.readAfter(key, wanted);
        const auto skip = static_cast<std::size_t>(std::max(0LL, first - at - 1));
        if (after.size() < skip)
            return std::nullopt;
        page.insert(page.end(), std::make_move_iterator(after.begin() + static_cast<std::ptrdiff_t>(skip)),
                    std::make_move_iterator(after.end()));
    }
    return page;
}

namespace {

// A cell shows its line breaks as a mark, so a text that holds one (every
// comment typed in the comment box ends in one) is never cut at it.
QString withBreaksShown(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\u21b5"));
    text.replace(QLatin1Char('\r'), QStringLiteral("\u21b5"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\u21b5"));
    return text;
}

}  // namespace

QVariant MailTableModel::data(const QModelIndex& index, int role) const
{
    if (index.isValid() && role == Qt::ToolTipRole) {
        // A text with line breaks is shown whole above the row's origin.
        const QString text = data(index, Qt::EditRole).toString();
        const QVariant origin = originTip(index.row());
        if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
            return origin;
        return origin.isNull() ? QVariant(text) : QVariant(text + QStringLiteral("\n\n") + origin.toString());
    }
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole && role != BytesRole))
        return {};
    const auto column = static_cast<std::size_t>(index.column());
    const store::FieldValue* value = nullptr;
    // The record being edited or inserted shows its pending values.
    if (isPendingRow(index.row()) || (table_.state() == store::DataSetState::Edit && index.row() == currentRow())) {
        value = &table_.value(index.column());
    } else {
        try {
            const store::Record* record = recordAt(viewRowOf(index.row()));
            if (record && column < record->size())
                value = &(*record)[column];
        } catch (const std::exception&) {
            return {};
        }
    }
    if (!value || !*value)
        return role == BytesRole ? QVariant() : QVariant(QString());
    if (role == BytesRole)
        return QByteArray((*value)->data(), static_cast<qsizetype>((*value)->size()));
    if (role == Qt::DisplayRole)
        return withBreaksShown(fromBytes(**value, cp_));
    return fromBytes(**value, cp_);
}

QVariant MailTableModel::originTip(int row) const
{
    if (isPendingRow(row))
        return {};
    try {
        const store::Record* record = recordAt(viewRowOf(row));
        const auto key = static_cast<std::size_t>(table_.keyField());
        if (!record || key >= record->size() || !(*record)[key])
            return {};
        const std::string& address = *(*record)[key];
        QString tip = originNote(table_.history().originOf(address), cp_);
        if (const std::optional<std::string> reason = table_.suspicionOf(address))
            tip = suspicionNote(*reason, cp_) + QLatin1Char('\n') + tip;
        return tip;
    } catch (const std::exception&) {
        return {};
    }
}

bool MailTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    bool written = false;
    runHandler(nullptr, [&] {
        moveTableTo(index.row());
        const std::string bytes = toBytes(value.toString(), cp_);
        const store::FieldValue& old = table_.value(index.column());
        // Leaving an empty cell empty keeps a field that holds nothing as it was.
        if (old ? *old == bytes : bytes.empty()) {
            written = true;
            return;
        }
        if (table_.state() == store::DataSetState::Browse)
            table_.edit();
        table_.setField(index.column(), bytes);
        written = true;
        emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    });
    return written;
}

bool MailTableModel::tableStandsOn(int row) const
{
    if (row != currentRow())
        return false;
    if (table_.state() != store::DataSetState::Browse)
        return true;  // the record being edited or inserted is the row's
    const store::Record* record = recordAt(viewRowOf(row));
    if (!record)
        return true;
    for (int field = 0; field < columnCount(); ++field)
        if ((*record)[static_cast<std::size_t>(field)] != table_.value(field))
            return false;
    return true;
}

void MailTableModel::moveTableTo(int row)
{
    if (row < 0 || row >= rowCount() || tableStandsOn(row))
        return;
    const store::Record* record = recordAt(viewRowOf(row));
    if (!record)
        return;
    const store::FieldValue key = (*record)[static_cast<std::size_t>(table_.keyField())];
    const unsigned long long before = table_.dataVersion();
    const long long viewRow = viewRowOf(row);
    table_.settle();
    const bool sameView = table_.dataVersion() == before;
    // A record is found by its key; one whose key holds nothing by its
    // place, while the view is as the grid read it.
    if (!key) {
        if (sameView)
            table_.goToPlace(viewRow);
    } else if (sameView) {
        table_.findKeyAt(*key, viewRow);
    } else {
        table_.findKey(*key);
    }
}

void MailTableModel::insertAt(int row)
{
    requestedPendingRow_ = std::clamp(row, 0, windowCount());
    try {
        table_.insert();
    } catch (...) {
        requestedPendingRow_.reset();
        throw;
    }
}

std::size_t MailTableModel::cachedRecordCount() const
{
    std::size_t n = 0;
    for (const long long page : pages_.keys())
        n += pages_.object(page)->size();
    return n;
}

void MailTableModel::resetFromTable()
{
    beginResetModel();
    pages_.clear();
    viewCount_ = std::max(0LL, table_.recordCount());
    countKnown_ = true;
    version_ = table_.dataVersion();
    state_ = table_.state();
    pendingRow_.reset();
    // The window stays where it was, within the view as it is now, unless
    // the table's current record stands outside it.
    windowStart_ = windowStartWithin(windowStart_);
    if (table_.hasCurrent()) {
        if (const long long at = table_.recNo(); at >= 0 && !inWindow(at))
            windowStart_ = windowAround(at);
    }
    if (state_ == store::DataSetState::Insert) {
        // A new record shows where it was asked for, else at the current row.
        const long long at = std::max(0LL, table_.recNo() - windowStart_);
        pendingRow_ =
            requestedPendingRow_ ? *requestedPendingRow_ : static_cast<int>(std::min<long long>(at, windowCount()));
        pendingRow_ = std::clamp(*pendingRow_, 0, windowCount());
    }
    requestedPendingRow_.reset();
    endResetModel();
}

void MailTableModel::tableChanged()
{
    const store::DataSetState state = table_.state();
    const bool insertChanged = (state == store::DataSetState::Insert) != (state_ == store::DataSetState::Insert);
    if (table_.dataVersion() != version_ || insertChanged) {
        resetFromTable();
    } else if (state != state_) {
        state_ = state;
        // Entering edit mode changes no value, and a dataChanged would set an
        // open cell editor back to the field's text under the user's typing;
        // leaving it may bring the stored values back.
        const int row = currentRow();
        if (row >= 0 && state == store::DataSetState::Browse)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }
    // A move of the table past the window moves the window with it. A
    // table that cannot say where its record stands leaves it where it is
    // (currentRow shows no current row then).
    if (!pendingRow_ && table_.hasCurrent() && currentRow() < 0) {
        try {
            if (const long long at = table_.recNo(); at >= 0)
                bringIntoWindow(at);
        } catch (const std::exception&) {
        }
    }
    // The indicator column marks the current row and its state.
    const int row = currentRow();
    for (int marked : {indicatorRow_, row}) {
        if (marked >= 0 && marked < rowCount())
            emit headerDataChanged(Qt::Vertical, marked, marked);
    }
    indicatorRow_ = row;
    emit currentRowChanged(row);
}

}  // namespace verdalix::ui
