#include "mail_table.h"

#include <sys/stat.h>

#include <filesystem>

#include "text/errors.h"
#include "text/primitives.h"

namespace verdalix::store {

namespace {

const char* const kRequiredFields[] = {"address", "PostOffice", "Enabled", "other", "datetime"};

std::string absolute(const std::string& path)
{
    std::error_code ec;
    const auto abs = std::filesystem::absolute(path, ec);
    return ec ? path : abs.lexically_normal().string();
}

bool sameNameNoCase(std::string_view a, std::string_view b)
{
    return text::equalNoCase(a, b, text::CodePage::utf8());
}

}  // namespace

MailTable::MailTable(const std::string& path, bool readOnly) : path_(path), cp_(text::activeCodePage())
{
    const std::string where = absolute(path);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw EDBEngineError(SQLITE_CANTOPEN, "Table does not exist: " + where);

    db_ = std::make_unique<Database>(path, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
    sqlite3_busy_timeout(db_->handle(), 5000);

    keyField_ = -1;
    {
        std::unique_ptr<Statement> info;
        try {
            info = std::make_unique<Statement>(db_->handle(), "PRAGMA table_info(maillist)");
            while (info->step()) {
                FieldDef f;
                f.name = std::string(info->text(1));
                const std::string type = text::lowerCase(info->text(2), text::CodePage::utf8());
                f.comparable = type.find("blob") == std::string::npos;
                f.notNull = info->integer(3) != 0;
                // The key's first field must be address.
                if (info->integer(5) == 1 && sameNameNoCase(f.name, "address"))
                    keyField_ = static_cast<int>(fields_.size());
                fields_.push_back(f);
            }
        } catch (const EDBEngineError& e) {
            throw EDBEngineError(e.errorCode(), "Cannot open table " + where + ": " + e.message());
        }
    }
    if (fields_.empty())
        throw EDBEngineError(SQLITE_ERROR, "Table " + std::string(kTableName) + " does not exist in " + where);
    for (const char* name : kRequiredFields) {
        bool found = false;
        for (const FieldDef& f : fields_)
            found = found || sameNameNoCase(f.name, name);
        if (!found)
            throw EDBEngineError(SQLITE_ERROR, "Table " + std::string(kTableName) + " in " + where + " has no field " + name);
    }
    if (keyField_ < 0 || !sameNameNoCase(fields_[static_cast<std::size_t>(keyField_)].name, "address"))
        throw EDBEngineError(SQLITE_ERROR,
                             "Table " + std::string(kTableName) + " in " + where + " is not keyed on address");

    readOnly_ = db_->isReadOnly();
    if (!readOnly_) {
        // WAL keeps the file whole across crashes; FULL makes every commit
        // reach the disk before it counts as done.
        try {
            db_->exec("PRAGMA journal_mode=WAL");
            db_->exec("PRAGMA synchronous=FULL");
        } catch (const EDBEngineError&) {
            // A folder that refuses the WAL files leaves the rollback journal.
        }
    }
}

MailTable::~MailTable()
{
    cursor_.reset();
    statements_.clear();
}

int MailTable::fieldIndex(std::string_view name) const
{
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (text::equalNoCase(fields_[i].name, name, cp_))
            return static_cast<int>(i);
    }
    throw EDatabaseError(std::string(kComponentName) + ": Field '" + std::string(name) + "' not found");
}

Statement& MailTable::statement(const std::string& sql)
{
    for (auto& [text, st] : statements_) {
        if (text == sql)
            return *st;
    }
    statements_.emplace_back(sql, std::make_unique<Statement>(db_->handle(), sql));
    return *statements_.back().second;
}

std::string MailTable::selectList() const
{
    std::string list;
    for (const FieldDef& f : fields_) {
        if (!list.empty())
            list += ',';
        list += quoteIdentifier(f.name);
    }
    return list;
}

std::string MailTable::viewCondition() const
{
    return filtered_ && compiled_ ? compiled_->sql : std::string("1");
}

int MailTable::bindFilter(Statement& st, int index) const
{
    if (filtered_ && compiled_) {
        for (const std::string& p : compiled_->params)
            st.bind(index++, std::string_view(p));
    }
    return index;
}

Record MailTable::readRow(const Statement& st) const
{
    Record r;
    r.reserve(fields_.size());
    for (std::size_t i = 0; i < fields_.size(); ++i)
        r.push_back(st.value(static_cast<int>(i)));
    return r;
}

// Runs "SELECT <fields> FROM maillist WHERE [key ? AND] <view> ..." and
// returns its first row. sqlTail starts right after WHERE.
bool MailTable::fetchOne(const std::string& sqlTail, const std::optional<std::string>& keyParam)
{
    Statement& st = statement("SELECT " + selectList() + " FROM " + kTableName + " WHERE " + sqlTail);
    int index = 1;
    if (keyParam)
        st.bind(index++, std::string_view(*keyParam));
    bindFilter(st, index);
    const bool found = st.step();
    if (found)
        setCurrent(readRow(st));
    st.reset();
    return found;
}

void MailTable::setCurrent(std::optional<Record> record)
{
    current_ = std::move(record);
    cursorOnCurrent_ = false;
}

void MailTable::invalidateCursor()
{
    if (cursor_)
        cursor_->reset();
    cursorOnCurrent_ = false;
}

void MailTable::changed()
{
    if (batchDepth_ > 0)
        return;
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

const Record& MailTable::currentRecord() const
{
    static const Record none;
    if (state_ != DataSetState::Browse)
        return buffer_;
    return current_ ? *current_ : none;
}

static std::string keyColumn(const MailTable& t)
{
    return quoteIdentifier(t.fields()[static_cast<std::size_t>(t.keyField())].name);
}

void MailTable::first()
{
    settle();
    invalidateCursor();
    if (!fetchOne(viewCondition() + " ORDER BY " + keyColumn(*this) + " LIMIT 1", std::nullopt))
        setCurrent(std::nullopt);
    bof_ = true;
    eof_ = !current_;
    changed();
}

void MailTable::last()
{
    settle();
    invalidateCursor();
    if (!fetchOne(viewCondition() + " ORDER BY " + keyColumn(*this) + " DESC LIMIT 1", std::nullopt))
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
    if (!cursor_ || !cursorOnCurrent_) {
        // One statement walks the view forward; reading the whole table is
        // then one step per record instead of one search per record.
        if (!cursor_)
            cursor_ = std::make_unique<Statement>(
                db_->handle(), "SELECT " + selectList() + " FROM " + kTableName + " WHERE " + keyColumn(*this) +
                                   " > ? AND " + viewCondition() + " ORDER BY " + keyColumn(*this));
        cursor_->reset();
        cursor_->bind(1, std::string_view(key(*current_)));
        bindFilter(*cursor_, 2);
    }
    if (cursor_->step()) {
        current_ = readRow(*cursor_);
        cursorOnCurrent_ = true;
        bof_ = false;
        eof_ = false;
    } else {
        cursor_->reset();
        cursorOnCurrent_ = false;
        eof_ = true;
    }
    changed();
}

void MailTable::prior()
{
    settle();
    invalidateCursor();
    if (!current_ || !fetchOne(keyColumn(*this) + " < ? AND " + viewCondition() + " ORDER BY " + keyColumn(*this) +
                                   " DESC LIMIT 1",
                               key(*current_))) {
        bof_ = true;
    } else {
        bof_ = false;
        eof_ = false;
    }
    changed();
}

bool MailTable::findKey(std::string_view k)
{
    settle();
    const bool found = fetchOne(keyColumn(*this) + " = ? AND " + viewCondition(), std::string(k));
    if (found) {
        bof_ = eof_ = false;
        changed();
    }
    return found;
}

void MailTable::seekAtOrAfter(std::string_view k)
{
    invalidateCursor();
    if (fetchOne(keyColumn(*this) + " >= ? AND " + viewCondition() + " ORDER BY " + keyColumn(*this) + " LIMIT 1",
                 std::string(k))) {
        bof_ = eof_ = false;
    } else if (fetchOne(viewCondition() + " ORDER BY " + keyColumn(*this) + " DESC LIMIT 1", std::nullopt)) {
        bof_ = false;
        eof_ = true;
    } else {
        setCurrent(std::nullopt);
        bof_ = eof_ = true;
    }
    changed();
}

long long MailTable::recordCount()
{
    Statement& st = statement("SELECT count(*) FROM " + std::string(kTableName) + " WHERE " + viewCondition());
    bindFilter(st, 1);
    const long long n = st.step() ? st.integer(0) : -1;
    st.reset();
    return n;
}

long long MailTable::countBefore(std::string_view k)
{
    Statement& st = statement("SELECT count(*) FROM " + std::string(kTableName) + " WHERE " + keyColumn(*this) +
                              " < ? AND " + viewCondition());
    st.bind(1, k);
    bindFilter(st, 2);
    const long long n = st.step() ? st.integer(0) : 0;
    st.reset();
    return n;
}

std::vector<Record> MailTable::readRange(long long offset, long long limit)
{
    Statement& st = statement("SELECT " + selectList() + " FROM " + kTableName + " WHERE " + viewCondition() +
                              " ORDER BY " + keyColumn(*this) + " LIMIT ? OFFSET ?");
    const int index = bindFilter(st, 1);
    sqlite3_bind_int64(st.handle(), index, limit);
    sqlite3_bind_int64(st.handle(), index + 1, offset);
    std::vector<Record> rows;
    while (st.step())
        rows.push_back(readRow(st));
    st.reset();
    return rows;
}

void MailTable::refresh()
{
    settle();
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
    buffer_ = *current_;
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
    modified_ = true;
}

void MailTable::writePending()
{
    invalidateCursor();
    std::string names, marks;
    for (const FieldDef& f : fields_) {
        if (!names.empty()) {
            names += ',';
            marks += ',';
        }
        names += quoteIdentifier(f.name);
        marks += '?';
    }
    if (state_ == DataSetState::Insert) {
        Statement& st = statement("INSERT INTO " + std::string(kTableName) + "(" + names + ") VALUES(" + marks + ")");
        for (std::size_t i = 0; i < fields_.size(); ++i)
            st.bind(static_cast<int>(i + 1), buffer_[i]);
        st.run();
        return;
    }
    std::string sets;
    for (const FieldDef& f : fields_) {
        if (!sets.empty())
            sets += ',';
        sets += quoteIdentifier(f.name) + "=?";
    }
    Statement& st = statement("UPDATE " + std::string(kTableName) + " SET " + sets + " WHERE " + keyColumn(*this) + " = ?");
    for (std::size_t i = 0; i < fields_.size(); ++i)
        st.bind(static_cast<int>(i + 1), buffer_[i]);
    st.bind(static_cast<int>(fields_.size() + 1), std::string_view(*editKey_));
    st.run();
    if (sqlite3_changes(db_->handle()) == 0)
        throw EDatabaseError("Record not found or changed by another user");
}

void MailTable::post()
{
    if (state_ == DataSetState::Browse)
        return;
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
    const std::string k = key(*current_);
    invalidateCursor();
    Statement& st = statement("DELETE FROM " + std::string(kTableName) + " WHERE " + keyColumn(*this) + " = ?");
    st.bind(1, std::string_view(k));
    st.run();
    seekAtOrAfter(k);
}

void MailTable::setFilter(const std::string& text)
{
    settle();
    if (text != filterText_) {
        std::optional<CompiledFilter> compiled;
        if (!text.empty())
            compiled = compileFilter(text, fields_, kComponentName, cp_);
        filterText_ = text;
        compiled_ = std::move(compiled);
        if (filtered_) {
            cursor_.reset();
            statements_.clear();
        }
    }
    if (filtered_)
        first();
}

void MailTable::setFiltered(bool on)
{
    settle();
    if (on != filtered_) {
        filtered_ = on;
        cursor_.reset();
        statements_.clear();
    }
    first();
}

MailTable::WriteBatch::WriteBatch(MailTable& table, std::chrono::milliseconds interval)
    : table_(table), interval_(interval), started_(std::chrono::steady_clock::now())
{
    ++table_.batchDepth_;
    if (!table_.readOnly_ && !table_.db_->inTransaction()) {
        table_.db_->exec("BEGIN");
        open_ = true;
    }
}

MailTable::WriteBatch::~WriteBatch()
{
    try {
        commit();
    } catch (...) {
        // The connection ends the transaction itself when it closes.
    }
    if (--table_.batchDepth_ == 0)
        table_.changed();
}

void MailTable::WriteBatch::commitIfDue()
{
    if (!open_ || std::chrono::steady_clock::now() - started_ < interval_)
        return;
    commit();
    table_.db_->exec("BEGIN");
    open_ = true;
    started_ = std::chrono::steady_clock::now();
}

void MailTable::WriteBatch::commit()
{
    if (!open_)
        return;
    open_ = false;
    table_.invalidateCursor();
    table_.db_->exec("COMMIT");
}

void createMailListFile(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        throw EDatabaseError("File already exists: " + absolute(path));
    Database db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db.exec("PRAGMA journal_mode=WAL");
    db.exec(
        "CREATE TABLE maillist ("
        "address TEXT NOT NULL PRIMARY KEY, "
        "PostOffice TEXT, "
        "Enabled TEXT, "
        "other TEXT, "
        "datetime TEXT"
        ") WITHOUT ROWID");
}

}  // namespace verdalix::store
