// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The mail list table: the keyed table `maillist` in an SQLite file, seen
// the way the windows use it. It keeps one current record, a state (browse,
// edit, insert), the pending record of an edit or insert, and a filter.
// Every operation that moves, searches, inserts or changes the filter first
// settles the pending record: posted when a field of it was set, else
// dropped. Every post that fails goes through onPostError first.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "block_list.h"
#include "db_errors.h"
#include "field_def.h"
#include "filter_expression.h"
#include "mail_list_file.h"
#include "mail_list_queries.h"
#include "mail_list_view.h"
#include "mail_record.h"
#include "sqlite_db.h"
#include "store_history.h"
#include "text/code_page.h"
#include "view_places.h"
#include "write_batch.h"

namespace verdalix::store {

class RunningPasses;

enum class DataSetState { Browse, Edit, Insert };

class MailTable : public BatchedTable {
public:
    static constexpr const char* kComponentName = "Table1";
    static constexpr const char* kFileName = "maillist.db";
    // A post or delete of a record that another program changed or removed
    // since the table read it.
    static constexpr const char* kRecordChanged = "Record not found or changed by another user";
    // An edit or delete of a record whose key holds nothing (NULL, written
    // by another program into a table that allows it): there may be more
    // than one such record, and nothing tells them apart.
    static constexpr const char* kNoKey =
        "Record without an address (its key holds nothing) cannot be told from others: it is left as it is";
    // An insert the table did not keep as written: something of its own (a
    // trigger of another program's) refused, removed or changed it.
    static std::string notKeptMessage(const std::string& address)
    {
        return "The table did not keep the record of '" + address +
            "': something of its own (a trigger) refused, removed or changed it";
    }
    // Whether the record's key holds nothing.
    bool keyless(const Record& r) const { return !r[static_cast<std::size_t>(keyField_)].has_value(); }

    using PostErrorHandler = store::PostErrorHandler;

    // Opens an existing mail list file; never creates anything. Opens
    // read-only when the file may not be written or when readOnly is set.
    explicit MailTable(const std::string& path, bool readOnly = false);
    ~MailTable();
    MailTable(const MailTable&) = delete;
    MailTable& operator=(const MailTable&) = delete;

    bool canModify() const override { return !readOnly_; }
    // Whether a pass may write its new records in key order and get the
    // outcome of writing them line by line: a plain table (see
    // MailListSchema) that is writable and unfiltered, so every lookup sees
    // every record.
    bool canStoreInKeyOrder() const { return plain_ && !readOnly_ && view_->holdsEveryRecord(); }
    const std::vector<FieldDef>& fields() const { return fields_; }
    // The field's index, its name matched without regard to case; throws
    // "Table1: Field '<name>' not found".
    int fieldIndex(std::string_view name) const;
    int keyField() const { return keyField_; }
    const RecordFields& recordFields() const { return recordFields_; }

    DataSetState state() const { return state_; }
    bool isEditing() const { return state_ != DataSetState::Browse; }
    bool modified() const { return modified_; }
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }
    bool hasCurrent() const { return current_.has_value(); }

    // The value of a field of the current record; of the pending record
    // while editing or inserting.
    const FieldValue& value(int field) const;
    std::string fieldText(int field) const;
    std::string fieldText(std::string_view name) const { return fieldText(fieldIndex(name)); }

