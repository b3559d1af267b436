// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail_list_queries.h"

#include <algorithm>
#include <sqlite3.h>

#include "db_errors.h"

namespace verdalix::store {

namespace {

// Writes a record, saying in words which field refused a value of another
// type: only a key that is the table's row number (INTEGER PRIMARY KEY)
// refuses one, and the engine's own words name neither.
template <class Write> void writeSayingWhatMismatched(const std::string& keyName, const FieldValue& key, Write&& write)
{
    try {
        write();
    } catch (const EDBEngineError& e) {
        // The low byte of an extended result code is its primary code: 1555 (a primary key
        // conflict) gives 19, not a mismatch, and goes on unchanged, so MailTable::isKeyViolation
        // can still test the full code.
        if ((e.errorCode() & 0xff) != SQLITE_MISMATCH)
            throw;
        throw EDBEngineError(e.errorCode(),
                             "Type mismatch for field '" + keyName +
                                 "': the table's key holds whole numbers only (INTEGER PRIMARY KEY), and '" +
                                 key.value_or(std::string()) + "' is none");
    }
}

}  // namespace

// The database, the field list and the view are held by reference and must outlive this object.
// keyField must be a valid index into fields, as nothing checks it here.
MailListQueries::MailListQueries(Database& db, const std::vector<FieldDef>& fields, int keyField,
                                 const MailListView& view)
    : db_(db), fields_(fields), keyField_(keyField), view_(view)
{
    for (const FieldDef& f : fields_)
        selectList_.append(selectList_.empty() ? "" : ",").append(quoteIdentifier(f.name));
    keyColumn_ = quoteIdentifier(fields_[static_cast<std::size_t>(keyField_)].name);
}

MailListQueries::~MailListQueries() = default;

void MailListQueries::checkCondition(Database& db, const std::string& condition)
{
    // Making the statement is the whole test: it is never stepped, so no record is read and the
    // condition's parameters need no values.
    const Statement probe(db, std::string("SELECT 1 FROM ") + kMailListTable + " WHERE " + condition);
}

std::string MailListQueries::countAllSql()
{
    return std::string("SELECT count(*) FROM ") + kMailListTable;
}

std::string MailListQueries::viewCondition() const
{
    const CompiledFilter* filter = view_.filterInForce();
    // The condition 1 is true of every record, so callers can put this text after WHERE or AND
    // without asking whether there is a filter.
    std::string condition = filter ? filter->sql : std::string("1");
    // AND binds tighter than OR: without the parentheses a filter "a OR b" would let every record
    // matching a through, suspicious or not.
    if (view_.suspiciousOnly())
        condition = "(" + condition + ") AND verdalix_suspicion(" + keyColumn_ + ") IS NOT NULL";
    return condition;
}

std::string MailListQueries::firstKeySql() const
{
    // Keys that are NULL sort first, so the result may be a row whose key is NULL.
    return "SELECT " + keyColumn_ + " FROM " + kMailListTable + " ORDER BY " + keyColumn_ + " LIMIT 1";
}

std::string MailListQueries::keyStepSql() const
{
    // With keys a, b, c, d, binding b and 2 gives d, and an offset of 0 gives b itself. The view's
    // condition is left out, so the places are those of the whole table.
    return "SELECT " + keyColumn_ + " FROM " + kMailListTable + " WHERE " + keyColumn_ + " >= ?1 ORDER BY " +
        keyColumn_ + " LIMIT 1 OFFSET ?2";
}

// Plain question marks are numbered as they appear, so the order of the clauses fixes the order of
// binding: key, view, limit, offset. Moving a clause here means changing the methods that bind it.
std::string MailListQueries::sqlFor(Query q) const
{
    const std::string from = std::string(" FROM ") + kMailListTable + " WHERE ";
    const std::string select = "SELECT " + selectList_ + from;
    const std::string view = viewCondition();
    const std::string byKey = " ORDER BY " + keyColumn_;
    switch (q) {
    case Query::Find:
        // A stored record outside the view is not found here; stores() and stored() look past the
        // view.
        return select + keyColumn_ + " = ? AND " + view;
    case Query::First:
        return select + view + byKey + " LIMIT 1";
    case Query::Last:
        return select + view + byKey + " DESC LIMIT 1";
    case Query::Prior:
        // Descending order makes the nearest smaller key the first row: with keys a, c, e and d
        // bound, it yields c. A NULL key never passes the comparison, which is why
        // MailTable::prior() goes on by place.
        return select + keyColumn_ + " < ? AND " + view + byKey + " DESC LIMIT 1";
    case Query::AtOrAfter:
        return select + keyColumn_ + " >= ? AND " + view + byKey + " LIMIT 1";
    case Query::Forward:
        // There is no LIMIT because stepForward() takes the rows one at a time from the same
        // running statement.
        return select + keyColumn_ + " > ? AND " + view + byKey;
    case Query::Count:
        // Without a condition the engine counts the table's pages instead of
        // visiting each record: a third faster on a large list.
        if (view_.holdsEveryRecord())
            return countAllSql();
        return "SELECT count(*)" + from + view;
    case Query::CountUpTo:
        // The limit has to sit in the inner query, where it stops the reading early; outside it
        // would only limit the single row that holds the count.
        return "SELECT count(*) FROM (SELECT 1" + from + view + " LIMIT ?)";
    // The view's condition stands in both halves, so its parameters must be bound twice, as
    // countBefore() does.
    case Query::CountBefore:
        // Records whose key holds nothing (another program's) come first
        // in key order, and no comparison counts them.
        return "SELECT (SELECT count(*)" + from + keyColumn_ + " < ? AND " + view + ") + (SELECT count(*)" + from +
            keyColumn_ + " IS NULL AND " + view + ")";
    case Query::CountAtOrAfter:
        return "SELECT count(*) FROM (SELECT 1" + from + keyColumn_ + " >= ? AND " + view + " LIMIT ?)";
    case Query::CountFromTo:
        // The start is included and the end is not, so ranges that meet at a key do not count its
        // record twice.
        return "SELECT count(*) FROM (SELECT 1" + from + keyColumn_ + " >= ? AND " + keyColumn_ + " < ? AND " + view +
            " LIMIT ?)";
    case Query::Range:
        return select + view + byKey + " LIMIT ? OFFSET ?";
    case Query::RangeFromEnd:
        // The offset counts from the last record: of ten records, limit 3 and offset 0 yield
        // places 9, 8, 7, which readRows() turns round when asked for reversed rows.
        return select + view + byKey + " DESC LIMIT ? OFFSET ?";
    case Query::RangeFromKey:
        // The bound key's own record, if the view holds it, is at offset 0.
        return select + keyColumn_ + " >= ? AND " + view + byKey + " LIMIT ? OFFSET ?";
    case Query::After:
        return select + keyColumn_ + " > ? AND " + view + byKey + " LIMIT ?";
    case Query::Before:
        return select + keyColumn_ + " < ? AND " + view + byKey + " DESC LIMIT ?";
    // The key column is among those set, so the WHERE clause needs the old key as a parameter of
    // its own, after the new values and before the original ones.
    case Query::Update: {
        std::string sets;
        for (std::size_t i = 0; i < fields_.size(); ++i)
            sets.append(sets.empty() ? "" : ",")
                .append(quoteIdentifier(fields_[i].name))
                .append("=?" + std::to_string(i + 1));
        const int keyParameter = static_cast<int>(fields_.size()) + 1;
        return std::string("UPDATE ") + kMailListTable + " SET " + sets + " WHERE " + keyColumn_ + " = ?" +
            std::to_string(keyParameter) + unchangedCondition(keyParameter + 1);
    }
    case Query::Delete:
        return std::string("DELETE FROM ") + kMailListTable + " WHERE " + keyColumn_ + " = ?1" + unchangedCondition(2);
    case Query::DeleteByKey:
        return std::string("DELETE FROM ") + kMailListTable + " WHERE " + keyColumn_ + " = ?1";
    // This value only gives the size of the statement array and has no SQL.
    case Query::QueryCount:
        break;
    }
    return {};
}

std::string MailListQueries::unchangedCondition(int firstParameter) const
{
    // Compared as the fields are read (as text), byte for byte whatever a
    // column's own collation says.
    std::string condition;
    // IS is used because "=" between two NULLs is not true, and a record with an empty field would
    // then never match its own original. Each piece starts with AND, so the text must follow
    // another condition.
    for (std::size_t i = 0; i < fields_.size(); ++i)
        condition.append(" AND CAST(")
            .append(quoteIdentifier(fields_[i].name))
            .append(" AS TEXT) IS ?")
            .append(std::to_string(firstParameter + static_cast<int>(i)))
            .append(" COLLATE BINARY");
    return condition;
}

bool MailListQueries::insert(const Record& values, const std::vector<bool>& assigned, bool ifAbsent)
{
    // A pass inserts records of one shape after the other: the last
    // statement is found without a look-up.
    if (!lastInsert_ || lastInsertIfAbsent_ != ifAbsent || lastInsertAssigned_ != assigned) {
        std::vector<bool> shape = assigned;
        // The flag for ifAbsent goes last in the map's key, so the two kinds of insert for the
        // same fields get separate statements.
        shape.push_back(ifAbsent);
        // A std::map keeps its elements in place when others are added, so this pointer stays good
        // until dropQueries() clears the map.
        lastInsert_ = &inserts_[shape];
        lastInsertAssigned_ = assigned;
        lastInsertIfAbsent_ = ifAbsent;
    }
    auto& slot = *lastInsert_;
    if (!slot) {
        std::string columns, marks;
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            // A field left out takes the column's default; binding nothing to it would store NULL
            // instead.
            if (!assigned[i])
                continue;
            columns.append(columns.empty() ? "" : ",").append(quoteIdentifier(fields_[i].name));
            marks.append(marks.empty() ? "?" : ",?");
        }
        // An empty column list is not valid SQL, so a record with no assigned field needs the
        // DEFAULT VALUES form.
        std::string sql = std::string("INSERT INTO ") + kMailListTable +
            (columns.empty() ? " DEFAULT VALUES" : "(" + columns + ") VALUES(" + marks + ")");
        // Only a conflict on the key column is passed over; one on another unique constraint still
        // throws.
        if (ifAbsent)
            sql += " ON CONFLICT(" + keyColumn_ + ") DO NOTHING";
        slot = std::make_unique<Statement>(db_, sql);
    }
    // The index moves on for assigned fields only: with the first and third assigned, their values
    // go to parameters 1 and 2.
    int index = 1;
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (assigned[i])
            slot->bindUncopied(index++, values[i]);  // values stay until the run's reset
    writeSayingWhatMismatched(keyName(), values[static_cast<std::size_t>(keyField_)], [&] { slot->run(); });
    // A key conflict passed over by DO NOTHING changes no row, and so gives false.
    return db_.changes() > 0;
}

