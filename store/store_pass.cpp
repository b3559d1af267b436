// SPDX-License-Identifier: GPL-3.0-or-later
#include "store_pass.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <utility>

#include "text/errors.h"
#include "text/primitives.h"

namespace verdalix::store {

namespace {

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

// What became of each line of the pane, whichever order the pass writes in.
// A line written in the open transaction, or repeating one that was, is
// settled by the transaction's commit (stored, repeated) or its rollback
// (unreached: neither counts).
class LineOutcomes {
public:
    enum Outcome : std::uint8_t { Unreached, Written, RepeatPending, Committed, Repeated, Found, Blocked };

    explicit LineOutcomes(std::size_t lines) : outcome_(lines, Unreached) {}
    Outcome operator[](std::size_t i) const { return outcome_[i]; }

    void found(std::size_t i) { outcome_[i] = Found; }
    void blocked(std::size_t i) { outcome_[i] = Blocked; }
    void written(std::size_t i)
    {
        outcome_[i] = Written;
        written_.push_back(i);
    }
    // A line equal to `first`, a line this pass wrote.
    void repeats(std::size_t i, std::size_t first)
    {
        if (outcome_[first] == Committed) {
            outcome_[i] = Repeated;
        } else {
            outcome_[i] = RepeatPending;
            repeats_.push_back(i);
        }
    }
    // The lines written since the last commit.
    const std::vector<std::size_t>& uncommitted() const { return written_; }
    void committed() { settle(Committed, Repeated); }
    void rolledBack() { settle(Unreached, Unreached); }

    // Counts the lines by what became of them; lines not settled are not
    // counted. After a pass that failed nothing was swept: an empty line
    // found stored stays in the pane like any line found.
    void count(const text::Pane& right, bool swept, StoreSummary& summary) const
    {
        for (std::size_t i = 0; i < outcome_.size(); ++i) {
            switch (outcome_[i]) {
            case Committed:
                ++summary.stored;
                break;
            case Repeated:
                ++summary.repeated;
                break;
            case Blocked:
                ++summary.blocked;
                break;
            case Found:
                ++(swept && right.read(static_cast<long long>(i)).empty() ? summary.emptySwept : summary.alreadyStored);
                break;
            default:
                break;
            }
        }
    }
    // Every line whose record was committed leaves the pane, wherever it
    // stands: a line is either stored or left as it was.
    void blankCommitted(text::Pane& right) const
    {
        for (std::size_t i = 0; i < outcome_.size(); ++i)
            if (outcome_[i] == Committed)
                right.blank(static_cast<long long>(i));
    }

private:
    void settle(Outcome written, Outcome repeats)
    {
        for (std::size_t i : written_)
            outcome_[i] = written;
        for (std::size_t i : repeats_)
            outcome_[i] = repeats;
        written_.clear();
        repeats_.clear();
    }

    std::vector<Outcome> outcome_;
    std::vector<std::size_t> written_, repeats_;  // since the last commit
};

// While a pass runs, a record that fails to post is reported (the table's
// onPostError, which may ask the person) only once what the pass wrote so far
// has reached the disk; a commit that fails is the worse news and goes on
// instead. Meanwhile the views show what the pass has stored.
class CommitBeforeAsking {
public:
    CommitBeforeAsking(MailTable& table, WriteBatch& batch) : table_(table), asker_(table.onPostError)
    {
        table_.onPostError = [this, &batch](MailTable& t, const EDatabaseError& e, PostErrorAction& action) {
            if (batch.holdsTransaction()) {
                if (std::exception_ptr commitError = batch.commitBeforeReport())
                    std::rethrow_exception(commitError);
                t.showStoredSoFar();
            }
            if (asker_)
                asker_(t, e, action);
        };
    }
    ~CommitBeforeAsking() { table_.onPostError = std::move(asker_); }
    CommitBeforeAsking(const CommitBeforeAsking&) = delete;
    CommitBeforeAsking& operator=(const CommitBeforeAsking&) = delete;

private:
    MailTable& table_;
    PostErrorHandler asker_;
};

// The transactions of a pass, in either order: the block list as each one
// begins, the history of the records each one adds (written just before its
// commit), the lines' outcomes settled by its commit or rollback, and the
// progress told between two of them.
class PassRun {
public:
    PassRun(text::Pane& right, MailTable& table, std::string_view comment, const StoreOptions& options,
            text::CodePage cp)
        : right_(right), table_(table), options_(options), history_(table, comment, options, cp), blocked_(table),
          outcomes_(right.count())
    {
    }
    LineOutcomes& outcomes() { return outcomes_; }
    bool isBlocked(std::string_view line) const { return blocked_.contains(line); }
    void stamped(const std::string& stamp) { history_.stamped(stamp); }

