// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail_table.h"

#include <algorithm>
#include <sqlite3.h>

#include "domain_verdicts.h"
#include "mail_record.h"
#include "running_passes.h"
#include "text/errors.h"
#include "text/guarded_files.h"
#include "text/primitives.h"
#include "text/text_file.h"

namespace verdalix::store {

MailTable::MailTable(const std::string& path, bool readOnly)
    : path_(text::absolutePath(path)), cp_(text::activeCodePage())
{
    db_ = openMailListFile(path, readOnly);
    running_ = std::make_unique<RunningPasses>(path_);
    history_ = std::make_unique<StoreHistory>(
        *db_, [](std::string_view address, text::CodePage cp) { return postOfficeOf(address, cp); }, *running_);
    blockList_ = std::make_unique<BlockList>(*db_, cp_);
    MailListSchema schema = readMailListSchema(*db_, path_);
    fields_ = std::move(schema.fields);
    view_ = std::make_unique<MailListView>(*db_, fields_, kComponentName, cp_);
    keyField_ = schema.keyField;
    for (const std::string& name : schema.keyNames)
        keyFields_.push_back(fieldIndex(name));
    plain_ = schema.plain;

    queries_ = std::make_unique<MailListQueries>(*db_, fields_, keyField_);

    readOnly_ = db_->isReadOnly();
    if (fetchOne(Query::First, std::nullopt))
        recNo_ = 0;
    eof_ = !current_;
    for (const std::string& file : mailListCompanions(path_))
        text::guardFile(file);
}

MailTable::~MailTable()
{
    countAhead_.reset();
    queries_.reset();
    db_.reset();
    for (const std::string& file : mailListCompanions(path_))
        text::unguardFile(file);
}

int MailTable::fieldIndex(std::string_view name) const
{
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (text::equalNoCase(fields_[i].name, name, cp_))
            return static_cast<int>(i);
    }
    throw EDatabaseError(std::string(kComponentName) + ": Field '" + std::string(name) + "' not found");
}

void MailTable::dropQueries()
{
    dataChanged();
    cursorOnCurrent_ = false;
    if (queries_)
        queries_->dropQueries();
}

void MailTable::viewChanged()
{
    countAhead_.reset();
    queries_->setView(view_->filterInForce(), view_->suspiciousOnly());
    dropQueries();
}

// Runs a query that yields whole records and makes its first row current.
bool MailTable::fetchOne(Query q, const std::optional<std::string_view>& keyParam)
{
    std::optional<Record> found = queries_->fetchOne(q, keyParam);
    if (found)
        setCurrent(std::move(found));
    return found.has_value();
}

void MailTable::setCurrent(std::optional<Record> record)
{
    current_ = std::move(record);
    cursorOnCurrent_ = false;
    recNo_.reset();
}

void MailTable::dataChangedBy(long long viewRecords, const FieldValue& changedKey)
{
    const std::optional<long long> count = countCache_;
    // The ladder's places move past one record of a plain table; a pass's
    // many records drop it instead.
    const bool followable = plain_ && batchDepth_ == 0 && changedKey && viewRecords >= -1 && viewRecords <= 1;
    // Asked of the engine only then: a pass changes the table record by record.
    const long long fileVersion = followable ? db_->dataVersion() : 0;
    if (followable)
        adoptKeysAhead(fileVersion);
    const bool ladderFollows = followable && ladder_.holdsFor(dataVersion_, fileVersion);
    // Keys still being found beside the table follow too, once found.
    std::optional<PendingCount> ahead;
    if (followable && countAhead_ && countAhead_->countTaken && countAhead_->tableVersion == dataVersion_ &&
        countAhead_->fileVersion == fileVersion) {
        ahead.emplace(std::move(*countAhead_));
        countAhead_.reset();
    }
    dataChanged();
    if (count)
        countCache_ = *count + viewRecords;
    if (ladderFollows)
        ladder_.follow(*changedKey, static_cast<int>(viewRecords), dataVersion_);
    if (ahead) {
        if (viewRecords != 0)
            ahead->changes.emplace_back(*changedKey, static_cast<int>(viewRecords));
        ahead->tableVersion = dataVersion_;
        countAhead_ = std::move(ahead);
    }
}