bool MailListQueries::update(const Record& values, const Record& original, std::string_view originalKey)
{
    Statement& st = query(Query::Update);
    const int n = static_cast<int>(fields_.size());
    // With five fields the new values take parameters 1 to 5, the old key 6 and the original
    // values 7 to 11, matching the numbers written in sqlFor(). Both records must hold a value for
    // every field.
    for (int i = 0; i < n; ++i) {
        st.bind(i + 1, values[static_cast<std::size_t>(i)]);
        st.bind(n + 2 + i, original[static_cast<std::size_t>(i)]);
    }
    st.bind(n + 1, originalKey);
    writeSayingWhatMismatched(keyName(), values[static_cast<std::size_t>(keyField_)], [&] { st.run(); });
    // No row matches once the record was changed or removed elsewhere; that is no engine error, so
    // the caller must look at the result.
    return db_.changes() > 0;
}

bool MailListQueries::remove(const Record& original, std::string_view key)
{
    Statement& st = query(Query::Delete);
    st.bind(1, key);
    // The key is parameter 1, so the original values start at 2.
    for (std::size_t i = 0; i < fields_.size(); ++i)
        st.bind(static_cast<int>(i) + 2, original[i]);
    st.run();
    return db_.changes() > 0;
}

bool MailListQueries::removeByKey(std::string_view key)
{
    Statement& st = query(Query::DeleteByKey);
    st.bind(1, key);
    st.run();
    return db_.changes() > 0;
}

