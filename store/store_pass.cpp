#include "store_pass.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <optional>
#include <unordered_set>

#include "text/errors.h"
#include "text/primitives.h"

namespace verdalix::store {

namespace {

// The fields a pass sets, found once by the names it writes them with.
struct PassFields {
    explicit PassFields(const MailTable& table)
        : address(table.fieldIndex("address")),
          other(table.fieldIndex("other")),
          postOffice(table.fieldIndex("POSToffice")),
          enabled(table.fieldIndex("enabled")),
          datetime(table.fieldIndex("datetime"))
    {
    }
    int address, other, postOffice, enabled, datetime;
};

// The pass's own row in the history, made in its first transaction, and
// the addresses each transaction adds, written just before its commit; none
// on a table that cannot be written.
class PassHistory {
public:
    PassHistory(MailTable& table, std::string_view comment, const std::vector<std::string>& files)
        : table_(table), comment_(comment), files_(files)
    {
    }
    // Called inside the batch, before the first record.
    void begin()
    {
        if (!table_.canModify())
            return;
        table_.history().ensureTables();
        pass_ = table_.history().beginPass(comment_, files_);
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
            table_.history().recordTransaction(*pass_, std::move(addresses), stamps_);
    }

private:
    MailTable& table_;
    std::string_view comment_;
    const std::vector<std::string>& files_;
    std::optional<long long> pass_;
    std::vector<std::string> stamps_;
};

// One record after the other, in the pane's order. The lines of records
// posted since the last commit are blanked only once the commit holds, so a
// commit that fails leaves them in the pane as they were.
void storeLineByLine(text::Pane& right, MailTable& table, const PassFields& f, std::string_view comment,
                     const StampFormat& stamp, text::CodePage cp, const StoreOptions& options,
                     StoreSummary& summary)
{
    std::vector<long long> uncommitted;
    std::unordered_set<std::string> storedThisPass;
    const std::unordered_set<std::string> blocked = table.blockList().forPass();
    PassHistory history(table, comment, options.files);
    WriteBatch::run(table, [&](WriteBatch& batch) {
        batch.beforeCommit = [&] {
            std::vector<std::string_view> addresses;
            addresses.reserve(uncommitted.size());
            for (long long i : uncommitted)
                addresses.push_back(right.read(i));
            history.aboutToCommit(std::move(addresses));
        };
        batch.onCommitted = [&] {
            for (long long i : uncommitted)
                right.blank(i);
            summary.stored += static_cast<long long>(uncommitted.size());
            uncommitted.clear();
        };
        batch.onRolledBack = [&] { uncommitted.clear(); };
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
            if (!blocked.empty() && blocked.contains(s)) {
                ++summary.blocked;
                continue;
            }
            if (table.findKey(s)) {
                if (storedThisPass.contains(s))
                    ++summary.repeated;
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
            storedThisPass.insert(s);
            uncommitted.push_back(i);
            batch.commitIfDue();
        }
    });
    right.sweep();
}

// The same outcome with the records written in key order, which touches
// each page of the table's index about once instead of once per record:
// harvested addresses come in no order. Of equal lines only the first can
// be new (a lookup of a later one finds the record the first one made), and
// a line whose key is stored already is found by the insert itself.
void storeInKeyOrder(text::Pane& right, MailTable& table, const PassFields& f, std::string_view comment,
                     const StampFormat& stamp, text::CodePage cp, const StoreOptions& options,
                     StoreSummary& summary)
{
    table.settle();  // what the first lookup of a line-by-line pass does
    const std::size_t n = right.count();
    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return right.read(a) < right.read(b); });

    enum Outcome : std::uint8_t { Repeated, Unwritten, Written, Committed, Found, Blocked };
    const std::unordered_set<std::string> blocked = table.blockList().forPass();
    std::vector<Outcome> outcome(n, Repeated);
    std::vector<std::uint32_t> written;
    const std::string lastLine(right.read(static_cast<long long>(n - 1)));
    PassHistory history(table, comment, options.files);
    // Counts the lines before `dealt` (in the pane's order) by what became
    // of them; a repeat counts as one only when its first line was stored.
    const auto countOutcomes = [&](std::size_t dealt) {
        bool groupStored = false;
        std::uint32_t groupFirst = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint32_t i = order[k];
            const bool first = k == 0 || right.read(i) != right.read(order[k - 1]);
            if (first) {
                groupStored = outcome[i] == Committed;
                groupFirst = i;
            }
            if (i >= dealt)
                continue;
            if (outcome[i] == Committed)
                ++summary.stored;
            else if (outcome[first ? i : groupFirst] == Blocked)
                ++summary.blocked;
            else if (!first && groupStored)
                ++summary.repeated;
            else if (right.read(i).empty())
                ++summary.emptySwept;
            else
                ++summary.alreadyStored;
        }
    };
    try {
        WriteBatch::run(table, [&](WriteBatch& batch) {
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
            history.begin();
            for (std::size_t k = 0; k < n; ++k)
                if (k == 0 || right.read(order[k]) != right.read(order[k - 1]))
                    outcome[order[k]] = Unwritten;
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
                if (!blocked.empty() && blocked.contains(std::string(s))) {
                    outcome[i] = Blocked;
                    continue;
                }
                auto& address = record[static_cast<std::size_t>(f.address)];
                auto& postOffice = record[static_cast<std::size_t>(f.postOffice)];
                auto& datetime = record[static_cast<std::size_t>(f.datetime)];
                address = std::string(s);
                postOffice = postOfficeOf(s, cp);
                datetime = stamp.stampNow();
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
        // As a line-by-line pass leaves an error: the lines before the first
        // one not stored are settled (blank when stored), that line and all
        // after it stand as they were. Records of later lines that did reach
        // the table stay there; their lines stay too, like any line whose
        // address is stored already.
        std::size_t failing = 0;
        while (failing < n && outcome[failing] != Unwritten)
            ++failing;
        countOutcomes(failing);
        for (std::size_t i = 0; i < failing; ++i)
            if (outcome[i] == Committed)
                right.blank(static_cast<long long>(i));
        throw;
    }
    countOutcomes(n);
    for (std::size_t i = 0; i < n; ++i)
        if (outcome[i] == Committed)
            right.blank(static_cast<long long>(i));
    right.sweep();
    table.findKey(lastLine);  // the record a line-by-line pass ends on
}

}  // namespace

std::string postOfficeOf(std::string_view line, text::CodePage cp)
{
    const void* at = line.empty() ? nullptr : ::memrchr(line.data(), '@', line.size());
    if (!at)
        return {};
    return text::lowerCase(line.substr(static_cast<std::size_t>(static_cast<const char*>(at) - line.data())), cp);
}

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

MailTable::PostErrorHandler duplicateWarningRule(std::function<void()> showDuplicateWarning)
{
    return [warn = std::move(showDuplicateWarning)](MailTable&, const EDatabaseError& error, PostErrorAction&) {
        const auto* engine = dynamic_cast<const EDBEngineError*>(&error);
        if (engine && engine->errorCode() == kKeyViolation) {
            warn();
            throw EAbort();
        }
    };
}

}  // namespace verdalix::store