    using Lines = std::vector<std::size_t>;
    // Runs body in the pass's batch; `done` tells how many lines it has dealt
    // with. whenCommitted and whenRolledBack hear of the lines written in the
    // transaction just committed or rolled back, before their outcomes
    // settle.
    void run(const std::function<std::size_t()>& done, const std::function<void(WriteBatch&)>& body,
             const std::function<void(const Lines&)>& whenCommitted = {},
             const std::function<void(const Lines&)>& whenRolledBack = {})
    {
        WriteBatch::run(table_, [&](WriteBatch& batch) {
            batch.afterBegin = [&] { blocked_.refresh(); };
            batch.beforeCommit = [&] {
                std::vector<std::string_view> addresses;
                addresses.reserve(outcomes_.uncommitted().size());
                for (std::size_t i : outcomes_.uncommitted())
                    addresses.push_back(right_.read(static_cast<long long>(i)));
                history_.aboutToCommit(std::move(addresses));
            };
            batch.onCommitted = [&] {
                if (whenCommitted)
                    whenCommitted(outcomes_.uncommitted());
                outcomes_.committed();
            };
            batch.onRolledBack = [&] {
                if (whenRolledBack)
                    whenRolledBack(outcomes_.uncommitted());
                outcomes_.rolledBack();
            };
            blocked_.refresh();
            history_.begin();
            if (options_.progress)
                batch.betweenTransactions = [&] { options_.progress(done(), right_.count()); };
            const CommitBeforeAsking asking(table_, batch);
            body(batch);
        });
    }

private:
    text::Pane& right_;
    MailTable& table_;
    const StoreOptions& options_;
    PassHistory history_;
    PassBlockList blocked_;
    LineOutcomes outcomes_;
};

// One record after the other, in the pane's order. The lines of records
// posted since the last commit are blanked only once the commit holds, so a
// commit that fails leaves them in the pane as they were.
void storeLineByLine(text::Pane& right, MailTable& table, const RecordFields& f, std::string_view comment,
                     const StampFormat& stamp, text::CodePage cp, const StoreOptions& options, StoreSummary& summary)
{
    PassRun pass(right, table, comment, options, cp);
    LineOutcomes& outcomes = pass.outcomes();
    // The lines this pass wrote: the first of each text.
    std::unordered_map<std::string, std::size_t> writtenThisPass;
    const std::size_t n = right.count();
    std::size_t i = 0;
    try {
        pass.run([&] { return i; },
                 [&](WriteBatch& batch) {
                     for (; i < n; ++i) {
                         const std::string s(right.read(static_cast<long long>(i)));
                         std::string p = postOfficeOf(s, cp);
                         if (pass.isBlocked(s)) {
                             outcomes.blocked(i);
                             continue;
                         }
                         if (table.findKey(s)) {
                             if (const auto first = writtenThisPass.find(s); first != writtenThisPass.end())
                                 outcomes.repeats(i, first->second);
                             else
                                 outcomes.found(i);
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
                         // A table of another program's may undo or change an
                         // insert of its own accord (a trigger): what it does
                         // not hold is not stored, and its line stays.
                         if (!table.stores(s))
                             throw EDatabaseError(MailTable::notKeptMessage(s));
                         pass.stamped(when);
                         writtenThisPass.emplace(s, i);
                         outcomes.written(i);
                         batch.commitIfDue();
                     }
                 },
                 [&](const PassRun::Lines& committed) {
                     for (std::size_t line : committed)
                         right.blank(static_cast<long long>(line));
                 },
                 [&](const PassRun::Lines& rolledBack) {
                     // Not written after all: a later equal line is new again.
                     for (std::size_t line : rolledBack)
                         writtenThisPass.erase(std::string(right.read(static_cast<long long>(line))));
                 });
    } catch (...) {
        outcomes.count(right, false, summary);
        throw;
    }
    outcomes.count(right, true, summary);
    right.sweep();
}

// The pane's lines in key (byte) order, equal lines in the pane's order.
// Sorted by their first sixteen bytes, the whole lines compared only where
// those are equal: most comparisons touch no line at all.
std::vector<std::uint32_t> linesInKeyOrder(const text::Pane& right)
{
    struct Entry {
        std::uint64_t head, next;  // the first sixteen bytes, big-endian, zero-padded
        std::uint32_t line;
    };
    const auto bytesAt = [](std::string_view s, std::size_t from) {
        std::uint64_t v = 0;
        for (std::size_t k = from; k < from + 8; ++k)
            v = v << 8 | (k < s.size() ? static_cast<unsigned char>(s[k]) : 0u);
        return v;
    };
    const std::size_t n = right.count();
    std::vector<Entry> entries(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view s = right.read(static_cast<long long>(i));
        entries[i] = {bytesAt(s, 0), bytesAt(s, 8), static_cast<std::uint32_t>(i)};
    }
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.head != b.head)
            return a.head < b.head;
        if (a.next != b.next)
            return a.next < b.next;
        const std::string_view x = right.read(a.line), y = right.read(b.line);
        return x != y ? x < y : a.line < b.line;
    });
    std::vector<std::uint32_t> order(n);
    for (std::size_t k = 0; k < n; ++k)
        order[k] = entries[k].line;
    return order;
}