bool MailListQueries::stores(std::string_view key)
{
    if (!storesKey_)
        storesKey_ = std::make_unique<Statement>(
            db_, std::string("SELECT 1 FROM ") + kMailListTable + " WHERE " + keyColumn_ + " = ?1");
    storesKey_->bind(1, key);
    const bool found = storesKey_->step();
    // The reset ends the read and leaves the statement ready for the next key, since SQLite
    // refuses to bind to one still in progress.
    storesKey_->reset();
    return found;
}

std::optional<Record> MailListQueries::stored(std::string_view key)
{
    if (!storedRecord_)
        storedRecord_ = std::make_unique<Statement>(
            db_, "SELECT " + selectList_ + " FROM " + kMailListTable + " WHERE " + keyColumn_ + " = ?1");
    Statement& st = *storedRecord_;
    st.bind(1, key);
    std::optional<Record> found;
    if (st.step())
        found = readRow(st);
    // The record owns copies of its texts, so it outlives the reset.
    st.reset();
    return found;
}

bool MailListQueries::holdsKey(const Record& record, const std::vector<int>& keyFields)
{
    // The key fields vary from call to call, so the statement is made afresh. keyFields must not
    // be empty, or WHERE would have no condition; isKeyViolation() checks that first. A NULL value
    // matches no record.
    std::string sql = std::string("SELECT 1 FROM ") + kMailListTable + " WHERE ";
    for (std::size_t k = 0; k < keyFields.size(); ++k)
        sql.append(k ? " AND " : "")
            .append(quoteIdentifier(fields_.at(static_cast<std::size_t>(keyFields[k])).name))
            .append(" = ?")
            .append(std::to_string(k + 1));
    Statement st(db_, sql);
    for (std::size_t k = 0; k < keyFields.size(); ++k)
        st.bind(static_cast<int>(k + 1), record.at(static_cast<std::size_t>(keyFields[k])));
    return st.step();
}

