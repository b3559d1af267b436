// SPDX-License-Identifier: GPL-3.0-or-later
#include "store_history.h"

#include <algorithm>
#include <ctime>
#include <map>

#include "db_errors.h"
#include "running_passes.h"
#include "sqlite_db.h"

namespace verdalix::store {

namespace {

// Remembers which store pass brought in each address, so that the origin of a record can be told
// and the last pass undone. beginPass() adds a row and marks it running, recordTransaction() adds
// packed, sorted address lists to it, and endPass() drops the mark. An address is looked up first
// among the edits, which hold renames and removals, then in the lists, newest pass first.
// planUndo() only counts what could go; undo() checks everything again, removes the records still
// as the pass left them, and ties the others to the pass through edits.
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
        // Without a further line feed end is npos, so the rest becomes the last entry and the loop
        // ends. A closing line feed adds no empty entry.
        const std::size_t end = text.find('\n');
        out.emplace_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return out;
}

// The addresses of a stored list. Format 0 ends each with a line feed;
// format 1 puts each behind its length, a base-128 number with the low
// digits first, so an address may hold any byte.
std::vector<std::string_view> listed(std::string_view list, long long format)
{
    // The results are views into list, so they last only as long as its bytes; for a database
    // column that is until the statement steps again.
    std::vector<std::string_view> out;
    if (format == 0) {
        std::size_t start = 0;
        for (std::size_t end; (end = list.find('\n', start)) != std::string_view::npos; start = end + 1)
            out.push_back(list.substr(start, end - start));
        return out;
    }
    std::size_t at = 0;
    while (at < list.size()) {
        std::size_t length = 0;
        int shift = 0;
        unsigned char digit = 0;
        do {
            // Nine digits fill bits 0 to 62. A tenth is refused, since its shift of 63 would push
            // bits out of a 64-bit length.
            if (at >= list.size() || shift > 56)
                return out;  // cut short: what was whole is kept
            // For the bytes AC 02 the first gives 44 with its high bit asking for more, the second
            // gives 2 << 7 = 256, and the length is 300.
            digit = static_cast<unsigned char>(list[at++]);
            length |= static_cast<std::size_t>(digit & 0x7F) << shift;
            shift += 7;
        } while (digit & 0x80);
        // Compared by subtraction, since at + length could overflow with a damaged length.
        if (length > list.size() - at)
            return out;
        out.push_back(list.substr(at, length));
        at += length;
    }
    return out;
}

void appendListed(std::string& list, std::string_view address)
{
    std::size_t length = address.size();
    // The loop body runs at least once, so an empty address still gets its length, a single zero
    // byte. A length of 300 is written as AC 02, the form listed() reads back.
    do {
        auto digit = static_cast<unsigned char>(length & 0x7F);
        length >>= 7;
        if (length)
            digit |= 0x80;
        list.push_back(static_cast<char>(digit));
    } while (length);
    list.append(address);
}

// These names are stored in the pass rows and compared again in unchangedRecords(). If the first
// were changed, existing rows written under it would be read as UTF-8.
const char* codePageName(text::CodePage cp)
{
    return cp.isDoubleByte() ? "936" : "utf-8";
}

// readPass() takes these columns by number, so their order and the indexes there must change
// together.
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
    // Local time, as text of 19 characters for a four-digit year, such as 2001-02-03 04:05:06,
    // which fits the buffer and sorts by time.
    localtime_r(&now, &t);
    char buf[32];
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &t);
    return std::string(buf, n);
}

StoreHistory::StoreHistory(Database& db, PostOfficeRule postOffice, RunningPasses& passes)
    : db_(db), postOffice_(std::move(postOffice)), running_(passes)
{
}

// Defined here, where Statement is a complete type, as deleting the one behind editLookup_ needs.
StoreHistory::~StoreHistory() = default;

