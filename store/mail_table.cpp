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

namespace {

// The table's records by address through its statements.
class RecordsByAddress : public StoredRecords {
public:
    RecordsByAddress(MailListQueries& queries, const RecordFields& fields) : queries_(queries), fields_(fields) {}
    std::optional<StoredFields> read(std::string_view address) override
    {
        std::optional<Record> r = queries_.stored(address);
        if (!r)
            return std::nullopt;
        const auto take = [&](int field) { return std::move((*r)[static_cast<std::size_t>(field)]); };
        return StoredFields {take(fields_.other), take(fields_.postOffice), take(fields_.enabled),
                             take(fields_.datetime)};
    }
    void remove(std::string_view address) override { queries_.removeByKey(address); }

private:
    MailListQueries& queries_;
    const RecordFields& fields_;
};

}  // namespace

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
    recordFields_ = {fieldIndex(field::kAddress), fieldIndex(field::kPostOffice), fieldIndex(field::kEnabled),
                     fieldIndex(field::kOther), fieldIndex(field::kDatetime)};

    queries_ = std::make_unique<MailListQueries>(*db_, fields_, keyField_, *view_);

    storedRecords_ = std::make_unique<RecordsByAddress>(*queries_, recordFields_);
    readOnly_ = db_->isReadOnly();
    places_ = std::make_unique<ViewPlaces>(
        ViewPlaces::Table {*db_, *queries_, *view_, path_, plain_, !readOnly_, keyField_, cp_});
    if (fetchOne(Query::First, std::nullopt))
        recNo_ = 0;
    eof_ = !current_;
    for (const std::string& file : mailListCompanions(path_))
        text::guardFile(file);
}

MailTable::~MailTable()
{
    places_.reset();
    storedRecords_.reset();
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
    places_->changedBy(viewRecords, changedKey, batchDepth_ > 0);
    recNo_.reset();
}

void MailTable::dataChanged()
{
    places_->changed();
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
    std::vector<Record> found = place >= 0 ? places_->readRange(place, 1) : std::vector<Record>();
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

long long MailTable::recordCount()
{
    return places_->count();
}

long long MailTable::recNo()
{
    if (!current_)
        return -1;
    // A record without a key is reached by its place only (first, or a
    // move by place), which is kept; the first is at 0.
    if (!recNo_)
        recNo_ = keyless(*current_) ? 0 : places_->placeOf(key(*current_));
    return *recNo_;
}

std::optional<long long> MailTable::recordCountIfAtMost(long long bound)
{
    return places_->countIfAtMost(bound);
}

void MailTable::startCountAhead()
{
    places_->startCountAhead();
}

std::vector<Record> MailTable::readAt(long long offset, long long limit, long long viewCount)
{
    return places_->readAt(offset, limit, viewCount);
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
    const std::optional<long long> count = places_->knownCount(), place = recNo_;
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
        places_->keepCount(count);
        recNo_ = place;
    }
    // Asked after the write, when no read of the table is open: a read left
    // open would not see another program's commit.
    if (stoodOn && places_->countIsCurrent())
        recNo_ = places_->placeNear(key(*current_), stoodOn->first, stoodOn->second);
    changed();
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
    const std::optional<long long> place = places_->countIsCurrent() ? recNo_ : std::nullopt;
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

StoredRecords& MailTable::storedRecords()
{
    return *storedRecords_;
}

void MailTable::changeApart(const std::function<void()>& change)
{
    settle();
    requireModifiable();
    invalidateCursor();
    {
        // All of it or nothing.
        Transaction together(*db_);
        try {
            change();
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

void MailTable::removeRecordsWhereKey(const std::function<bool(std::string_view key)>& matches)
{
    if (!db_->inTransaction())
        throw EDatabaseError("Records are removed by key only inside a change of their own");
    std::vector<std::string> keys;
    queries_->scanAllKeys([&](std::string_view k) {
        if (matches(k))
            keys.emplace_back(k);
    });
    for (const std::string& k : keys)
        if (queries_->removeByKey(k))
            history_->forget(k);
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
