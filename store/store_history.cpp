#include "store_history.h"

#include <algorithm>
#include <ctime>

#include "sqlite_db.h"

namespace verdalix::store {

namespace {

std::string joinLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out.append(out.empty() ? "" : "\n").append(line);
    return out;
}

std::vector<std::string> splitLines(std::string_view text)
{
    std::vector<std::string> out;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        out.emplace_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return out;
}

// The addresses of a stored list, each ended by a line feed.
std::vector<std::string_view> listed(std::string_view list)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t end; (end = list.find('\n', start)) != std::string_view::npos; start = end + 1)
        out.push_back(list.substr(start, end - start));
    return out;
}

constexpr const char* kPassColumns = "id, stored_at, comment, files, added";

StorePassRecord readPass(const Statement& st)
{
    StorePassRecord pass;
    pass.id = st.integer(0);
    pass.storedAt = std::string(st.text(1));
    pass.comment = std::string(st.text(2));
    pass.files = splitLines(st.text(3));
    pass.added = st.integer(4);
    return pass;
}

}  // namespace

std::string historyTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm t {};
    localtime_r(&now, &t);
    char buf[32];
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &t);
    return std::string(buf, n);
}

StoreHistory::StoreHistory(Database& db, std::function<std::string(std::string_view)> postOffice)
    : db_(db), postOffice_(std::move(postOffice))
{
}

StoreHistory::~StoreHistory() = default;

bool StoreHistory::present()
{
    if (!present_) {
        Statement st(db_, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN "
                                   "('verdalix_store_passes', 'verdalix_pass_records', 'verdalix_origin_edits')");
        present_ = st.step() && st.integer(0) == 3;
    }
    return *present_;
}

void StoreHistory::rolledBack()
{
    present_.reset();
    editLookup_.reset();
}

void StoreHistory::ensureTables()
{
    if (present())
        return;
    db_.exec("CREATE TABLE IF NOT EXISTS verdalix_store_passes ("
             "id INTEGER PRIMARY KEY, stored_at TEXT NOT NULL, comment TEXT NOT NULL, files TEXT NOT NULL, "
             "added INTEGER NOT NULL DEFAULT 0, stamps TEXT NOT NULL DEFAULT '', undone_at TEXT)");
    db_.exec("CREATE TABLE IF NOT EXISTS verdalix_pass_records ("
             "pass INTEGER NOT NULL, first TEXT NOT NULL, last TEXT NOT NULL, addresses BLOB NOT NULL)");
    db_.exec("CREATE INDEX IF NOT EXISTS verdalix_pass_records_by_pass ON verdalix_pass_records (pass)");
    db_.exec("CREATE TABLE IF NOT EXISTS verdalix_origin_edits ("
             "address TEXT NOT NULL PRIMARY KEY, pass INTEGER) WITHOUT ROWID");
    present_ = true;
}

long long StoreHistory::beginPass(std::string_view comment, const std::vector<std::string>& files)
{
    Statement st(db_, "INSERT INTO verdalix_store_passes (stored_at, comment, files) VALUES (?1, ?2, ?3)");
    st.bind(1, std::string_view(historyTimeNow()));
    st.bind(2, comment);
    const std::string joined = joinLines(files);
    st.bind(3, std::string_view(joined));
    st.run();
    return db_.lastInsertRowid();
}