// A line of the pane as the key-order pass meets it: its text, its number,
// and the stamp its record gets, or none for a line repeating the line
// before it in key order.
struct KeyedLine {
    static constexpr std::uint32_t kRepeat = UINT32_MAX;
    std::string_view text;
    std::uint32_t line;
    std::uint32_t stamp;
};

// The pane's lines in key order with what the pass needs of each, gathered
// in tight loops before the pass: met in the pass's loop, each random read
// would wait alone behind the table's work. The stamps are read in the
// pane's order, one for each first line of a group, as a pass line by line
// reads them: they rise down the pane.
std::vector<KeyedLine> keyedLines(const text::Pane& right, const StampFormat& stamp, std::vector<std::string>& stamps)
{
    const std::size_t n = right.count();
    std::vector<KeyedLine> keyed(n);
    {
        const std::vector<std::uint32_t> order = linesInKeyOrder(right);
        for (std::size_t k = 0; k < n; ++k)
            keyed[k] = {right.read(order[k]), order[k], 0};
    }
    std::vector<std::uint32_t> stampOf(n, KeyedLine::kRepeat);
    for (std::size_t k = 0; k < n; ++k)
        if (k == 0 || keyed[k].text != keyed[k - 1].text)
            stampOf[keyed[k].line] = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (stampOf[i] == KeyedLine::kRepeat)
            continue;
        std::string now = stamp.stampNow();
        if (stamps.empty() || stamps.back() != now)
            stamps.push_back(std::move(now));
        stampOf[i] = static_cast<std::uint32_t>(stamps.size() - 1);
    }
    for (KeyedLine& k : keyed)
        k.stamp = stampOf[k.line];
    return keyed;
}

// The same outcome with the records written in key order, which touches
// each page of the table's index about once instead of once per record:
// harvested addresses come in no order. Of equal lines only the first can
// be new (a lookup of a later one finds the record the first one made), and
// a line whose key is stored already is found by the insert itself.
void storeInKeyOrder(text::Pane& right, MailTable& table, const RecordFields& f, std::string_view comment,
                     const StampFormat& stamp, text::CodePage cp, const StoreOptions& options, StoreSummary& summary)
{
    table.settle();  // what the first lookup of a line-by-line pass does
    const std::size_t n = right.count();
    std::vector<std::string> stamps;
    const std::vector<KeyedLine> keyed = keyedLines(right, stamp, stamps);
    PassRun pass(right, table, comment, options, cp);
    LineOutcomes& outcomes = pass.outcomes();
    const std::string lastLine(right.read(static_cast<long long>(n - 1)));
    std::size_t done = 0;
    try {
        pass.run([&] { return done; },
                 [&](WriteBatch& batch) {
                     Record record(table.fields().size());
                     record[static_cast<std::size_t>(f.other)] = std::string(comment);
                     record[static_cast<std::size_t>(f.enabled)] = std::string("1");
                     std::size_t first = 0;  // of the group passing
                     constexpr std::size_t kReadAhead = 16;
                     for (std::size_t at = 0; at < n; ++at) {
                         ++done;
                         if (at + kReadAhead < n)
                             __builtin_prefetch(keyed[at + kReadAhead].text.data());
                         const KeyedLine& k = keyed[at];
                         const std::size_t i = k.line;
                         if (k.stamp == KeyedLine::kRepeat) {
                             if (outcomes[first] == LineOutcomes::Found)
                                 outcomes.found(i);
                             else if (outcomes[first] == LineOutcomes::Blocked)
                                 outcomes.blocked(i);
                             else
                                 outcomes.repeats(i, first);
                             continue;
                         }
                         first = i;
                         if (pass.isBlocked(k.text)) {
                             outcomes.blocked(i);
                             continue;
                         }
                         auto& address = record[static_cast<std::size_t>(f.address)];
                         auto& postOffice = record[static_cast<std::size_t>(f.postOffice)];
                         auto& datetime = record[static_cast<std::size_t>(f.datetime)];
                         // Assigned in place: the texts keep their room from record to record.
                         const auto set = [](FieldValue& field, std::string_view text) {
                             if (!field)
                                 field.emplace();
                             field->assign(text);
                         };
                         set(address, k.text);
                         set(postOffice, postOfficeOf(k.text, cp));
                         set(datetime, stamps[k.stamp]);
                         if (table.insertIfAbsent(record)) {
                             pass.stamped(*datetime);
                             outcomes.written(i);
                         } else {
                             outcomes.found(i);
                         }
                         batch.commitIfDue();
                     }
                 });
    } catch (...) {
        // Nothing is swept; the lines of records that did not reach the
        // table stand as they were, and a second pass stores them.
        outcomes.count(right, false, summary);
        outcomes.blankCommitted(right);
        throw;
    }
    outcomes.count(right, true, summary);
    outcomes.blankCommitted(right);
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
    const RecordFields& fields = table.recordFields();
    if (table.canStoreInKeyOrder() && right.count() < UINT32_MAX)
        storeInKeyOrder(right, table, fields, comment, stamp, cp, options, summary);
    else
        storeLineByLine(right, table, fields, comment, stamp, cp, options, summary);
}

}  // namespace verdalix::store