bool StoreHistory::present()
{
    // The answer is kept, so the schema is asked once. All three tables must be there: with two of
    // them the history counts as absent, and ensureTables() adds the third. The sources table and
    // the later columns are asked for separately, since a history can lack them.
    if (!present_) {
        Statement st(db_,
                     "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN "
                     "('verdalix_store_passes', 'verdalix_pass_records', 'verdalix_origin_edits')");
        present_ = st.step() && st.integer(0) == 3;
    }
    return *present_;
}

void StoreHistory::rolledBack()
{
    // The tables may have been created in the very transaction that was rolled back, so the next
    // present() must look again.
    present_.reset();
    listFormats_.reset();
    codePages_.reset();
    editLookup_.reset();
}

bool StoreHistory::hasColumn(const char* table, const char* column)
{
    Statement st(db_, "SELECT count(*) FROM pragma_table_info(?1) WHERE name = ?2");
    st.bind(1, std::string_view(table));
    st.bind(2, std::string_view(column));
    return st.step() && st.integer(0) > 0;
}

void StoreHistory::ensureTables()
{
    if (!present()) {
        db_.exec("CREATE TABLE IF NOT EXISTS verdalix_store_passes ("
                 "id INTEGER PRIMARY KEY, stored_at TEXT NOT NULL, comment TEXT NOT NULL, files TEXT NOT NULL, "
                 "added INTEGER NOT NULL DEFAULT 0, stamps TEXT NOT NULL DEFAULT '', undone_at TEXT, "
                 "code_page TEXT)");
        db_.exec("CREATE TABLE IF NOT EXISTS verdalix_pass_records ("
                 "pass INTEGER NOT NULL, first TEXT NOT NULL, last TEXT NOT NULL, addresses BLOB NOT NULL, "
                 "format INTEGER NOT NULL DEFAULT 0)");
        db_.exec("CREATE INDEX IF NOT EXISTS verdalix_pass_records_by_pass ON verdalix_pass_records (pass)");
        db_.exec("CREATE TABLE IF NOT EXISTS verdalix_origin_edits ("
                 "address TEXT NOT NULL PRIMARY KEY, pass INTEGER) WITHOUT ROWID");
        present_ = true;
    }
    // Tables made before these columns existed get them; their old rows
    // read as before.
    if (!hasColumn("verdalix_store_passes", "code_page"))
        db_.exec("ALTER TABLE verdalix_store_passes ADD COLUMN code_page TEXT");
    // The default of 0 marks the rows already there as line feed lists, which is how listed()
    // reads format 0.
    if (!hasColumn("verdalix_pass_records", "format"))
        db_.exec("ALTER TABLE verdalix_pass_records ADD COLUMN format INTEGER NOT NULL DEFAULT 0");
    db_.exec("CREATE TABLE IF NOT EXISTS verdalix_address_sources ("
             "pass INTEGER NOT NULL, source TEXT NOT NULL, first TEXT NOT NULL, last TEXT NOT NULL, "
             "addresses BLOB NOT NULL)");
    db_.exec("CREATE INDEX IF NOT EXISTS verdalix_address_sources_by_pass ON verdalix_address_sources (pass)");
    // The statements above have made sure of all three, so later lookups need not ask the schema.
    codePages_ = listFormats_ = sources_ = true;
}

long long StoreHistory::beginPass(std::string_view comment, const std::vector<std::string>& files, text::CodePage cp)
{
    Statement st(db_,
                 "INSERT INTO verdalix_store_passes (stored_at, comment, files, code_page) "
                 "VALUES (?1, ?2, ?3, ?4)");
    // The time is a temporary that lives until the end of this statement; that is enough, as
    // bind() copies the text.
    st.bind(1, std::string_view(historyTimeNow()));
    st.bind(2, comment);
    const std::string joined = joinLines(files);
    st.bind(3, std::string_view(joined));
    st.bind(4, std::string_view(codePageName(cp)));
    st.run();
    // id is the INTEGER PRIMARY KEY and so the rowid itself. It must be read before any other
    // insert on this connection.
    const long long id = db_.lastInsertRowid();
    // Before the row is committed: nobody sees the pass and not its lock.
    running_.hold(id);
    return id;
}

