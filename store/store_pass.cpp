// SPDX-License-Identifier: GPL-3.0-or-later
#include "store_pass.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <utility>

#include "text/errors.h"
#include "text/primitives.h"

namespace verdalix::store {

namespace {

// The fields a pass sets, found once by the names it writes them with.
struct PassFields {
    explicit PassFields(const MailTable& table)
        : address(table.fieldIndex(field::kAddress)), other(table.fieldIndex(field::kOther)),
          postOffice(table.fieldIndex(field::kPostOffice)), enabled(table.fieldIndex(field::kEnabled)),
          datetime(table.fieldIndex(field::kDatetime))
    {
    }
    int address, other, postOffice, enabled, datetime;
};

// The pass's own row in the history, made in its first transaction, and
// the addresses each transaction adds, written just before its commit; none
// on a table that cannot be written.
class PassHistory {
public:
    PassHistory(MailTable& table, std::string_view comment, const StoreOptions& options, text::CodePage cp)
        : table_(table), comment_(comment), files_(options.files), sources_(options.sources), cp_(cp)
    {
    }
    // The pass has ended, however: it is no longer seen running.
    ~PassHistory()
    {
        if (pass_)
            table_.history().endPass(*pass_);
    }
    PassHistory(const PassHistory&) = delete;
    PassHistory& operator=(const PassHistory&) = delete;
    // Called inside the batch, before the first record.
    void begin()
    {
        if (!table_.canModify())
            return;
        table_.history().ensureTables();
        pass_ = table_.history().beginPass(comment_, files_, cp_);
    }
    void stamped(const std::string& stamp)
    {
        if (stamps_.empty() || stamps_.back() != stamp)
            stamps_.push_back(stamp);
    }
    // The addresses of the records about to be committed.
    void aboutToCommit(std::vector<std::string_view> addresses)
    {
        if (pass_)
            table_.history().recordTransaction(*pass_, std::move(addresses), stamps_, sources_);
    }

private:
    MailTable& table_;
    std::string_view comment_;
    const std::vector<std::string>& files_;
    const SourceOf* sources_;
    text::CodePage cp_;
    std::optional<long long> pass_;
    std::vector<std::string> stamps_;
};

// The block list as it stands in the transaction open now: read again at
// the start of each transaction when another program changed the file, so an
// address blocked while the pass runs is not stored after its block.
class PassBlockList {
public:
    explicit PassBlockList(MailTable& table) : table_(table) {}
    void refresh() { blocked_ = &table_.blockList().current(); }
    bool contains(std::string_view line) const { return blocked_->contains(line); }

private:
    MailTable& table_;
    const BlockedAddresses* blocked_ = nullptr;
};

// After a pass that failed, no line was swept: an empty line found stored
// stays in the pane like any line stored already.
void unswept(StoreSummary& summary)
{
    summary.alreadyStored += summary.emptySwept;
    summary.emptySwept = 0;
}

// One record after the other, in the pane's order. The lines of records
// posted since the last commit are blanked only once the commit holds, so a
// commit that fails leaves them in the pane as they were.
void storeLineByLine(text::Pane& right, MailTable& table, const PassFields& f, std::string_view comment,
                     const StampFormat& stamp, text::CodePage cp, const StoreOptions& options, StoreSummary& summary)
{
    std::vector<long long> uncommitted;
    long long uncommittedRepeats = 0;  // repeats of lines not committed yet
    // The lines this pass stored, and whether their commit has held.
    std::unordered_map<std::string, bool> storedThisPass;
    PassBlockList blocked(table);
    PassHistory history(table, comment, options, cp);
    try {
        WriteBatch::run(table, [&](WriteBatch& batch) {
            batch.afterBegin = [&] { blocked.refresh(); };
            batch.beforeCommit = [&] {
                std::vector<std::string_view> addresses;
                addresses.reserve(uncommitted.size());
                for (long long i : uncommitted)
                    addresses.push_back(right.read(i));
                history.aboutToCommit(std::move(addresses));
            };
            batch.onCommitted = [&] {
                for (long long i : uncommitted) {
                    storedThisPass[std::string(right.read(i))] = true;
                    right.blank(i);
                }
                summary.stored += static_cast<long long>(uncommitted.size());
                summary.repeated += std::exchange(uncommittedRepeats, 0);
                uncommitted.clear();
            };
            batch.onRolledBack = [&] {
                // Not stored after all: neither they nor their repeats count.
                for (long long i : uncommitted)
                    storedThisPass.erase(std::string(right.read(i)));
                uncommitted.clear();
                uncommittedRepeats = 0;
            };
            blocked.refresh();
            history.begin();
            const auto n = static_cast<long long>(right.count());
            long long i = 0;
            if (options.progress)
                batch.betweenTransactions = [&] {
                    options.progress(static_cast<std::size_t>(i), static_cast<std::size_t>(n));
                };
            for (; i < n; ++i) {
                const std::string s(right.read(i));
                std::string p = postOfficeOf(s, cp);
                if (blocked.contains(s)) {
                    ++summary.blocked;
                    continue;
                }
                if (table.findKey(s)) {
                    if (const auto stored = storedThisPass.find(s); stored != storedThisPass.end())
                        ++(stored->second ? summary.repeated : uncommittedRepeats);
                    else if (s.empty())
                        ++summary.emptySwept;
                    else
                        ++summary.alreadyStored;
                    continue;
                }
                const std::string when = stamp.stampNow();
                table.insert();
                table.setField(f.address, s);
                table.setField(f.other, std::string(comment));
                table.setField(f.postOffice, p);
                table.setField(f.enabled, std::string("1"));
                table.setField(f.datetime, when);
                table.post();
                history.stamped(when);
                storedThisPass.emplace(s, false);
                uncommitted.push_back(i);
                batch.commitIfDue();
            }
        });
    } catch (...) {
        unswept(summary);
        throw;
    }
    right.sweep();
}

// The same outcome with the records written in key order, which touches
// each page of the table's index about once instead of once per record:
// harvested addresses come in no order. Of equal lines only the first can
// be new (a lookup of a later one finds the record the first one made), and
// a line whose key is stored already is found by the insert itself.
void storeInKeyOrder(text::Pane& right, MailTable& table, const PassFields& f, std::string_view comment,
                     const StampFormat& stamp, text::CodePage cp, const StoreOptions& options, StoreSummary& summary)
{
    table.settle();  // what the first lookup of a line-by-line pass does
    const std::size_t n = right.count();
    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return right.read(a) < right.read(b); });