void MailTable::dataChanged()
{
    ++dataVersion_;
    countCache_.reset();
    countAhead_.reset();
    recNo_.reset();
}

void MailTable::invalidateCursor()
{
    if (queries_)
        queries_->endForward();
    cursorOnCurrent_ = false;
}

void MailTable::batchClosed()
{
    --batchDepth_;
    changed();
}

void MailTable::transactionBoundary()
{
    invalidateCursor();
}

void MailTable::changed()
{
    if (batchDepth_ == 0)
        tellListeners();
}

void MailTable::tellListeners()
{
    for (auto& [id, listener] : listeners_)
        listener();
}

int MailTable::addListener(Listener listener)
{
    listeners_.emplace_back(nextListenerId_, std::move(listener));
    return nextListenerId_++;
}

void MailTable::removeListener(int id)
{
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

const FieldValue& MailTable::value(int field) const
{
    static const FieldValue nothing;
    const auto i = static_cast<std::size_t>(field);
    if (state_ != DataSetState::Browse)
        return i < buffer_.size() ? buffer_[i] : nothing;
    return current_ && i < current_->size() ? (*current_)[i] : nothing;
}

std::string MailTable::fieldText(int field) const
{
    const FieldValue& v = value(field);
    return v ? *v : std::string();
}

void MailTable::first()
{
    settle();
    invalidateCursor();
    if (fetchOne(Query::First, std::nullopt))
        recNo_ = 0;
    else
        setCurrent(std::nullopt);
    bof_ = true;
    eof_ = !current_;
    changed();
}

void MailTable::last()
{
    settle();
    invalidateCursor();
    if (fetchOne(Query::Last, std::nullopt))
        recNo_ = recordCount() - 1;
    else
        setCurrent(std::nullopt);
    eof_ = true;
    bof_ = !current_;
    changed();
}

void MailTable::next()
{
    settle();
    if (!current_) {
        eof_ = true;
        changed();
        return;
    }
    // A move forward leaves the beginning even when it finds no record:
    // on the last record it ends at the end and nowhere else.
    bof_ = false;
    if (keyless(*current_)) {
        stepByPlace(+1);
        return;
    }
    if (!queries_->walkingForward() || !cursorOnCurrent_)
        queries_->beginForward(key(*current_));
    if (std::optional<Record> record = queries_->stepForward()) {
        current_ = std::move(record);
        cursorOnCurrent_ = true;
        if (recNo_)
            ++*recNo_;
        eof_ = false;
    } else {
        cursorOnCurrent_ = false;
        eof_ = true;
    }
    changed();
}

void MailTable::prior()
{
    settle();
    invalidateCursor();
    const std::optional<long long> before = recNo_;
    if (current_)
        eof_ = false;  // the mirror of next(): a move back leaves the end
    if (current_ && keyless(*current_)) {
        stepByPlace(-1);
        return;
    }
    if (current_ && fetchOne(Query::Prior, std::string_view(key(*current_)))) {
        if (before)
            recNo_ = *before - 1;
        bof_ = false;
    } else if (current_ && recNo() > 0) {
        stepByPlace(-1);  // only records without a key stand before it
        return;
    } else {
        bof_ = true;
    }
    changed();
}

void MailTable::stepByPlace(int by)
{
    // Records whose key holds nothing all sort first, and no key comparison
    // finds them: among them the table moves by place.
    if (!goToPlace(recNo() + by)) {
        (by > 0 ? eof_ : bof_) = true;
        changed();
    }
}

bool MailTable::findKeyAt(std::string_view k, long long at)
{
    const bool found = findKey(k);
    if (found)
        recNo_ = at;
    return found;
}

bool MailTable::findKey(std::string_view k)
{
    settle();
    invalidateCursor();
    const bool found = fetchOne(Query::Find, k);
    if (found) {
        bof_ = eof_ = false;
        changed();
    }
    return found;
}

bool MailTable::goToPlace(long long place)
{
    settle();
    invalidateCursor();
    std::vector<Record> found = place >= 0 ? readRange(place, 1) : std::vector<Record>();
    if (found.empty())
        return false;
    setCurrent(std::move(found.front()));
    recNo_ = place;
    bof_ = eof_ = false;
    changed();
    return true;
}

void MailTable::seekAtOrAfter(std::string_view k, std::optional<long long> place)
{
    invalidateCursor();
    const std::string wanted(k);  // k may view the current record, which changes below
    if (fetchOne(Query::AtOrAfter, std::string_view(wanted))) {
        bof_ = eof_ = false;
        recNo_ = place;
    } else if (fetchOne(Query::Last, std::nullopt)) {
        bof_ = false;
        eof_ = true;
        // Every record is before k: the last one stands right before place.
        if (place && *place > 0)
            recNo_ = *place - 1;
    } else {
        setCurrent(std::nullopt);
        bof_ = eof_ = true;
    }
    changed();
}

long long MailTable::scanField(int field, const std::function<void(std::string_view)>& sink)
{
    invalidateCursor();
    std::string lastKey;
    const long long visited = queries_->scanField(field, [&](std::string_view value, std::string_view k) {
        sink(value);
        lastKey.assign(k);
    });
    if (visited == 0)
        return 0;
    // Where the last next() leaves the table: on the last record, at the end.
    fetchOne(Query::Find, std::string_view(lastKey));
    recNo_ = visited - 1;
    bof_ = false;
    eof_ = true;
    changed();
    return visited;
}

void MailTable::startCountAhead()
{
    if (countCache_ || countAhead_ || readOnly_ || !view_->holdsEveryRecord())
        return;
    Statement mode(*db_, "PRAGMA journal_mode");
    if (!mode.step() || !text::equalNoCase(mode.text(0), "wal", cp_))
        return;
    // The file's version is taken before the count's read begins: a commit
    // between the two shows as a change when the count is asked for.
    const long long fileVersion = db_->dataVersion();
    auto count =
        std::make_unique<CountAhead>(path_, CountAhead::KeySteps {queries_->firstKeySql(), queries_->keyStepSql()});
    PendingCount pending;
    pending.count = std::move(count);
    pending.tableVersion = dataVersion_;
    pending.fileVersion = fileVersion;
    countAhead_ = std::move(pending);
}

long long MailTable::recordCount()
{
    // A count holds until another connection commits; the table's own
    // changes keep it (dataChangedBy) or drop it.
    const long long fileVersion = db_->dataVersion();
    if (countCache_ && countFileVersion_ == fileVersion)
        return *countCache_;
    if (countAhead_ && !countAhead_->countTaken) {
        // The count made beside the table holds when nothing changed since
        // it began: not through this table, nor through another connection.
        // The keys found with it are taken later, as they are needed.
        PendingCount& ahead = *countAhead_;
        ahead.countTaken = true;
        if (ahead.tableVersion == dataVersion_ && view_->holdsEveryRecord() && ahead.fileVersion == fileVersion) {
            if (const std::optional<long long> n = ahead.count->result()) {
                countCache_ = *n;
                countFileVersion_ = fileVersion;
                return *n;
            }
        }
        countAhead_.reset();
    }
    const long long n = queries_->count();
    countCache_.reset();
    if (n >= 0) {
        countCache_ = n;
        countFileVersion_ = fileVersion;
    }
    return n;
}

long long MailTable::recNo()
{
    if (!current_)
        return -1;
    // A record without a key is reached by its place only (first, or a
    // move by place), which is kept; the first is at 0.
    if (!recNo_)
        recNo_ = keyless(*current_) ? 0 : placeOf(key(*current_));
    return *recNo_;
}

long long MailTable::placeOf(std::string_view k)
{
    // Counting the records before a key walks them all: near the end of a
    // large view (a record just added or deleted there, say) the few after
    // it are counted instead, when the view's count is known and current.
    constexpr long long kNearEnd = 4096;
    if (countIsCurrent()) {
        if (const long long after = queries_->countAtOrAfter(k, kNearEnd); after < kNearEnd)
            return *countCache_ - after;
    }
    if (const std::optional<long long> place = placeFromLadder(k))
        return *place;
    return countBefore(k);
}

std::optional<long long> MailTable::placeFromLadder(std::string_view k)
{
    // The ladder's keys are compared byte by byte, the view's order only
    // in a plain table.
    if (!plain_)
        return std::nullopt;
    currentLadder();
    // Climbing up to the key walks no more records than counting the
    // records before it would.
    while (ladder_.empty() || ladder_.top().key <= k) {
        if (!climbOnce())
            break;
    }
    const PlaceLadder::Rung* below = ladder_.atOrBeforeKey(k);
    if (!below)
        return std::nullopt;
    // Rungs stand about kStep records apart; wider where records went.
    constexpr long long kMost = 4 * PlaceLadder::kStep;
    const long long between = queries_->countFromTo(below->key, k, kMost);
    if (between >= kMost)
        return std::nullopt;
    return below->place + between;
}

long long MailTable::countBefore(std::string_view k)
{
    return queries_->countBefore(k);
}

std::vector<Record> MailTable::readRange(long long offset, long long limit)
{
    return queries_->readRows(Query::Range, std::nullopt, limit, offset, false);
}

std::vector<Record> MailTable::readRangeFromEnd(long long offsetFromEnd, long long limit)
{
    return queries_->readRows(Query::RangeFromEnd, std::nullopt, limit, offsetFromEnd, true);
}

std::optional<long long> MailTable::recordCountIfAtMost(long long bound)
{
    const long long fileVersion = db_->dataVersion();
    if (countCache_ && countFileVersion_ == fileVersion)
        return *countCache_;
    countCache_.reset();
    if (countAhead_ && (countAhead_->countTaken || countAhead_->count->counted()))
        return recordCount();
    // Counting no further than just past bound reads as many records, not
    // the whole view.
    const long long n = queries_->countUpTo(bound + 1);
    if (n < 0)
        return recordCount();
    if (n > bound) {
        // The rest is counted beside the table meanwhile, where it can be.
        startCountAhead();
        return std::nullopt;
    }
    countCache_ = n;
    countFileVersion_ = fileVersion;
    return n;
}

std::vector<Record> MailTable::readAt(long long offset, long long limit, long long viewCount)
{
    constexpr long long kStep = PlaceLadder::kStep;
    // Counted from the end, the records wanted are those before the view's
    // end: no more than there are.
    limit = std::min(limit, viewCount - offset);
    if (offset < 0 || limit <= 0)
        return {};
    const long long fromEnd = viewCount - (offset + limit);
    const long long direct = std::min(offset, fromEnd);
    if (direct >= kStep) {
        currentLadder();
        // The ladder is climbed only as far as the skip it saves: a read far
        // from every key known costs what counting from an end would.
        if (offset - std::max(0LL, ladder_.reach()) <= direct) {
            while (ladder_.reach() + kStep <= offset && climbOnce()) {}
        }
        if (const PlaceLadder::Rung* below = ladder_.atOrBefore(offset); below && offset - below->place < direct)
            return queries_->readRows(Query::RangeFromKey, std::string_view(below->key), limit, offset - below->place,
                                      false);
    }
    return offset <= fromEnd ? readRange(offset, limit) : readRangeFromEnd(fromEnd, limit);
}

void MailTable::currentLadder()
{
    const long long fileVersion = db_->dataVersion();
    ladder_.keepFor(dataVersion_, fileVersion);
    adoptKeysAhead(fileVersion);
}

void MailTable::adoptKeysAhead(long long fileVersion)
{
    if (!countAhead_ || !countAhead_->countTaken || !countAhead_->count->keysDone())
        return;
    const PendingCount ahead = std::move(*countAhead_);
    countAhead_.reset();
    if (ahead.tableVersion != dataVersion_ || ahead.fileVersion != fileVersion)
        return;
    PlaceLadder found;
    found.keepFor(dataVersion_, fileVersion);
    for (PlaceLadder::Rung& rung : ahead.count->takeKeys())
        found.add(rung.place, std::move(rung.key));
    for (const auto& [key, by] : ahead.changes)
        found.follow(key, by, dataVersion_);
    ladder_.keepFor(dataVersion_, fileVersion);
    if (found.reach() > ladder_.reach())
        ladder_ = std::move(found);
}

bool MailTable::climbOnce()
{
    const bool first = ladder_.empty();
    const std::vector<Record> found = first
        ? readRange(0, 1)
        : queries_->readRows(Query::RangeFromKey, std::string_view(ladder_.top().key), 1, PlaceLadder::kStep, false);
    // A record without a key (another program's) cannot be read from.
    if (found.empty() || !found.front()[static_cast<std::size_t>(keyField_)])
        return false;
    ladder_.add(first ? 0 : ladder_.reach() + PlaceLadder::kStep, key(found.front()));
    return true;
}

std::vector<Record> MailTable::readAfter(std::string_view k, long long limit)
{
    return queries_->readRows(Query::After, k, limit, std::nullopt, false);
}

std::vector<Record> MailTable::readBefore(std::string_view k, long long limit)
{
    return queries_->readRows(Query::Before, k, limit, std::nullopt, true);
}

void MailTable::refresh()
{
    settle();
    if (view_->suspiciousOnly())
        findSameMailboxes();
    dataChanged();
    if (current_)
        seekAtOrAfter(key(*current_));
    else
        first();
}

void MailTable::requireModifiable() const
{
    if (readOnly_)
        throw EDatabaseError("Cannot modify a read-only dataset");
}

void MailTable::insert()
{
    requireModifiable();
    settle();
    buffer_.assign(fields_.size(), std::nullopt);
    assigned_.assign(fields_.size(), false);
    state_ = DataSetState::Insert;
    modified_ = false;
    editKey_.reset();
    changed();
}

void MailTable::edit()
{
    requireModifiable();
    if (state_ != DataSetState::Browse)
        return;
    if (!current_) {
        insert();
        return;
    }
    if (keyless(*current_))
        throw EDatabaseError(kNoKey);
    buffer_ = *current_;
    editOriginal_ = *current_;
    editKey_ = key(*current_);
    state_ = DataSetState::Edit;
    modified_ = false;
    changed();
}

void MailTable::setField(int field, FieldValue v)
{
    if (field < 0 || static_cast<std::size_t>(field) >= fields_.size())
        throw EDatabaseError(std::string(kComponentName) + ": Field index out of range");
    if (state_ == DataSetState::Browse)
        throw EDatabaseError("Dataset not in edit or insert mode");
    buffer_[static_cast<std::size_t>(field)] = std::move(v);
    if (state_ == DataSetState::Insert)
        assigned_[static_cast<std::size_t>(field)] = true;
    modified_ = true;
}

bool MailTable::isKeyViolation(const EDBEngineError& error)
{
    // A conflict on the table's own key, whatever its fields; one on another
    // unique constraint, or in another table (a trigger's), is not. The
    // engine's code tells a uniqueness conflict; which one it was, only a
    // record that already holds the pending record's key tells (the failed
    // statement left nothing behind).
    const int code = error.errorCode();
    if (code != SQLITE_CONSTRAINT_PRIMARYKEY && code != SQLITE_CONSTRAINT_UNIQUE)
        return false;
    const bool inserting = state_ == DataSetState::Insert;
    bool keyMoved = inserting;
    std::vector<int> written;  // the key's fields the statement wrote; the others took their defaults
    for (int f : keyFields_) {
        const auto i = static_cast<std::size_t>(f);
        keyMoved = keyMoved || buffer_[i] != editOriginal_[i];
        if (!inserting || assigned_[i])
            written.push_back(f);
    }
    return keyMoved && !written.empty() && queries_->holdsKey(buffer_, written);
}

void MailTable::writePending()
{
    invalidateCursor();
    const bool inserting = state_ == DataSetState::Insert;
    // A changed key takes the record's history along, in the same
    // transaction.
    const FieldValue& newKey = buffer_[static_cast<std::size_t>(keyField_)];
    const bool keyMoves = !inserting && newKey && *newKey != *editKey_ && history_->present();
    std::optional<Transaction> together;
    if (keyMoves)
        together.emplace(*db_);
    bool written = false;
    try {
        written = inserting ? queries_->insert(buffer_, assigned_, false)
                            : queries_->update(buffer_, editOriginal_, *editKey_);
    } catch (const EDBEngineError& e) {
        if (isKeyViolation(e))
            throw EDBEngineError(kKeyViolation, "Key violation");
        throw;
    }
    if (!written && inserting)
        throw EDatabaseError(notKeptMessage(newKey.value_or(std::string())));
    if (!written) {
        // Another program changed or removed the record since it was read:
        // its change stands, and the record is shown as it is now.
        together.reset();
        showAsStoredNow(*editKey_);
        throw EDatabaseError(kRecordChanged);
    }
    if (keyMoves) {
        history_->keyChanged(*editKey_, *newKey);
        together->commit();
    }
    // A new record is in a view of every record; one written under the key
    // it had stays where it stood.
    if (inserting && view_->holdsEveryRecord())
        dataChangedBy(1, newKey);
    else if (!inserting && newKey && *newKey == *editKey_ && view_->holdsEveryRecord())
        dataChangedBy(0, newKey);
    else
        dataChanged();
}

void MailTable::showAsStoredNow(std::string key)
{
    state_ = DataSetState::Browse;
    modified_ = false;
    editKey_.reset();
    buffer_.clear();
    dataChanged();
    if (!fetchOne(Query::Find, std::string_view(key)))
        seekAtOrAfter(key);
    else
        bof_ = eof_ = false;
    changed();
}

bool MailTable::stores(std::string_view key)
{
    return queries_->stores(key);
}

bool MailTable::insertIfAbsent(const Record& values)
{
    requireModifiable();
    invalidateCursor();
    std::vector<bool> assigned(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        assigned[i] = values[i].has_value();
    if (!queries_->insert(values, assigned, true))
        return false;
    if (view_->holdsEveryRecord())
        dataChangedBy(1, values[static_cast<std::size_t>(keyField_)]);
    else
        dataChanged();
    return true;
}

void MailTable::afterRollback() noexcept
{
    history_->rolledBack();
    blockList_->rolledBack();
    try {
        invalidateCursor();
        dataChanged();
        if (current_) {
            const std::string k = key(*current_);
            if (!fetchOne(Query::Find, std::string_view(k)))
                seekAtOrAfter(k);
        }
    } catch (...) {
        // The table is read again by its next operation.
        setCurrent(std::nullopt);
    }
}

void MailTable::post()
{
    if (beforeSettle && state_ != DataSetState::Browse)
        beforeSettle();
    if (state_ == DataSetState::Browse)
        return;
    // An edit that keeps the record's key, in a view of every record, moves
    // no record and adds none: the count and the record's place stay, and a
    // list of millions is not counted again after each edit.
    const auto keyField = static_cast<std::size_t>(keyField_);
    const bool placesStay =
        state_ == DataSetState::Edit && view_->holdsEveryRecord() && buffer_[keyField] == editOriginal_[keyField];
    const std::optional<long long> count = countCache_, place = recNo_;
    // A new record's place is found from the record the table stands on,
    // when its key is near that one's (a person's insert: a pass moves
    // from record to record without places).
    std::optional<std::pair<std::string, long long>> stoodOn;
    if (state_ == DataSetState::Insert && batchDepth_ == 0 && plain_ && view_->holdsEveryRecord() && current_ && recNo_)
        stoodOn.emplace(key(*current_), *recNo_);
    for (;;) {
        try {
            writePending();
            break;
        } catch (const EDatabaseError& e) {
            PostErrorAction action = PostErrorAction::Fail;
            if (onPostError)
                onPostError(*this, e, action);
            if (action == PostErrorAction::Retry)
                continue;
            if (action == PostErrorAction::Abort)
                throw EAbort();
            throw;
        }
    }
    state_ = DataSetState::Browse;
    modified_ = false;
    editKey_.reset();
    setCurrent(std::move(buffer_));
    buffer_.clear();
    bof_ = eof_ = false;
    if (placesStay) {
        countCache_ = count;
        recNo_ = place;
    }
    // Asked after the write, when no read of the table is open: a read left
    // open would not see another program's commit.
    if (stoodOn && countIsCurrent())
        recNo_ = placeNear(key(*current_), stoodOn->first, stoodOn->second);
    changed();
}

bool MailTable::countIsCurrent()
{
    return countCache_ && countFileVersion_ == db_->dataVersion();
}

std::optional<long long> MailTable::placeNear(std::string_view k, std::string_view near, long long nearPlace)
{
    // The records from the lower of the two keys up to the higher one,
    // counted up to a bound; k is in the view, and near was at nearPlace
    // before k came.
    constexpr long long kNear = 4096;
    if (k > near) {
        if (const long long n = queries_->countFromTo(near, k, kNear); n < kNear)
            return nearPlace + n;
    } else if (k < near) {
        if (const long long n = queries_->countFromTo(k, near, kNear); n < kNear)
            return nearPlace + 1 - n;
    }
    return std::nullopt;
}

void MailTable::cancel()
{
    if (state_ == DataSetState::Browse)
        return;
    state_ = DataSetState::Browse;
    modified_ = false;
    editKey_.reset();
    buffer_.clear();
    changed();
}

void MailTable::settle()
{
    if (state_ == DataSetState::Browse)
        return;
    if (beforeSettle)
        beforeSettle();
    if (modified_)
        post();
    else
        cancel();
}

void MailTable::deleteRecord()
{
    requireModifiable();
    if (state_ == DataSetState::Insert) {
        cancel();
        return;
    }
    if (state_ == DataSetState::Edit)
        cancel();
    if (!current_)
        throw EDatabaseError("Cannot perform this operation on an empty dataset");
    if (keyless(*current_))
        throw EDatabaseError(kNoKey);
    const std::string k = key(*current_);
    invalidateCursor();
    // The record after it takes its place (known while no other program
    // has written since the table counted; asked once no read is open).
    const std::optional<long long> place = countIsCurrent() ? recNo_ : std::nullopt;
    {
        // The record and its history go together. A record another program
        // changed since it was read stays as that program left it.
        Transaction together(*db_);
        if (!queries_->remove(*current_, k)) {
            together.commit();
            showAsStoredNow(k);
            throw EDatabaseError(kRecordChanged);
        }
        history_->forget(k);
        together.commit();
    }
    dataChangedBy(-1, FieldValue(k));  // the record was the view's current one
    seekAtOrAfter(k, place);
}

void MailTable::setFilter(const std::string& text)
{
    settle();
    if (view_->setFilter(text))
        viewChanged();
    if (view_->filtered())
        first();
}

void MailTable::setFiltered(bool on)
{
    settle();
    if (view_->setFiltered(on))
        viewChanged();
    first();
}

StoredColumns MailTable::storedColumns() const
{
    const auto name = [this](std::string_view n) {
        return quoteIdentifier(fields_.at(static_cast<std::size_t>(fieldIndex(n))).name);
    };
    return {name(field::kAddress), name(field::kOther), name(field::kPostOffice), name(field::kEnabled),
            name(field::kDatetime)};
}

void MailTable::changeApart(const std::function<void(MailListQueries&)>& change)
{
    settle();
    requireModifiable();
    invalidateCursor();
    {
        // All of it or nothing.
        Transaction together(*db_);
        try {
            change(*queries_);
            together.commit();
        } catch (...) {
            together.rollback();
            afterRollback();
            throw;
        }
    }
    dataChanged();
    if (current_)
        seekAtOrAfter(key(*current_));
    else
        first();
    changed();
}

void MailTable::findSameMailboxes()
{
    view_->findSameMailboxes(everyKey());
    view_->setDomainVerdicts(DomainVerdicts(*db_).validAt(std::chrono::system_clock::now()));
}

MailListView::EveryKey MailTable::everyKey()
{
    return [this](const SuspicionRules::KeyVisit& visit) { queries_->scanAllKeys(visit); };
}

void MailTable::setSuspiciousOnly(bool on)
{
    settle();
    if (view_->setSuspiciousOnly(on, everyKey()))
        viewChanged();
    first();
}

void MailTable::scanRecords(const std::function<void(const Record&)>& sink)
{
    invalidateCursor();
    queries_->scan(sink);
}

}  // namespace verdalix::store
