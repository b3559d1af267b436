// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the records of the mail list's view stand: the view's count (made
// ahead on a thread of its own where it can be, CountAhead), the keys known
// at places far into the view (PlaceLadder), the place of a key, and reads
// at a place by the shortest way there. What is known holds for one version
// of the view, which the table moves on with each change it makes, and
// until another connection commits to the file.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "count_ahead.h"
#include "mail_record.h"
#include "place_ladder.h"
#include "text/code_page.h"

namespace verdalix::store {

class Database;
class MailListQueries;
class MailListView;

class ViewPlaces {
public:
    struct Table {
        Database& db;
        MailListQueries& queries;
        const MailListView& view;
        std::string path;
        bool plain = false;  // see MailListSchema: the ladder's keys sort byte by byte only there
        bool writable = false;
        int keyField = 0;
        text::CodePage cp;
    };
    explicit ViewPlaces(Table table);
    // Stops a count still made ahead.
    ~ViewPlaces();
    ViewPlaces(const ViewPlaces&) = delete;
    ViewPlaces& operator=(const ViewPlaces&) = delete;

    // Grows with each change of what the view may hold.
    unsigned long long version() const { return version_; }

    // The number of records of the view; -1 when the engine cannot tell.
    long long count();
    // count() when it is at hand without waiting for the count made ahead,
    // or when the view holds at most bound records; none otherwise, and the
    // rest is then counted ahead where it can be (startCountAhead).
    std::optional<long long> countIfAtMost(long long bound);
    // Begins counting the view on a thread of its own: only while the view
    // holds every record of a file this process writes in WAL mode.
    void startCountAhead();
    // Whether the count is known and no other connection has committed
    // since it was made: places found from it hold.
    bool countIsCurrent();
    // The count as known, current or not; and the same put back after a
    // change that moved no record of the view.
    std::optional<long long> knownCount() const { return count_; }
    void keepCount(std::optional<long long> count) { count_ = count; }

    // The place in the view of the record with key k (present in it).
    long long placeOf(std::string_view k);
    // The place of a new record with key k, from the place near had before
    // k was added, when few records stand between the two keys.
    std::optional<long long> placeNear(std::string_view k, std::string_view near, long long nearPlace);

    // The records of the view from the offset-th on, at most limit of them.
    std::vector<Record> readRange(long long offset, long long limit);
    // The same by the shortest way to the offset-th record of a view of
    // viewCount records: from the start, from the end, or from a known key
    // near it.
    std::vector<Record> readAt(long long offset, long long limit, long long viewCount);

    // What the view holds changed: nothing known holds.
    void changed();
    // A change that added viewRecords records to the view (removed, when
    // negative): a count known before it stays known, and one record's
    // addition or removal outside a pass moves the places after its key.
    // changedKey: the key of that one record, when known.
    void changedBy(long long viewRecords, const FieldValue& changedKey, bool inPass);

private:
    struct PendingCount {
        std::unique_ptr<CountAhead> count;
        unsigned long long tableVersion = 0;  // version_ at its start, then at each change in `changes`
        long long fileVersion = 0;  // the connection's data version at its start
        bool countTaken = false;
        // The table's own single additions (+1) and removals (-1) since the
        // count was taken, which the keys found beside it follow.
        std::vector<std::pair<std::string, int>> changes;
    };

    // The records counted from the end: those before the last
    // offsetFromEnd ones, at most limit of them, in key order.
    std::vector<Record> readRangeFromEnd(long long offsetFromEnd, long long limit);
    // The place of key k counted from the ladder's key below it; none in a
    // table that is not plain, or far from every key known.
    std::optional<long long> placeFromLadder(std::string_view k);
    // Forgets the ladder's keys unless they hold for this view and file.
    void currentLadder();
    // Adds the ladder's next key; false when the view ends before it.
    bool climbOnce();
    // Takes the keys found beside the table once they are found and still
    // hold, when they reach further than the ladder.
    void adoptKeysAhead(long long fileVersion);

    Table table_;
    unsigned long long version_ = 0;
    std::optional<long long> count_;
    long long countFileVersion_ = 0;  // the connection's data version when counted
    std::optional<PendingCount> countAhead_;
    PlaceLadder ladder_;
};

}  // namespace verdalix::store