void StoreHistory::endPass(long long pass) noexcept
{
    // The lock alone says that a pass is running, so its row needs no change at the end.
    running_.release(pass);
}

void StoreHistory::requireEnded(long long fromPass)
{
    // Later passes are checked too, not just fromPass. planUndo() skips a pass that has added
    // nothing yet, so a newer one that has only begun in another process is noticed here.
    Statement later(db_, "SELECT id FROM verdalix_store_passes WHERE id >= ?1 AND undone_at IS NULL ORDER BY id");
    later.bindInteger(1, fromPass);
    while (later.step()) {
        const long long id = later.integer(0);
        if (running_.isRunning(id))
            throw EDatabaseError("Store pass " + std::to_string(id) +
                                 " is still running; undo the last store once it has ended");
    }
}

void StoreHistory::recordTransaction(long long pass, std::vector<std::string_view> addresses,
                                     const std::vector<std::string>& stamps, const SourceOf* sources)
{
    // With no addresses nothing is written at all, the stamps included.
    if (addresses.empty())
        return;
    if (sources && !sources->empty())
        recordSources(pass, addresses, *sources);
    // The order is by bytes. The binary searches need it, and so do first and last, which are
    // taken from the two ends of the list.
    if (!std::is_sorted(addresses.begin(), addresses.end()))  // a pass in key order gives them sorted
        std::sort(addresses.begin(), addresses.end());
    std::string list;
    // Two bytes per address cover length prefixes up to 16383; longer addresses only make the
    // string grow.
    std::size_t size = 0;
    for (std::string_view a : addresses)
        size += a.size() + 2;
    list.reserve(size);
    for (std::string_view a : addresses)
        appendListed(list, a);
    // A pass never adds to a pass that is undone: that fails the commit.
    Statement count(db_,
                    "UPDATE verdalix_store_passes SET added = added + ?2, stamps = ?3 "
                    "WHERE id = ?1 AND undone_at IS NULL");
    count.bindInteger(1, pass);
    count.bindInteger(2, static_cast<long long>(addresses.size()));
    // The stamps replace the text already stored, so each call must bring all those of the pass so
    // far. unchangedRecords() takes a record with any other time as changed.
    const std::string joined = joinLines(stamps);
    count.bind(3, std::string_view(joined));
    count.run();
    // This reads the count of the UPDATE, so no other writing statement may come between. Zero
    // means that the row is undone or gone, and the error comes before any list is written.
    if (db_.changes() == 0)
        throw EDatabaseError("Store pass " + std::to_string(pass) + " was undone while it ran");
    Statement records(db_,
                      "INSERT INTO verdalix_pass_records (pass, first, last, addresses, format) "
                      "VALUES (?1, ?2, ?3, ?4, 1)");
    records.bindInteger(1, pass);
    records.bind(2, addresses.front());
    records.bind(3, addresses.back());
    records.bindBlob(4, list);
    records.run();
    // A pass that stores an address again (after an undo or a delete) is
    // where it comes from now, whatever an edit said before.
    Statement clear(db_, "DELETE FROM verdalix_origin_edits WHERE address = ?1");
    Statement anyEdits(db_, "SELECT 1 FROM verdalix_origin_edits LIMIT 1");
    // One probe spares a DELETE for each address in the usual case where the table is empty.
    if (anyEdits.step()) {
        for (std::string_view a : addresses) {
            clear.bind(1, a);
            clear.run();
        }
    }
}

void StoreHistory::setEdit(std::string_view address, std::optional<long long> pass)
{
    // The address is the primary key, so a new edit takes the place of the old one. A NULL pass is
    // an entry too: it says that the address has no origin, whatever the lists hold.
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
    // Read before the edits are written, since the edit on from would hide the answer.
    const std::optional<long long> pass = passOf(from);
    // When neither key has an origin there is nothing to carry over or to cover up. If only to has
    // one, it still needs an edit, or the renamed record would inherit the origin of an earlier
    // record under that key.
    if (!pass && !passOf(to))
        return;
    // When a record of pass 5 is renamed from a to b, a gets an edit with no pass and b gets one
    // with pass 5.
    setEdit(from, std::nullopt);
    setEdit(to, pass);
}