void StoreHistory::recordTransaction(long long pass, std::vector<std::string_view> addresses,
                                     const std::vector<std::string>& stamps)
{
    if (addresses.empty())
        return;
    std::sort(addresses.begin(), addresses.end());
    std::string list;
    std::size_t size = 0;
    for (std::string_view a : addresses)
        size += a.size() + 1;
    list.reserve(size);
    for (std::string_view a : addresses)
        list.append(a).push_back('\n');
    Statement records(db_,
                      "INSERT INTO verdalix_pass_records (pass, first, last, addresses) VALUES (?1, ?2, ?3, ?4)");
    records.bindInteger(1, pass);
    records.bind(2, addresses.front());
    records.bind(3, addresses.back());
    records.bindBlob(4, list);
    records.run();
    Statement count(db_,
                    "UPDATE verdalix_store_passes SET added = added + ?2, stamps = ?3 WHERE id = ?1");
    count.bindInteger(1, pass);
    count.bindInteger(2, static_cast<long long>(addresses.size()));
    const std::string joined = joinLines(stamps);
    count.bind(3, std::string_view(joined));
    count.run();
    // A pass that stores an address again (after an undo or a delete) is
    // where it comes from now, whatever an edit said before.
    Statement clear(db_, "DELETE FROM verdalix_origin_edits WHERE address = ?1");
    Statement anyEdits(db_, "SELECT 1 FROM verdalix_origin_edits LIMIT 1");
    if (anyEdits.step()) {
        for (std::string_view a : addresses) {
            clear.bind(1, a);
            clear.run();
        }
    }
}

void StoreHistory::setEdit(std::string_view address, std::optional<long long> pass)
{
    Statement st(db_, "INSERT OR REPLACE INTO verdalix_origin_edits (address, pass) VALUES (?1, ?2)");
    st.bind(1, address);
    if (pass)
        st.bindInteger(2, *pass);
    else
        st.bindNull(2);
    st.run();
}

void StoreHistory::keyChanged(std::string_view from, std::string_view to)
{
    if (!present() || from == to)
        return;
    const std::optional<long long> pass = passOf(from);
    if (!pass && !passOf(to))
        return;
    setEdit(from, std::nullopt);
    setEdit(to, pass);
}

void StoreHistory::forget(std::string_view address)
{
    if (present() && passOf(address))
        setEdit(address, std::nullopt);
}

std::optional<std::optional<long long>> StoreHistory::editOf(std::string_view address)
{
    if (!editLookup_)
        editLookup_ = std::make_unique<Statement>(db_,
                                                  "SELECT pass FROM verdalix_origin_edits WHERE address = ?1");
    Statement& edit = *editLookup_;
    edit.bind(1, address);
    std::optional<std::optional<long long>> found;
    if (edit.step())
        found = edit.isNull(0) ? std::nullopt : std::optional<long long>(edit.integer(0));
    edit.reset();
    return found;
}

std::optional<long long> StoreHistory::passOf(std::string_view address)
{
    if (!present())
        return std::nullopt;
    if (const auto edit = editOf(address))
        return *edit;
    // The newest pass, not undone, whose lists hold the address.
    Statement lists(db_,
                    "SELECT r.pass, r.addresses FROM verdalix_pass_records r "
                    "JOIN verdalix_store_passes p ON p.id = r.pass "
                    "WHERE p.undone_at IS NULL AND r.first <= ?1 AND r.last >= ?1 ORDER BY r.pass DESC");
    lists.bind(1, address);
    while (lists.step()) {
        const std::vector<std::string_view> in = listed(lists.text(1));
        if (std::binary_search(in.begin(), in.end(), address))
            return lists.integer(0);
    }
    return std::nullopt;
}

std::optional<StorePassRecord> StoreHistory::pass(long long id)
{
    Statement st(db_, std::string("SELECT ") + kPassColumns + " FROM verdalix_store_passes WHERE id = ?1");
    st.bindInteger(1, id);
    if (!st.step())
        return std::nullopt;
    return readPass(st);
}

std::optional<StorePassRecord> StoreHistory::originOf(std::string_view address)
{
    const std::optional<long long> id = passOf(address);
    return id ? pass(*id) : std::nullopt;
}

