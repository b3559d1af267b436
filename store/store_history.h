// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the mail list file remembers of its store passes, in tables of its
// own beside `maillist`, which stays exactly as other programs know it:
//   verdalix_store_passes  one row per pass: when, its comment, the files
//                          imported since the pass before, how many records
//                          it added, the stamps it wrote, when it was undone,
//                          the code page it lower-cased post offices in;
//   verdalix_pass_records  the addresses each pass added, one row per
//                          transaction of the pass: sorted, each behind its
//                          length (format 1; lists of format 0, written
//                          before, end each address with a line feed), with
//                          the first and the last for finding an address
//                          quickly;
//   verdalix_address_sources  for addresses harvested from files: the file
//                          each came from (inside an archive, the archive
//                          and its member), one row per file and
//                          transaction, its addresses listed as above;
//   verdalix_origin_edits  what edits outside a pass changed: an address
//                          whose record was deleted or renamed (no pass), or
//                          that a renamed record now carries (its pass).
// Writing a pass's addresses once per transaction, not one row per record,
// keeps a pass of a million records about as fast as without a history.
// The tables are made by the first pass that needs them; every write here
// runs inside the caller's transaction, the one that writes the records.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "harvest_sources.h"
#include "mail_record.h"
#include "text/code_page.h"

namespace verdalix::store {

class Database;
class RunningPasses;
class Statement;

struct StorePassRecord {
    long long id = 0;
    std::string storedAt;  // local time, "YYYY-MM-DD HH:MM:SS"
    std::string comment;
    std::vector<std::string> files;
    long long added = 0;
    // For one address (originOf): the file it was harvested from, if known.
    std::optional<std::string> source;
};

// What undoing the last pass that added records would do.
struct UndoPlan {
    StorePassRecord pass;
    long long removable = 0;  // still exactly as the pass stored them
    long long changed = 0;  // changed since: kept
};

class StoreHistory {
public:
    using PostOfficeRule = std::function<std::string(std::string_view address, text::CodePage cp)>;
    // postOffice gives the post office a pass writes for an address in a
    // code page; passes are the running passes of the same file.
    StoreHistory(Database& db, PostOfficeRule postOffice, RunningPasses& passes);
    ~StoreHistory();

    // Whether the file has the history tables (looked up once, then kept).
    bool present();
    // After a rollback: the tables may have gone with it.
    void rolledBack();
    // Makes the tables when missing. Inside a write transaction.
    void ensureTables();

    // A new pass row, marked running until endPass; its id. cp is the code
    // page the pass lower-cases post offices in.
    long long beginPass(std::string_view comment, const std::vector<std::string>& files, text::CodePage cp);
    void endPass(long long pass) noexcept;
    // The records one transaction of the pass added, and the stamps the pass
    // wrote so far. Inside that transaction, before its commit.
    void recordTransaction(long long pass, std::vector<std::string_view> addresses,
                           const std::vector<std::string>& stamps, const SourceOf* sources = nullptr);

    // A record's key changed or the record went, outside any pass.
    void keyChanged(std::string_view from, std::string_view to);
    void forget(std::string_view address);

    // The pass that stored the record with this address, if any did.
    std::optional<StorePassRecord> originOf(std::string_view address);
    // Every address the pass added, in key order.
    std::vector<std::string> addressesOf(long long pass);
    // The last pass not undone that added records, and what its undo would
    // do. Throws when that pass, or one after it, is still running: a pass
    // is undone whole or not at all.
    std::optional<UndoPlan> planUndo(StoredRecords& records);
    // Removes the records of plan's pass still exactly as it stored them
    // and marks the pass undone. Inside a write transaction. Returns the
    // number removed. Throws, removing nothing, when the pass is no longer
    // the one to undo, or when a pass from it on is still running.
    long long undo(const UndoPlan& plan, StoredRecords& records);

private:
    std::optional<long long> passOf(std::string_view address);
    void recordSources(long long pass, const std::vector<std::string_view>& addresses, const SourceOf& sources);
    std::optional<std::string> sourceOf(long long pass, std::string_view address);
    // What an edit outside a pass says of the address: nothing (no edit),
    // no pass, or the pass its renamed record came from.
    std::optional<std::optional<long long>> editOf(std::string_view address);
    std::optional<StorePassRecord> pass(long long id);
    // The pass's records that are still exactly as it stored them, and the
    // number of its records that exist but changed.
    std::vector<std::string> unchangedRecords(long long pass, StoredRecords& records, long long* changed);
    void setEdit(std::string_view address, std::optional<long long> pass);
    void requireEnded(long long fromPass);
    // The columns added since the tables were first made, looked up once.
    bool hasColumn(const char* table, const char* column);

    Database& db_;
    PostOfficeRule postOffice_;
    RunningPasses& running_;
    std::optional<bool> present_;
    std::optional<bool> listFormats_;  // verdalix_pass_records.format
    std::optional<bool> codePages_;  // verdalix_store_passes.code_page
    std::optional<bool> sources_;  // verdalix_address_sources
    std::unique_ptr<Statement> editLookup_;
};

// The local time now as the history writes it.
std::string historyTimeNow();

}  // namespace verdalix::store