void StoreHistory::forget(std::string_view address)
{
    // The lists are never rewritten. The empty edit overrides them, and is needed only where an
    // origin would otherwise be found.
    if (present() && passOf(address))
        setEdit(address, std::nullopt);
}

std::optional<std::optional<long long>> StoreHistory::editOf(std::string_view address)
{
    if (!editLookup_)
        editLookup_ = std::make_unique<Statement>(db_, "SELECT pass FROM verdalix_origin_edits WHERE address = ?1");
    // The statement is kept between calls, because undo and origin lookups ask it once per
    // address.
    Statement& edit = *editLookup_;
    edit.bind(1, address);
    std::optional<std::optional<long long>> found;
    // The outer optional says whether there is an edit, the inner one which pass it names. Both
    // branches yield an optional<long long>, so a NULL pass becomes a found edit with nothing
    // inside; assigning a bare nullopt to found would mean no edit.
    if (edit.step())
        found = edit.isNull(0) ? std::nullopt : std::optional<long long>(edit.integer(0));
    // Without the reset the next bind() would fail on a statement still in the middle of its row,
    // and the read would stay open.
    edit.reset();
    return found;
}

std::optional<long long> StoreHistory::passOf(std::string_view address)
{
    if (!present())
        return std::nullopt;
    // An edit settles the matter even when it names no pass, and it may name an undone pass, which
    // the query below leaves out.
    if (const auto edit = editOf(address))
        return *edit;
    // The newest pass, not undone, whose lists hold the address.
    if (!listFormats_)
        listFormats_ = hasColumn("verdalix_pass_records", "format");
    // Where the format column is missing, a constant 0 stands in for it, so column 2 can be read
    // either way.
    Statement lists(db_,
                    std::string("SELECT r.pass, r.addresses, ") + (*listFormats_ ? "r.format" : "0") +
                        " FROM verdalix_pass_records r "
                        "JOIN verdalix_store_passes p ON p.id = r.pass "
                        "WHERE p.undone_at IS NULL AND r.first <= ?1 AND r.last >= ?1 ORDER BY r.pass DESC");
    lists.bind(1, address);
    while (lists.step()) {
        // first and last only narrow the rows: a list from a to m is read for c whether or not it
        // holds c. The search in the list decides, and the first hit is the newest pass because of
        // the descending order.
        const std::vector<std::string_view> in = listed(lists.text(1), lists.integer(2));
        if (std::binary_search(in.begin(), in.end(), address))
            return lists.integer(0);
    }
    return std::nullopt;
}

std::optional<StorePassRecord> StoreHistory::pass(long long id)
{
    // Undone passes are found as well, since records that undo() left in place still name theirs
    // through an edit.
    Statement st(db_, std::string("SELECT ") + kPassColumns + " FROM verdalix_store_passes WHERE id = ?1");
    st.bindInteger(1, id);
    if (!st.step())
        return std::nullopt;
    return readPass(st);
}

std::optional<StorePassRecord> StoreHistory::originOf(std::string_view address)
{
    const std::optional<long long> id = passOf(address);
    std::optional<StorePassRecord> origin = id ? pass(*id) : std::nullopt;
    // The source stays empty when no row of that pass lists the address, or when the sources table
    // does not exist.
    if (origin)
        origin->source = sourceOf(*id, address);
    return origin;
}

