#include "store_pass.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>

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

// One record after the other, in the pane's order. The lines of records
// posted since the last commit are blanked only once the commit holds, so a
// commit that fails leaves them in the pane as they were.
void storeLineByLine(text::Pane& right, MailTable& table, const PassFields& f, std::string_view comment,
                     const StampFormat& stamp, text::CodePage cp, const text::Progress& progress)
{
    std::vector<long long> uncommitted;
    WriteBatch::run(table, [&](WriteBatch& batch) {
        batch.onCommitted = [&] {
            for (long long i : uncommitted)
                right.blank(i);
            uncommitted.clear();
        };
        batch.onRolledBack = [&] { uncommitted.clear(); };
        const auto n = static_cast<long long>(right.count());
        long long i = 0;
        if (progress)
            batch.betweenTransactions = [&] { progress(static_cast<std::size_t>(i), static_cast<std::size_t>(n)); };
        for (; i < n; ++i) {
            const std::string s(right.read(i));
            std::string p = postOfficeOf(s, cp);
            if (table.findKey(s))
                continue;
            table.insert();
            table.setField(f.address, s);
            table.setField(f.other, std::string(comment));
            table.setField(f.postOffice, std::move(p));
            table.setField(f.enabled, std::string("1"));
            table.setField(f.datetime, stamp.stampNow());
            table.post();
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
                     const StampFormat& stamp, text::CodePage cp, const text::Progress& progress)
{
    table.settle();  // what the first lookup of a line-by-line pass does
    const std::size_t n = right.count();
    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return right.read(a) < right.read(b); });

    enum Outcome : std::uint8_t { Repeated, Unwritten, Written, Committed, Found };
    std::vector<Outcome> outcome(n, Repeated);
    std::vector<std::uint32_t> written;
    const std::string lastLine(right.read(static_cast<long long>(n - 1)));
    try {
        WriteBatch::run(table, [&](WriteBatch& batch) {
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
            for (std::size_t k = 0; k < n; ++k)
                if (k == 0 || right.read(order[k]) != right.read(order[k - 1]))
                    outcome[order[k]] = Unwritten;
            std::size_t done = 0;
            if (progress)
                batch.betweenTransactions = [&] { progress(done, n); };
            Record record(table.fields().size());
            record[static_cast<std::size_t>(f.other)] = std::string(comment);
            record[static_cast<std::size_t>(f.enabled)] = std::string("1");
            for (std::uint32_t i : order) {
                ++done;
                if (outcome[i] != Unwritten)
                    continue;
                const std::string_view s = right.read(i);
                record[static_cast<std::size_t>(f.address)] = std::string(s);
                record[static_cast<std::size_t>(f.postOffice)] = postOfficeOf(s, cp);
                record[static_cast<std::size_t>(f.datetime)] = stamp.stampNow();
                if (table.insertIfAbsent(record)) {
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
        for (std::size_t i = 0; i < failing; ++i)
            if (outcome[i] == Committed)
                right.blank(static_cast<long long>(i));
        throw;
    }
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

void storeLines(text::Pane& right, MailTable& table, std::string_view comment, const StampFormat& stamp,
                text::CodePage cp, const text::Progress& progress)
{
    if (right.count() == 0)
        return;
    const PassFields fields(table);
    if (table.canStoreInKeyOrder() && right.count() < UINT32_MAX)
        storeInKeyOrder(right, table, fields, comment, stamp, cp, progress);
    else
        storeLineByLine(right, table, fields, comment, stamp, cp, progress);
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
