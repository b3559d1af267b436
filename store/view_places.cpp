// SPDX-License-Identifier: GPL-3.0-or-later
#include "view_places.h"

#include <algorithm>

#include "mail_list_queries.h"
#include "mail_list_view.h"
#include "sqlite_db.h"
#include "text/primitives.h"

namespace verdalix::store {

using Query = MailListQueries::Query;

ViewPlaces::ViewPlaces(Table table) : table_(std::move(table)) {}

ViewPlaces::~ViewPlaces() = default;

void ViewPlaces::changed()
{
    ++version_;
    count_.reset();
    countAhead_.reset();
}

void ViewPlaces::changedBy(long long viewRecords, const FieldValue& changedKey, bool inPass)
{
    const std::optional<long long> count = count_;
    // The ladder's places move past one record of a plain table; a pass's
    // many records drop it instead.
    const bool followable = table_.plain && !inPass && changedKey && viewRecords >= -1 && viewRecords <= 1;
    // Asked of the engine only then: a pass changes the table record by record.
    const long long fileVersion = followable ? table_.db.dataVersion() : 0;
    if (followable)
        adoptKeysAhead(fileVersion);
    const bool ladderFollows = followable && ladder_.holdsFor(version_, fileVersion);
    // Keys still being found beside the table follow too, once found.
    std::optional<PendingCount> ahead;
    if (followable && countAhead_ && countAhead_->countTaken && countAhead_->tableVersion == version_ &&
        countAhead_->fileVersion == fileVersion) {
        ahead.emplace(std::move(*countAhead_));
        countAhead_.reset();
    }
    changed();
    if (count)
        count_ = *count + viewRecords;
    if (ladderFollows)
        ladder_.follow(*changedKey, static_cast<int>(viewRecords), version_);
    if (ahead) {
        if (viewRecords != 0)
            ahead->changes.emplace_back(*changedKey, static_cast<int>(viewRecords));
        ahead->tableVersion = version_;
        countAhead_ = std::move(ahead);
    }
}

void ViewPlaces::startCountAhead()
{
    if (count_ || countAhead_ || !table_.writable || !table_.view.holdsEveryRecord())
        return;
    Statement mode(table_.db, "PRAGMA journal_mode");
    if (!mode.step() || !text::equalNoCase(mode.text(0), "wal", table_.cp))
        return;
    // The file's version is taken before the count's read begins: a commit
    // between the two shows as a change when the count is asked for.
    const long long fileVersion = table_.db.dataVersion();
    PendingCount pending;
    pending.count =
        std::make_unique<CountAhead>(table_.path, MailListQueries::countAllSql(),
                                     CountAhead::KeySteps {table_.queries.firstKeySql(), table_.queries.keyStepSql()});
    pending.tableVersion = version_;
    pending.fileVersion = fileVersion;
    countAhead_ = std::move(pending);
}

long long ViewPlaces::count()
{
    // A count holds until another connection commits; the table's own
    // changes keep it (changedBy) or drop it.
    const long long fileVersion = table_.db.dataVersion();
    if (count_ && countFileVersion_ == fileVersion)
        return *count_;
    if (countAhead_ && !countAhead_->countTaken) {
        // The count made beside the table holds when nothing changed since
        // it began: not through this table, nor through another connection.
        // The keys found with it are taken later, as they are needed.
        PendingCount& ahead = *countAhead_;
        ahead.countTaken = true;
        if (ahead.tableVersion == version_ && table_.view.holdsEveryRecord() && ahead.fileVersion == fileVersion) {
            if (const std::optional<long long> n = ahead.count->result()) {
                count_ = *n;
                countFileVersion_ = fileVersion;
                return *n;
            }
        }
        countAhead_.reset();
    }
    const long long n = table_.queries.count();
    count_.reset();
    if (n >= 0) {
        count_ = n;
        countFileVersion_ = fileVersion;
    }
    return n;
}

std::optional<long long> ViewPlaces::countIfAtMost(long long bound)
{
    const long long fileVersion = table_.db.dataVersion();
    if (count_ && countFileVersion_ == fileVersion)
        return *count_;
    count_.reset();
    if (countAhead_ && (countAhead_->countTaken || countAhead_->count->counted()))
        return count();
    // Counting no further than just past bound reads as many records, not
    // the whole view.
    const long long n = table_.queries.countUpTo(bound + 1);
    if (n < 0)
        return count();
    if (n > bound) {
        startCountAhead();
        return std::nullopt;
    }
    count_ = n;
    countFileVersion_ = fileVersion;
    return n;
}

bool ViewPlaces::countIsCurrent()
{
    return count_ && countFileVersion_ == table_.db.dataVersion();
}

long long ViewPlaces::placeOf(std::string_view k)
{
    // Counting the records before a key walks them all: near the end of a
    // large view (a record just added or deleted there, say) the few after
    // it are counted instead, when the view's count is known and current.
    constexpr long long kNearEnd = 4096;
    if (countIsCurrent()) {
        if (const long long after = table_.queries.countAtOrAfter(k, kNearEnd); after < kNearEnd)
            return *count_ - after;
    }
    if (const std::optional<long long> place = placeFromLadder(k))
        return *place;
    return table_.queries.countBefore(k);
}

std::optional<long long> ViewPlaces::placeFromLadder(std::string_view k)
{
    // The ladder's keys are compared byte by byte, the view's order only
    // in a plain table.
    if (!table_.plain)
        return std::nullopt;
    currentLadder();
    // Climbing up to the key walks no more records than counting the
    // records before it would.
    while (ladder_.empty() || ladder_.top().key <= k) {
        if (!climbOnce())
            break;
    }
    const PlaceLadder::Rung* below = ladder_.atOrBeforeKey(k);
    if (!below)
        return std::nullopt;
    // Rungs stand about kStep records apart; wider where records went.
    constexpr long long kMost = 4 * PlaceLadder::kStep;
    const long long between = table_.queries.countFromTo(below->key, k, kMost);
    if (between >= kMost)
        return std::nullopt;
    return below->place + between;
}

std::optional<long long> ViewPlaces::placeNear(std::string_view k, std::string_view near, long long nearPlace)
{
    // The records from the lower of the two keys up to the higher one,
    // counted up to a bound; k is in the view, and near was at nearPlace
    // before k came.
    constexpr long long kNear = 4096;
    if (k > near) {
        if (const long long n = table_.queries.countFromTo(near, k, kNear); n < kNear)
            return nearPlace + n;
    } else if (k < near) {
        if (const long long n = table_.queries.countFromTo(k, near, kNear); n < kNear)
            return nearPlace + 1 - n;
    }
    return std::nullopt;
}

std::vector<Record> ViewPlaces::readRange(long long offset, long long limit)
{
    return table_.queries.readRows(Query::Range, std::nullopt, limit, offset, false);
}

std::vector<Record> ViewPlaces::readRangeFromEnd(long long offsetFromEnd, long long limit)
{
    return table_.queries.readRows(Query::RangeFromEnd, std::nullopt, limit, offsetFromEnd, true);
}

std::vector<Record> ViewPlaces::readAt(long long offset, long long limit, long long viewCount)
{
    constexpr long long kStep = PlaceLadder::kStep;
    // Counted from the end, the records wanted are those before the view's
    // end: no more than there are.
    limit = std::min(limit, viewCount - offset);
    if (offset < 0 || limit <= 0)
        return {};
    const long long fromEnd = viewCount - (offset + limit);
    const long long direct = std::min(offset, fromEnd);
    if (direct >= kStep) {
        currentLadder();
        // The ladder is climbed only as far as the skip it saves: a read far
        // from every key known costs what counting from an end would.
        if (offset - std::max(0LL, ladder_.reach()) <= direct) {
            while (ladder_.reach() + kStep <= offset && climbOnce()) {}
        }
        if (const PlaceLadder::Rung* below = ladder_.atOrBefore(offset); below && offset - below->place < direct)
            return table_.queries.readRows(Query::RangeFromKey, std::string_view(below->key), limit,
                                           offset - below->place, false);
    }
    return offset <= fromEnd ? readRange(offset, limit) : readRangeFromEnd(fromEnd, limit);
}

void ViewPlaces::currentLadder()
{
    const long long fileVersion = table_.db.dataVersion();
    ladder_.keepFor(version_, fileVersion);
    adoptKeysAhead(fileVersion);
}

void ViewPlaces::adoptKeysAhead(long long fileVersion)
{
    if (!countAhead_ || !countAhead_->countTaken || !countAhead_->count->keysDone())
        return;
    const PendingCount ahead = std::move(*countAhead_);
    countAhead_.reset();
    if (ahead.tableVersion != version_ || ahead.fileVersion != fileVersion)
        return;
    PlaceLadder found;
    found.keepFor(version_, fileVersion);
    for (PlaceLadder::Rung& rung : ahead.count->takeKeys())
        found.add(rung.place, std::move(rung.key));
    for (const auto& [key, by] : ahead.changes)
        found.follow(key, by, version_);
    ladder_.keepFor(version_, fileVersion);
    if (found.reach() > ladder_.reach())
        ladder_ = std::move(found);
}

bool ViewPlaces::climbOnce()
{
    const bool first = ladder_.empty();
    const std::vector<Record> found = first
        ? readRange(0, 1)
        : table_.queries.readRows(Query::RangeFromKey, std::string_view(ladder_.top().key), 1, PlaceLadder::kStep,
                                  false);
    // A record without a key (another program's) cannot be read from.
    const FieldValue* key = found.empty() ? nullptr : &found.front()[static_cast<std::size_t>(table_.keyField)];
    if (!key || !*key)
        return false;
    ladder_.add(first ? 0 : ladder_.reach() + PlaceLadder::kStep, **key);
    return true;
}

}  // namespace verdalix::store