void StoreHistory::recordSources(long long pass, const std::vector<std::string_view>& addresses,
                                 const SourceOf& sources)
{
    // One row per file of the transaction's addresses: each file named once.
    std::map<std::string_view, std::vector<std::string_view>> byFile;
    // The map's keys are views of the strings that fileOf() points to, so these must stay in place
    // until the rows are written. An address with no known file is left out.
    for (std::string_view a : addresses)
        if (const std::string* file = sources.fileOf(a))
            byFile[*file].push_back(a);
    Statement insert(db_,
                     "INSERT INTO verdalix_address_sources (pass, source, first, last, addresses) "
                     "VALUES (?1, ?2, ?3, ?4, ?5)");
    for (auto& [file, listedHere] : byFile) {
        // Sorted here, as recordTransaction() calls this before it sorts its own copy.
        std::sort(listedHere.begin(), listedHere.end());
        std::string list;
        for (std::string_view a : listedHere)
            appendListed(list, a);
        insert.bindInteger(1, pass);
        insert.bind(2, file);
        insert.bind(3, listedHere.front());
        insert.bind(4, listedHere.back());
        insert.bindBlob(5, list);
        insert.run();
    }
}

std::optional<std::string> StoreHistory::sourceOf(long long pass, std::string_view address)
{
    if (!sources_)
        sources_ = hasColumn("verdalix_address_sources", "source");
    if (!*sources_)
        return std::nullopt;
    Statement rows(db_,
                   "SELECT source, addresses FROM verdalix_address_sources "
                   "WHERE pass = ?1 AND first <= ?2 AND last >= ?2");
    rows.bindInteger(1, pass);
    rows.bind(2, address);
    while (rows.step()) {
        // This table has no format column: its lists are written by appendListed(), which is
        // format 1.
        const std::vector<std::string_view> in = listed(rows.text(1), 1);
        if (std::binary_search(in.begin(), in.end(), address))
            return std::string(rows.text(0));
    }
    return std::nullopt;
}