    void first();
    void next();
    void prior();
    void last();
    // Makes the record whose key equals key current; true when there is one.
    // A record the filter hides is not found.
    bool findKey(std::string_view key);
    // findKey for a viewer that knows where the record stands in the view.
    bool findKeyAt(std::string_view key, long long recNo);
    // Makes the record at the view's 0-based place current, after settling;
    // false (the table where it was) when the view has no record there.
    bool goToPlace(long long place);
    long long recordCount();
    // recordCount() when it is at hand without waiting for the count made
    // ahead, or when the view holds at most bound records; none otherwise:
    // the view holds more, and a viewer that shows no more than bound at
    // once can wait for the rest of the count, which is then begun ahead
    // where it can be (startCountAhead).
    std::optional<long long> recordCountIfAtMost(long long bound);
    // Begins counting the view on a thread of its own, for a recordCount()
    // asked later: done only while the view holds every record of a file
    // this process writes in WAL mode, where the count reads beside the
    // table without holding up its writes. Any change the table sees before
    // the count is asked for drops it.
    void startCountAhead();
    // The 0-based place of the current record in the view, -1 without one.
    long long recNo();
    // Grows each time the records of the view may have changed: a post, a
    // delete, a new filter, a refresh. Position changes leave it alone.
    unsigned long long dataVersion() const { return places_->version(); }
    // readRange by the shortest way to the offset-th record of a view of
    // viewCount records: from the start, from the end, or from a key at a
    // place near it found before (PlaceLadder).
    std::vector<Record> readAt(long long offset, long long limit, long long viewCount);
    // Up to limit records of the view right after, or right before, key,
    // in key order.
    std::vector<Record> readAfter(std::string_view key, long long limit);
    std::vector<Record> readBefore(std::string_view key, long long limit);
    void refresh();

    void insert();
    void edit();
    void setField(int field, FieldValue value);
    void setField(std::string_view name, FieldValue value) { setField(fieldIndex(name), std::move(value)); }
    void post();
    void cancel();
    void deleteRecord();
    void settle();
    // Writes a whole record at once, outside the edit states, unless a
    // record with its key is stored already: true when it was written. A
    // key already stored is no error here; every other failure is.
    bool insertIfAbsent(const Record& values);
    // Whether a record with the key is stored, whatever the view shows.
    bool stores(std::string_view key);

    const std::string& filter() const { return view_->filter(); }
    bool filtered() const { return view_->filtered(); }
    void setFilter(const std::string& text);
    void setFiltered(bool on);

    PostErrorHandler onPostError;
    // Called before a pending record is settled or posted, so that a viewer
    // writes what is still being typed into its fields first.
    std::function<void()> beforeSettle;

    // Called after anything a viewer shows may have changed: data, current
    // record, state or filter.
    using Listener = std::function<void()>;
    int addListener(Listener listener);
    void removeListener(int id);

    Database& database() override { return *db_; }
    // Where each stored record came from, and the undo of the last pass.
    StoreHistory& history() { return *history_; }
    BlockList& blockList() { return *blockList_; }

    // Whether the view holds only the records that look undeliverable
    // (SuspicionRules: an address's own reason, or another record of the
    // same mailbox), on top of the filter. Settles first and goes to the
    // first record, as switching the filter does. Turning it on, and each
    // refresh while it is on, finds the records of one mailbox anew.
    void setSuspiciousOnly(bool on);
    bool suspiciousOnly() const { return view_->suspiciousOnly(); }
    // Why the address looks undeliverable, by the view's rules.
    std::optional<std::string> suspicionOf(std::string_view address) const { return view_->suspicionOf(address); }
    // Finds the records that are one mailbox under two spellings, among
    // all the table's records, and reads the verdicts DNS gave of domains
    // that were kept, for suspicionOf and the view.
    void findSameMailboxes();
    // Visits every record of the view in key order; no move of the table.
    void scanRecords(const std::function<void(const Record&)>& sink);
    // The table's records by address, whatever the view, for the history.
    StoredRecords& storedRecords();
    // A change of many rows outside any pass (an undo, a block: see
    // list_maintenance.h), after settling: in one transaction of its own,
    // all of it or nothing; then the table stands where it stood, or on the
    // nearest record after it.
    void changeApart(const std::function<void()>& change);
    // Inside changeApart's change only: removes every record of the table,
    // whatever the view, whose key matches, and its history.
    void removeRecordsWhereKey(const std::function<bool(std::string_view key)>& matches);
    // Tells the listeners now, inside a pass: its error is about to be
    // reported, and the views show what it has stored meanwhile.
    void showStoredSoFar() { tellListeners(); }
    // Throws "Cannot modify a read-only dataset" on a table opened so.
    void requireModifiable() const;
    text::CodePage codePage() const { return cp_; }
    // How often a long pass commits what it wrote (WriteBatch).
    std::chrono::milliseconds commitInterval() const override { return commitInterval_; }
    void setCommitInterval(std::chrono::milliseconds interval) { commitInterval_ = interval; }

