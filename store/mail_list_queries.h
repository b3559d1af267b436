// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The SQL of the mail list table: one prepared statement per purpose over
// the open file, each limited to the records of the view (the filter in
// force, and the suspicious records only when that is asked), in key order.
// The table's cursor and edit state (MailTable) are built on these.
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "field_def.h"
#include "filter_expression.h"
#include "mail_list_view.h"
#include "mail_record.h"
#include "sqlite_db.h"

namespace verdalix::store {

class MailListQueries {
public:
    enum class Query {
        Find,
        First,
        Last,
        Prior,
        AtOrAfter,
        Forward,
        Count,
        CountUpTo,
        CountBefore,
        CountAtOrAfter,
        CountFromTo,
        Range,
        RangeFromEnd,
        RangeFromKey,
        After,
        Before,
        Update,
        Delete,
        DeleteByKey,
        QueryCount
    };

    // Every statement holds the view's records as `view` says when the
    // statement is made: after the view changes, dropQueries().
    MailListQueries(Database& db, const std::vector<FieldDef>& fields, int keyField, const MailListView& view);
    ~MailListQueries();
    MailListQueries(const MailListQueries&) = delete;
    MailListQueries& operator=(const MailListQueries&) = delete;

    // Throws what the engine says of a condition on the list's records
    // that it will not run (its expression too deep, say).
    static void checkCondition(Database& db, const std::string& condition);

    void dropQueries();

    // Writes a new record: only the fields `assigned` names are written,
    // every other column takes its own default. With ifAbsent a record
    // whose key is stored already is left alone (no error). True when a
    // record was written.
    bool insert(const Record& values, const std::vector<bool>& assigned, bool ifAbsent);
    // Writes the record whose key was originalKey, but only while every
    // field of it still reads as `original`: false when another program
    // changed or removed it meanwhile.
    bool update(const Record& values, const Record& original, std::string_view originalKey);
    // Removes the record as `original` shows it, only while it is still so.
    bool remove(const Record& original, std::string_view key);
    // Removes the record with the key, whatever it holds.
    bool removeByKey(std::string_view key);
    // Whether a record with the key is stored, whatever the view.
    bool stores(std::string_view key);
    // The record with the key, whatever the view; none when none is stored.
    std::optional<Record> stored(std::string_view key);
    // Whether a record holds the values of `record` in every field of
    // `keyFields`, whatever the view.
    bool holdsKey(const Record& record, const std::vector<int>& keyFields);

    // A walk forward through the view, one statement step per record, so
    // a walk through the whole table is not one search per record: begins
    // just after the key; nothing once the view ends (the walk then ends).
    void beginForward(std::string_view afterKey);
    std::optional<Record> stepForward();
    // Ends the walk: its statement lets go of what it read.
    void endForward();
    bool walkingForward() const { return forward_ != nullptr; }

    // The first record a query yields.
    std::optional<Record> fetchOne(Query q, const std::optional<std::string_view>& key);
    std::vector<Record> readRows(Query q, const std::optional<std::string_view>& key, long long limit,
                                 std::optional<long long> offset, bool reversed);
    // The number of records of the view; -1 when the engine cannot tell.
    long long count();
    // The view's records, counted no further than limit.
    long long countUpTo(long long limit);
    long long countBefore(std::string_view key);
    // The number of records of the view whose keys are at or after key,
    // counted up to limit at most.
    long long countAtOrAfter(std::string_view key, long long limit);
    // The same for the keys at or after from and before to.
    long long countFromTo(std::string_view from, std::string_view to, long long limit);
    // Every record of the view in key order.
    void scan(const std::function<void(const Record&)>& sink);
    // One field of every record of the view in key order, with the record's
    // key; returns the number of records.
    long long scanField(int field, const std::function<void(std::string_view value, std::string_view key)>& sink);

    // The key of every record of the table, whatever the view.
    void scanAllKeys(const std::function<void(std::string_view key)>& sink);

    const std::string& keyColumn() const { return keyColumn_; }
    const std::string& keyName() const { return fields_[static_cast<std::size_t>(keyField_)].name; }

    // For a reader of the file on a connection of its own: the number of
    // records of the whole table, and its keys in the view's order: the
    // first key, and the key as many places after the one bound (?1) as ?2
    // says.
    static std::string countAllSql();
    std::string firstKeySql() const;
    std::string keyStepSql() const;

private:
    // The statement for q, prepared on first use; its parameters are the
    // key (where q has one), then the view's, then limit and offset.
    Statement& query(Query q);
    // Binds the view's parameters from firstIndex on; returns the next index.
    int bindView(Statement& st, int firstIndex) const;
    Record readRow(const Statement& st) const;
    std::string sqlFor(Query q) const;
    std::string viewCondition() const;
    // "AND" conditions that every field still reads as the parameters from
    // firstParameter on, in field order.
    std::string unchangedCondition(int firstParameter) const;

    Database& db_;
    const std::vector<FieldDef>& fields_;
    int keyField_;
    std::string selectList_;  // every field, quoted, in table order
    std::string keyColumn_;  // the key field, quoted
    const MailListView& view_;
    std::array<std::unique_ptr<Statement>, static_cast<std::size_t>(Query::QueryCount)> statements_;
    // Insert statements by the fields they write (and ON CONFLICT or not).
    std::map<std::vector<bool>, std::unique_ptr<Statement>> inserts_;
    std::unique_ptr<Statement> storesKey_;
    std::unique_ptr<Statement> storedRecord_;
    std::unique_ptr<Statement>* lastInsert_ = nullptr;  // in inserts_
    std::vector<bool> lastInsertAssigned_;
    bool lastInsertIfAbsent_ = false;
    Statement* forward_ = nullptr;  // the walk forward, while one goes on
};

}  // namespace verdalix::store