std::vector<std::string> StoreHistory::addressesOf(long long pass)
{
    std::vector<std::string> out;
    if (!present())
        return out;
    if (!listFormats_)
        listFormats_ = hasColumn("verdalix_pass_records", "format");
    Statement lists(db_,
                    std::string("SELECT addresses, ") + (*listFormats_ ? "format" : "0") +
                        " FROM verdalix_pass_records WHERE pass = ?1");
    lists.bindInteger(1, pass);
    while (lists.step())
        for (std::string_view a : listed(lists.text(0), lists.integer(1)))
            out.emplace_back(a);
    // Each row is sorted in itself, but the rows of one pass may overlap, so the whole is sorted
    // again for the callers' binary searches.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> StoreHistory::unchangedRecords(long long id, StoredRecords& records, long long* changed)
{
    std::string stampText;
    std::string comment;
    // The code page the pass lower-cased post offices in, whatever the
    // locale now; a pass from before that was written down: either one.
    std::optional<text::CodePage> passCodePage;
    {
        if (!codePages_)
            codePages_ = hasColumn("verdalix_store_passes", "code_page");
        Statement st(db_,
                     std::string("SELECT stamps, comment, ") + (*codePages_ ? "code_page" : "NULL") +
                         " FROM verdalix_store_passes WHERE id = ?1");
        st.bindInteger(1, id);
        if (st.step()) {
            stampText = std::string(st.text(0));
            comment = std::string(st.text(1));
            // Any name but the one for code page 936 is read as UTF-8. A NULL leaves passCodePage
            // empty, and storedPostOffice() then accepts either reading.
            if (!st.isNull(2))
                passCodePage = st.text(2) == codePageName(text::CodePage::cp936()) ? text::CodePage::cp936()
                                                                                   : text::CodePage::utf8();
        }
    }
    const auto storedPostOffice = [&](std::string_view address, std::string_view postOffice) {
        if (passCodePage)
            return postOffice == postOffice_(address, *passCodePage);
        return postOffice == postOffice_(address, text::CodePage::utf8()) ||
            postOffice == postOffice_(address, text::CodePage::cp936());
    };
    std::vector<std::string> stamps = splitLines(stampText);
    // One pass can carry several stamps; they are sorted so that check() can look up a record's
    // time by binary search.
    std::sort(stamps.begin(), stamps.end());
    std::vector<std::string> unchanged;
    long long kept = 0;
    const auto check = [&](const std::string& address, bool renamed) {
        const std::optional<StoredFields> record = records.read(address);
        // A record that no longer exists is neither unchanged nor counted as changed.
        if (!record)
            return;
        const auto is = [](const FieldValue& value, std::string_view want) { return value && *value == want; };
        // The record must still carry the pass's comment, the post office derived from its
        // address, enabled as 1 and one of the pass's stamps. A missing value in any of them makes
        // it changed, and so does a rename.
        const bool same = !renamed && is(record->other, comment) && record->postOffice &&
            storedPostOffice(address, *record->postOffice) && is(record->enabled, "1") && record->datetime &&
            std::binary_search(stamps.begin(), stamps.end(), *record->datetime);
        if (same)
            unchanged.push_back(address);
        else
            ++kept;
    };
    // With id 7, an address without an edit falls back to 7 and is checked, as is one whose edit
    // names 7. An edit naming pass 9, or none, compares unequal, so the record is not this pass's
    // any more.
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
    // Still in byte order, as the search in undo() needs: the addresses came sorted, and the
    // second loop never adds one.
    return unchanged;
}

std::optional<UndoPlan> StoreHistory::planUndo(StoredRecords& records)
{
    if (!present())
        return std::nullopt;
    // The newest pass that is not undone and has added something; one that stored nothing is
    // passed over, so undoing reaches the last pass with an effect.
    Statement last(db_,
                   std::string("SELECT ") + kPassColumns +
                       " FROM verdalix_store_passes WHERE undone_at IS NULL AND added > 0 "
                       "ORDER BY id DESC LIMIT 1");
    if (!last.step())
        return std::nullopt;
    UndoPlan plan;
    plan.pass = readPass(last);
    requireEnded(plan.pass.id);
    // Nothing is written here. The plan holds only counts, and undo() works out the addresses
    // afresh.
    plan.removable = static_cast<long long>(unchangedRecords(plan.pass.id, records, &plan.changed).size());
    return plan;
}

long long StoreHistory::undo(const UndoPlan& plan, StoredRecords& records)
{
    {
        // The plan may be old by now: another process can have undone the pass since. No
        // transaction is opened in this method, so the caller must hold one for the removals,
        // edits and mark to stand or fall together.
        Statement undone(db_, "SELECT undone_at IS NOT NULL FROM verdalix_store_passes WHERE id = ?1");
        undone.bindInteger(1, plan.pass.id);
        if (!undone.step() || undone.integer(0) != 0)
            throw EDatabaseError("Store pass " + std::to_string(plan.pass.id) +
                                 " was undone meanwhile; nothing more was removed");
    }
    requireEnded(plan.pass.id);
    long long changed = 0;
    // Found again and not taken from the plan, so a record edited since the plan was made stays.
    const std::vector<std::string> removable = unchangedRecords(plan.pass.id, records, &changed);
    // The records that stay keep their history although the pass is undone.
    std::vector<std::string> staying;
    // Collected before anything is removed or edited, while the lists and edits still show the
    // state that removable was worked out from. Addresses that an edit has given to another pass,
    // or to none, are left alone.
    for (const std::string& address : addressesOf(plan.pass.id))
        if (!std::binary_search(removable.begin(), removable.end(), address) &&
            editOf(address).value_or(plan.pass.id) == plan.pass.id)
            staying.push_back(address);
    for (const std::string& address : removable)
        records.remove(address);
    // Once undone_at is set, passOf() no longer sees the pass's lists, but it still follows an
    // edit. If pass 7 stored a, b and c and b was changed later, a and c are removed, b gets an
    // edit naming 7, and the result is 2.
    for (const std::string& address : staying)
        setEdit(address, plan.pass.id);
    // From here on planUndo() passes over this pass, and recordTransaction() refuses to add to it.
    Statement mark(db_, "UPDATE verdalix_store_passes SET undone_at = ?2 WHERE id = ?1");
    mark.bindInteger(1, plan.pass.id);
    mark.bind(2, std::string_view(historyTimeNow()));
    mark.run();
    return static_cast<long long>(removable.size());
}

}  // namespace verdalix::store
