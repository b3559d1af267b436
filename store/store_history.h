#pragma once
// What the mail list file remembers of its store passes, in tables of its
// own beside `maillist`, which stays exactly as other programs know it:
//   verdalix_store_passes  one row per pass: when, its comment, the files
//                          imported since the pass before, how many records
//                          it added, and when it was undone;
//   verdalix_origins       one row per record a pass stored: the pass, and
//                          the values the pass wrote that can change later
//                          (the address as stored, as the key may change).
// The tables are made by the first pass that needs them. Every write here
// runs inside the caller's transaction, the one that writes the records.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace verdalix::store {

class Database;
class Statement;

struct StorePassRecord {
    long long id = 0;
    std::string storedAt;  // local time, "YYYY-MM-DD HH:MM:SS"
    std::string comment;
    std::vector<std::string> files;
    long long added = 0;
};

// The quoted names of the maillist columns a pass writes.
struct StoredColumns {
    std::string address, other, postOffice, enabled, datetime;
};

// What undoing the last pass that added records would do.
struct UndoPlan {
    StorePassRecord pass;
    long long removable = 0;  // still exactly as the pass stored them
    long long changed = 0;    // changed since: kept
};

class StoreHistory {
public:
    explicit StoreHistory(Database& db);
    ~StoreHistory();

    // Whether the file has the history tables (looked up once, then kept).
    bool present();
    // After a rollback: the tables may have gone with it.
    void rolledBack();
    // Makes the tables when missing. Inside a write transaction.
    void ensureTables();

    // A new pass row; its id.
    long long beginPass(std::string_view comment, const std::vector<std::string>& files);
    void recordStored(long long pass, std::string_view address, std::string_view postOffice,
                      std::string_view stamp);
    void countAdded(long long pass, long long records);

    // A record's key changed or the record went, outside any pass.
    void keyChanged(std::string_view from, std::string_view to);
    void forget(std::string_view address);

    // The pass that stored the record with this address, if any did.
    std::optional<StorePassRecord> originOf(std::string_view address);
    // The last pass not undone that added records, and what its undo would do.
    std::optional<UndoPlan> planUndo(const StoredColumns& columns);
    // Removes the records of plan's pass still exactly as it stored them
    // and marks the pass undone. Inside a write transaction. Returns the
    // number removed.
    long long undo(const UndoPlan& plan, const StoredColumns& columns);

private:
    std::string unchangedRecords(const StoredColumns& columns) const;

    Database& db_;
    std::optional<bool> present_;
    std::unique_ptr<Statement> insertOrigin_;
};

// The local time now as the history writes it.
std::string historyTimeNow();

}  // namespace verdalix::store