Statement& MailListQueries::query(Query q)
{
    auto& slot = statements_[static_cast<std::size_t>(q)];
    // The view's condition is fixed into the text at this moment. The returned reference is good
    // until dropQueries().
    if (!slot)
        slot = std::make_unique<Statement>(db_, sqlFor(q));
    return *slot;
}

void MailListQueries::dropQueries()
{
    // The walk's pointer leads into statements_, and lastInsert_ into inserts_, so both are
    // cleared along with what they point to.
    forward_ = nullptr;
    for (auto& slot : statements_)
        slot.reset();
    inserts_.clear();
    lastInsert_ = nullptr;
    storesKey_.reset();
    storedRecord_.reset();
}

void MailListQueries::beginForward(std::string_view afterKey)
{
    forward_ = &query(Query::Forward);
    // An earlier walk may have stopped midway, and a statement still on a row takes no new
    // parameters.
    forward_->reset();
    forward_->bind(1, afterKey);
    bindView(*forward_, 2);
}

std::optional<Record> MailListQueries::stepForward()
{
    if (!forward_)
        return std::nullopt;
    if (forward_->step())
        return readRow(*forward_);
    endForward();
    return std::nullopt;
}

void MailListQueries::endForward()
{
    // Only the reading ends: the prepared statement stays in its slot for the next walk.
    if (forward_)
        forward_->reset();
    forward_ = nullptr;
}

int MailListQueries::bindView(Statement& st, int index) const
{
    // Only the filter brings parameters; the suspicion condition has none. Starting at 2 with
    // three parameters, the result is 5, where the caller binds what follows.
    if (const CompiledFilter* filter = view_.filterInForce()) {
        for (const std::string& p : filter->params)
            st.bind(index++, std::string_view(p));
    }
    return index;
}

Record MailListQueries::readRow(const Statement& st) const
{
    Record r;
    r.reserve(fields_.size());
    // Column i is field i only for statements that select selectList_, so no other statement may
    // be read this way.
    for (std::size_t i = 0; i < fields_.size(); ++i)
        r.push_back(st.value(static_cast<int>(i)));
    return r;
}

std::optional<Record> MailListQueries::fetchOne(Query q, const std::optional<std::string_view>& key)
{
    Statement& st = query(q);
    int index = 1;
    // A key must be given exactly when q has a place for one, or every later parameter shifts by
    // one.
    if (key)
        st.bind(index++, *key);
    bindView(st, index);
    std::optional<Record> found;
    if (st.step())
        found = readRow(st);
    st.reset();
    return found;
}