std::vector<std::string> StoreHistory::addressesOf(long long pass)
{
    std::vector<std::string> out;
    if (!present())
        return out;
    Statement lists(db_, "SELECT addresses FROM verdalix_pass_records WHERE pass = ?1");
    lists.bindInteger(1, pass);
    while (lists.step())
        for (std::string_view a : listed(lists.text(0)))
            out.emplace_back(a);
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> StoreHistory::unchangedRecords(long long id, const StoredColumns& c, long long* changed)
{
    std::string stampText;
    std::string comment;
    {
        Statement st(db_, "SELECT stamps, comment FROM verdalix_store_passes WHERE id = ?1");
        st.bindInteger(1, id);
        if (st.step()) {
            stampText = std::string(st.text(0));
            comment = std::string(st.text(1));
        }
    }
    std::vector<std::string> stamps = splitLines(stampText);
    std::sort(stamps.begin(), stamps.end());
    Statement record(db_, "SELECT " + c.other + ", " + c.postOffice + ", " + c.enabled + ", " +
                                       c.datetime + " FROM maillist WHERE " + c.address + " = ?1");
    std::vector<std::string> unchanged;
    long long kept = 0;
    const auto check = [&](const std::string& address, bool renamed) {
        record.bind(1, std::string_view(address));
        if (record.step()) {
            const auto is = [&](int column, std::string_view want) {
                return !record.isNull(column) && record.text(column) == want;
            };
            const bool same = !renamed && is(0, comment) && is(1, postOffice_(address)) && is(2, "1") &&
                              !record.isNull(3) &&
                              std::binary_search(stamps.begin(), stamps.end(), std::string(record.text(3)));
            if (same)
                unchanged.push_back(address);
            else
                ++kept;
        }
        record.reset();
    };
    for (const std::string& address : addressesOf(id))
        if (editOf(address).value_or(id) == id)
            check(address, false);
    // Records renamed since: they came from this pass and stay.
    Statement renamed(db_, "SELECT address FROM verdalix_origin_edits WHERE pass = ?1");
    renamed.bindInteger(1, id);
    std::vector<std::string> moved;
    while (renamed.step())
        moved.emplace_back(renamed.text(0));
    for (const std::string& address : moved)
        if (!std::binary_search(unchanged.begin(), unchanged.end(), address))
            check(address, true);
    if (changed)
        *changed = kept;
    return unchanged;
}

std::optional<UndoPlan> StoreHistory::planUndo(const StoredColumns& columns)
{
    if (!present())
        return std::nullopt;
    Statement last(db_, std::string("SELECT ") + kPassColumns +
                                     " FROM verdalix_store_passes WHERE undone_at IS NULL AND added > 0 "
                                     "ORDER BY id DESC LIMIT 1");
    if (!last.step())
        return std::nullopt;
    UndoPlan plan;
    plan.pass = readPass(last);
    plan.removable = static_cast<long long>(unchangedRecords(plan.pass.id, columns, &plan.changed).size());
    return plan;
}

long long StoreHistory::undo(const UndoPlan& plan, const StoredColumns& columns)
{
    long long changed = 0;
    const std::vector<std::string> removable = unchangedRecords(plan.pass.id, columns, &changed);
    // The records that stay keep their history although the pass is undone.
    std::vector<std::string> staying;
    for (const std::string& address : addressesOf(plan.pass.id))
        if (!std::binary_search(removable.begin(), removable.end(), address) &&
            editOf(address).value_or(plan.pass.id) == plan.pass.id)
            staying.push_back(address);
    Statement remove(db_, "DELETE FROM maillist WHERE " + columns.address + " = ?1");
    for (const std::string& address : removable) {
        remove.bind(1, std::string_view(address));
        remove.run();
    }
    for (const std::string& address : staying)
        setEdit(address, plan.pass.id);
    Statement mark(db_, "UPDATE verdalix_store_passes SET undone_at = ?2 WHERE id = ?1");
    mark.bindInteger(1, plan.pass.id);
    mark.bind(2, std::string_view(historyTimeNow()));
    mark.run();
    return static_cast<long long>(removable.size());
}

}  // namespace verdalix::store
