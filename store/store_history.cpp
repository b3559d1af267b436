#include "store_history.h"

#include <ctime>
#include <memory>

#include "sqlite_db.h"

namespace verdalix::store {

namespace {

constexpr const char* kPasses = "verdalix_store_passes";
constexpr const char* kOrigins = "verdalix_origins";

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

StoreHistory::StoreHistory(Database& db) : db_(db) {}

StoreHistory::~StoreHistory() = default;

bool StoreHistory::present()
{
    if (!present_) {
        Statement st(db_.handle(),
                     "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN (?1, ?2)");
        st.bind(1, std::string_view(kPasses));
        st.bind(2, std::string_view(kOrigins));
        present_ = st.step() && st.integer(0) == 2;
    }
    return *present_;
}

void StoreHistory::rolledBack()
{
    present_.reset();
    insertOrigin_.reset();
}

void StoreHistory::ensureTables()
{
    if (present())
        return;
    db_.exec("CREATE TABLE IF NOT EXISTS verdalix_store_passes ("
             "id INTEGER PRIMARY KEY, stored_at TEXT NOT NULL, comment TEXT NOT NULL, "
             "files TEXT NOT NULL, added INTEGER NOT NULL DEFAULT 0, undone_at TEXT)");
    db_.exec("CREATE TABLE IF NOT EXISTS verdalix_origins ("
             "address TEXT NOT NULL PRIMARY KEY, pass INTEGER NOT NULL, stored_address TEXT NOT NULL, "
             "post_office TEXT, stamp TEXT) WITHOUT ROWID");
    db_.exec("CREATE INDEX IF NOT EXISTS verdalix_origins_by_pass ON verdalix_origins (pass)");
    present_ = true;
}

long long StoreHistory::beginPass(std::string_view comment, const std::vector<std::string>& files)
{
    Statement st(db_.handle(), "INSERT INTO verdalix_store_passes (stored_at, comment, files) VALUES (?1, ?2, ?3)");
    st.bind(1, std::string_view(historyTimeNow()));
    st.bind(2, comment);
    const std::string joined = joinLines(files);
    st.bind(3, std::string_view(joined));
    st.run();
    return sqlite3_last_insert_rowid(db_.handle());
}

void StoreHistory::recordStored(long long pass, std::string_view address, std::string_view postOffice,
                                std::string_view stamp)
{
    // One prepared statement for the many records of a pass.
    if (!insertOrigin_)
        insertOrigin_ = std::make_unique<Statement>(
            db_.handle(), "INSERT OR REPLACE INTO verdalix_origins (address, pass, stored_address, post_office, "
                          "stamp) VALUES (?1, ?2, ?1, ?3, ?4)");
    Statement& st = *insertOrigin_;
    st.bind(1, address);
    st.bindInteger(2, pass);
    st.bind(3, postOffice);
    st.bind(4, stamp);
    st.run();
}

void StoreHistory::countAdded(long long pass, long long records)
{
    if (records == 0)
        return;
    Statement st(db_.handle(), "UPDATE verdalix_store_passes SET added = added + ?1 WHERE id = ?2");
    st.bindInteger(1, records);
    st.bindInteger(2, pass);
    st.run();
}

void StoreHistory::keyChanged(std::string_view from, std::string_view to)
{
    if (!present() || from == to)
        return;
    Statement st(db_.handle(), "UPDATE OR REPLACE verdalix_origins SET address = ?2 WHERE address = ?1");
    st.bind(1, from);
    st.bind(2, to);
    st.run();
}

void StoreHistory::forget(std::string_view address)
{
    if (!present())
        return;
    Statement st(db_.handle(), "DELETE FROM verdalix_origins WHERE address = ?1");
    st.bind(1, address);
    st.run();
}

std::optional<StorePassRecord> StoreHistory::originOf(std::string_view address)
{
    if (!present())
        return std::nullopt;
    Statement st(db_.handle(),
                 "SELECT p.id, p.stored_at, p.comment, p.files, p.added FROM verdalix_origins o "
                 "JOIN verdalix_store_passes p ON p.id = o.pass WHERE o.address = ?1");
    st.bind(1, address);
    if (!st.step())
        return std::nullopt;
    return readPass(st);
}

std::string StoreHistory::unchangedRecords(const StoredColumns& c) const
{
    // The pass's records whose values are all still the ones it wrote, the
    // address included.
    return "SELECT o.address FROM verdalix_origins o JOIN verdalix_store_passes p ON p.id = o.pass "
           "JOIN maillist m ON m." + c.address + " = o.address "
           "WHERE o.pass = ?1 AND o.address = o.stored_address AND m." + c.other + " IS p.comment "
           "AND m." + c.postOffice + " IS o.post_office AND m." + c.enabled + " IS '1' "
           "AND m." + c.datetime + " IS o.stamp";
}

std::optional<UndoPlan> StoreHistory::planUndo(const StoredColumns& columns)
{
    if (!present())
        return std::nullopt;
    Statement last(db_.handle(),
                   "SELECT id, stored_at, comment, files, added FROM verdalix_store_passes "
                   "WHERE undone_at IS NULL AND added > 0 ORDER BY id DESC LIMIT 1");
    if (!last.step())
        return std::nullopt;
    UndoPlan plan;
    plan.pass = readPass(last);
    Statement removable(db_.handle(), "SELECT count(*) FROM (" + unchangedRecords(columns) + ")");
    removable.bindInteger(1, plan.pass.id);
    plan.removable = removable.step() ? removable.integer(0) : 0;
    Statement present(db_.handle(), "SELECT count(*) FROM verdalix_origins o JOIN maillist m ON m." +
                                        columns.address + " = o.address WHERE o.pass = ?1");
    present.bindInteger(1, plan.pass.id);
    plan.changed = (present.step() ? present.integer(0) : 0) - plan.removable;
    return plan;
}

long long StoreHistory::undo(const UndoPlan& plan, const StoredColumns& columns)
{
    // The removable records are found first, then removed one by one with
    // their history rows; the records kept (changed since) keep theirs.
    std::vector<std::string> removable;
    {
        Statement unchanged(db_.handle(), unchangedRecords(columns));
        unchanged.bindInteger(1, plan.pass.id);
        while (unchanged.step())
            removable.emplace_back(unchanged.text(0));
    }
    Statement removeRecord(db_.handle(), "DELETE FROM maillist WHERE " + columns.address + " = ?1");
    Statement removeOrigin(db_.handle(), "DELETE FROM verdalix_origins WHERE address = ?1");
    for (const std::string& address : removable) {
        removeRecord.bind(1, std::string_view(address));
        removeRecord.run();
        removeOrigin.bind(1, std::string_view(address));
        removeOrigin.run();
    }
    Statement mark(db_.handle(), "UPDATE verdalix_store_passes SET undone_at = ?2 WHERE id = ?1");
    mark.bindInteger(1, plan.pass.id);
    mark.bind(2, std::string_view(historyTimeNow()));
    mark.run();
    return static_cast<long long>(removable.size());
}

}  // namespace verdalix::store