    // A group is the lines equal to one another; only its first line (in
    // the pane's order) is ever written, the others repeat it.
    enum Outcome : std::uint8_t { Repeated, Unwritten, Written, Committed, Found, Blocked };
    std::vector<Outcome> outcome(n, Repeated);
    for (std::size_t k = 0; k < n; ++k)
        if (k == 0 || right.read(order[k]) != right.read(order[k - 1]))
            outcome[order[k]] = Unwritten;
    // The stamps are read in the pane's order, one for each line that may be
    // new, as a pass line by line reads them: they rise down the pane.
    std::vector<std::string> stamps;
    std::vector<std::uint32_t> stampOf(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (outcome[i] != Unwritten)
            continue;
        std::string now = stamp.stampNow();
        if (stamps.empty() || stamps.back() != now)
            stamps.push_back(std::move(now));
        stampOf[i] = static_cast<std::uint32_t>(stamps.size() - 1);
    }
    PassBlockList blocked(table);
    std::vector<std::uint32_t> written;
    const std::string lastLine(right.read(static_cast<long long>(n - 1)));
    PassHistory history(table, comment, options, cp);
    // Counts the lines by what became of them. Lines whose group the pass
    // did not settle (not reached, or rolled back) are not counted; a repeat
    // counts as one only when its first line was stored.
    const auto countOutcomes = [&] {
        Outcome group = Unwritten;
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint32_t i = order[k];
            const bool first = outcome[i] != Repeated;
            if (first)
                group = outcome[i];
            if (group == Unwritten || group == Written)
                continue;
            if (group == Committed)
                ++(first ? summary.stored : summary.repeated);
            else if (group == Blocked)
                ++summary.blocked;
            else if (right.read(i).empty())
                ++summary.emptySwept;
            else
                ++summary.alreadyStored;
        }
    };
    // Every line whose record was committed leaves the pane, wherever it
    // stands: a line is either stored or left as it was.
    const auto blankCommitted = [&] {
        for (std::size_t i = 0; i < n; ++i)
            if (outcome[i] == Committed)
                right.blank(static_cast<long long>(i));
    };
    try {
        WriteBatch::run(table, [&](WriteBatch& batch) {
            batch.afterBegin = [&] { blocked.refresh(); };
            batch.beforeCommit = [&] {
                std::vector<std::string_view> addresses;
                addresses.reserve(written.size());
                for (std::uint32_t i : written)
                    addresses.push_back(right.read(i));
                history.aboutToCommit(std::move(addresses));
            };
            batch.onCommitted = [&] {
                for (std::uint32_t i : written)
                    outcome[i] = Committed;
                written.clear();
            };
            batch.onRolledBack = [&] {
                for (std::uint32_t i : written)
                    outcome[i] = Unwritten;
                written.clear();
            };
            blocked.refresh();
            history.begin();
            std::size_t done = 0;
            if (options.progress)
                batch.betweenTransactions = [&] { options.progress(done, n); };
            Record record(table.fields().size());
            record[static_cast<std::size_t>(f.other)] = std::string(comment);
            record[static_cast<std::size_t>(f.enabled)] = std::string("1");
            for (std::uint32_t i : order) {
                ++done;
                if (outcome[i] != Unwritten)
                    continue;
                const std::string_view s = right.read(i);
                if (blocked.contains(s)) {
                    outcome[i] = Blocked;
                    continue;
                }
                auto& address = record[static_cast<std::size_t>(f.address)];
                auto& postOffice = record[static_cast<std::size_t>(f.postOffice)];
                auto& datetime = record[static_cast<std::size_t>(f.datetime)];
                address = std::string(s);
                postOffice = postOfficeOf(s, cp);
                datetime = stamps[stampOf[i]];
                if (table.insertIfAbsent(record)) {
                    history.stamped(*datetime);
                    outcome[i] = Written;
                    written.push_back(i);
                } else {
                    outcome[i] = Found;
                }
                batch.commitIfDue();
            }
        });
    } catch (...) {
        // Nothing is swept; the lines of records that did not reach the
        // table stand as they were, and a second pass stores them.
        countOutcomes();
        unswept(summary);
        blankCommitted();
        throw;
    }
    countOutcomes();
    blankCommitted();
    right.sweep();
    table.findKey(lastLine);  // the record a line-by-line pass ends on
}

}  // namespace

std::string StoreSummary::line() const
{
    return "stored=" + std::to_string(stored) + " already-stored=" + std::to_string(alreadyStored) +
        " repeated=" + std::to_string(repeated) + " empty-swept=" + std::to_string(emptySwept) +
        " blocked=" + std::to_string(blocked);
}

void storeLines(text::Pane& right, MailTable& table, std::string_view comment, const StampFormat& stamp,
                text::CodePage cp, const StoreOptions& options)
{
    StoreSummary local;
    StoreSummary& summary = options.summary ? *options.summary : local;
    summary = {};
    if (right.count() == 0)
        return;
    const PassFields fields(table);
    if (table.canStoreInKeyOrder() && right.count() < UINT32_MAX)
        storeInKeyOrder(right, table, fields, comment, stamp, cp, options, summary);
    else
        storeLineByLine(right, table, fields, comment, stamp, cp, options, summary);
}

}  // namespace verdalix::store