std::vector<Record> MailListQueries::readRows(Query q, const std::optional<std::string_view>& key, long long limit,
                                              std::optional<long long> offset, bool reversed)
{
    Statement& st = query(q);
    int index = 1;
    if (key)
        st.bind(index++, *key);
    index = bindView(st, index);
    st.bindInteger(index++, limit);
    // After and Before have no OFFSET, so their callers pass none.
    if (offset)
        st.bindInteger(index, *offset);
    std::vector<Record> rows;
    while (st.step())
        rows.push_back(readRow(st));
    st.reset();
    // Queries in descending order pick the rows nearest the end or the key; turning them round
    // gives the caller key order again.
    if (reversed)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

long long MailListQueries::count()
{
    const MappedReads mapped(db_);
    Statement& st = query(Query::Count);
    bindView(st, 1);
    const long long n = st.step() ? st.integer(0) : -1;
    st.reset();
    return n;
}

long long MailListQueries::countUpTo(long long limit)
{
    const MappedReads mapped(db_);
    Statement& st = query(Query::CountUpTo);
    st.bindInteger(bindView(st, 1), limit);
    const long long n = st.step() ? st.integer(0) : -1;
    st.reset();
    return n;
}

long long MailListQueries::countBefore(std::string_view key)
{
    Statement& st = query(Query::CountBefore);
    st.bind(1, key);
    // The inner call fills the first copy of the condition and returns where the second starts:
    // with two parameters, 2 and 3, then 4 and 5.
    bindView(st, bindView(st, 2));
    // The result is also the key's place in the view, counted from 0.
    const long long n = st.step() ? st.integer(0) : 0;
    st.reset();
    return n;
}

long long MailListQueries::countAtOrAfter(std::string_view key, long long limit)
{
    Statement& st = query(Query::CountAtOrAfter);
    st.bind(1, key);
    st.bindInteger(bindView(st, 2), limit);
    const long long n = st.step() ? st.integer(0) : 0;
    st.reset();
    return n;
}

long long MailListQueries::countFromTo(std::string_view from, std::string_view to, long long limit)
{
    Statement& st = query(Query::CountFromTo);
    st.bind(1, from);
    st.bind(2, to);
    st.bindInteger(bindView(st, 3), limit);
    const long long n = st.step() ? st.integer(0) : 0;
    st.reset();
    return n;
}

void MailListQueries::scan(const std::function<void(const Record&)>& sink)
{
    // The scan has a statement of its own, so a sink that uses the shared ones does not disturb
    // it.
    Statement st(db_,
                 "SELECT " + selectList_ + " FROM " + kMailListTable + " WHERE " + viewCondition() + " ORDER BY " +
                     keyColumn_);
    bindView(st, 1);
    while (st.step())
        sink(readRow(st));
}

void MailListQueries::scanAllKeys(const std::function<void(std::string_view key)>& sink)
{
    // No order is asked for, so callers must not rely on one.
    Statement st(db_, "SELECT " + keyColumn_ + " FROM " + kMailListTable);
    // The key's text lasts only for the call; a sink that keeps it must copy it, as
    // MailTable::removeRecordsWhereKey() does.
    while (st.step())
        sink(st.text(0));
}

long long MailListQueries::scanField(int field,
                                     const std::function<void(std::string_view value, std::string_view key)>& sink)
{
    // When the field is the key itself, the column is selected once and handed over as both value
    // and key.
    const bool keyOnly = field == keyField_;
    std::string sql = "SELECT ";
    sql.append(keyColumn_);
    if (!keyOnly)
        sql.append(",").append(quoteIdentifier(fields_.at(static_cast<std::size_t>(field)).name));
    sql.append(" FROM ").append(kMailListTable).append(" WHERE ").append(viewCondition());
    sql.append(" ORDER BY ").append(keyColumn_);
    Statement st(db_, sql);
    bindView(st, 1);
    long long visited = 0;
    while (st.step()) {
        const std::string_view key = st.text(0);
        sink(keyOnly ? key : st.text(1), key);
        ++visited;
    }
    // MailTable::scanField() takes this count less one as the last record's place.
    return visited;
}

}  // namespace verdalix::store