    // Visits `field` of every record of the view in key order, as reading
    // it and calling next() once per record of recordCount() would, and
    // leaves the table where those calls leave it. Call it right after
    // first(). Returns the number of records visited.
    long long scanField(int field, const std::function<void(std::string_view)>& sink);

private:
    // Makes the first record of the view whose key is at or after key
    // current (the last one when there is none); no settle. A caller that
    // knows how many records of the view stand before key gives it as place.
    void seekAtOrAfter(std::string_view key, std::optional<long long> place = std::nullopt);
    // For the batches that write to the table.
    void batchOpened() override { ++batchDepth_; }
    void batchClosed() override;
    void transactionBoundary() override;
    void afterRollback() noexcept override;
    using Query = MailListQueries::Query;
    // The view changed (filter, suspicious-only): the statements are made anew.
    void viewChanged();
    void dropQueries();
    bool fetchOne(Query q, const std::optional<std::string_view>& key);
    void writePending();
    // Drops the edit and makes the record with the key current as the file
    // holds it now (or the one after it when it is gone).
    void showAsStoredNow(std::string key);
    // A constraint error is a key violation only when it is the address
    // key's own.
    bool isKeyViolation(const EDBEngineError& error);
    MailListView::EveryKey everyKey();
    void invalidateCursor();
    // Tells the listeners, once no batch is running.
    void changed();
    void tellListeners();
    void dataChanged();
    // dataChanged for a change that added viewRecords records to the view
    // (removed, when negative): a count known before it stays known.
    // changedKey: the key of the one record added or removed, when known.
    void dataChangedBy(long long viewRecords, const FieldValue& changedKey);
    void setCurrent(std::optional<Record> record);
    // Makes the record by places after (or before) the current one current,
    // in a view whose first records hold no key.
    void stepByPlace(int by);
    // A record's key; a NULL key (written by another program) reads as the
    // empty text.
    const std::string& key(const Record& r) const
    {
        static const std::string none;
        const FieldValue& k = r[static_cast<std::size_t>(keyField_)];
        return k ? *k : none;
    }

    std::unique_ptr<Database> db_;
    std::unique_ptr<RunningPasses> running_;
    std::unique_ptr<StoreHistory> history_;
    std::unique_ptr<BlockList> blockList_;
    std::string path_;
    bool readOnly_ = false;
    bool plain_ = false;
    std::chrono::milliseconds commitInterval_ = WriteBatch::kDefaultInterval;
    std::vector<FieldDef> fields_;
    int keyField_ = 0;
    RecordFields recordFields_ {};
    std::vector<int> keyFields_;  // every field of the key, in the key's order
    text::CodePage cp_;

    std::optional<Record> current_;
    bool bof_ = true;
    bool eof_ = true;
    DataSetState state_ = DataSetState::Browse;
    Record buffer_;
    std::vector<bool> assigned_;  // the fields set since insert()
    Record editOriginal_;  // the record as read when its edit began
    bool modified_ = false;
    std::optional<std::string> editKey_;  // the key of the record being edited

    std::unique_ptr<MailListView> view_;  // over fields_

    std::unique_ptr<MailListQueries> queries_;
    std::unique_ptr<StoredRecords> storedRecords_;  // over queries_
    bool cursorOnCurrent_ = false;

    std::optional<long long> recNo_;
    std::unique_ptr<ViewPlaces> places_;  // over view_ and queries_
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListenerId_ = 1;
    int batchDepth_ = 0;
};

}  // namespace verdalix::store
