// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <random>
#include <set>
#include <sqlite3.h>

#include "../support/expect_throw_msg.h"
#include "../support/stored_rows.h"
#include "../support/temporary_folder.h"
#include "../text/test_util.h"
#include "store/list_maintenance.h"
#include "store/store_pass.h"
#include "store/table_reading.h"
#include "table_fixture.h"
#include "text/errors.h"

using namespace verdalix;
using namespace verdalix::store;
using verdalix::testing::linesOf;
using verdalix::testing::T;
using Strings = std::vector<std::string>;

namespace {

// Runs store passes on small panes against a mail list file and checks three things afterwards:
// which lines are left in the pane, which records the table holds, and how often the duplicate
// warning was raised. The fixture installs a rule on the table that counts warnings, and a pass
// that meets a duplicate ends in EAbort. Tests without the fixture check the post office text and
// the stamp format on their own. The last test stores the same random text both in key order and
// line by line and compares the results.
class StorePass : public verdalix::testing::TableFixture {
protected:
    void SetUp() override
    {
        TableFixture::SetUp();
        // The rule belongs to this table object, so a test that replaces table_ has to install it
        // again or its warnings go uncounted.
        table_->onPostError = duplicateWarningRule([this] { ++warnings_; });
    }
    void store(text::Pane& right, std::string_view comment = "note\r\n")
    {
        storeLines(right, *table_, comment, stamp_, text::CodePage::utf8());
    }
    // Looking the address up makes it the table's current record, and fieldText then reads from
    // there. A filter that hides the record makes the lookup fail, so callers need the record to
    // be visible.
    std::string field(const std::string& address, const std::string& name)
    {
        EXPECT_TRUE(table_->findKey(address)) << address;
        return table_->fieldText(name);
    }

    // Still zero after a failed pass, this shows that the error was not taken for a duplicate
    // address.
    int warnings_ = 0;
};

}  // namespace

TEST(PostOffice, IsTheLowerCasedTextFromTheLastAt)
{
    const auto utf8 = text::CodePage::utf8();
    EXPECT_EQ(postOfficeOf("a@Q.example", utf8), "@q.example");
    // Of the two marks the last one counts, so "a.example" belongs to the local part and the
    // result is "@b.example".
    EXPECT_EQ(postOfficeOf("x@a.example@B.Example", utf8), "@b.example");
    EXPECT_EQ(postOfficeOf("@", utf8), "@");
    EXPECT_EQ(postOfficeOf("no mark", utf8), "");
    // In code page 936 the byte 0x81 leads a two-byte character and takes the "A" after it as its
    // second half. That "A" must keep its case, and the "B" alone is lowered. The literal is split
    // because "A" and "B" are hex digits and would otherwise be read as part of the \x81 escape.
    EXPECT_EQ(postOfficeOf("u@\x81"
                           "AB",
                           text::CodePage::cp936()),
              "@\x81"
              "Ab");
}

TEST_F(StorePass, StoresNewLinesAndLeavesStoredOnesInThePane)
{
    text::Pane right(T("a@Q.example¶b@r.example¶a@Q.example¶"));
    store(right);
    EXPECT_EQ(linesOf(right), Strings {"a@Q.example"});
    EXPECT_EQ(storedAddresses(), (Strings {"a@Q.example", "b@r.example"}));
    EXPECT_EQ(field("a@Q.example", "PostOffice"), "@q.example");
    EXPECT_EQ(field("b@r.example", "PostOffice"), "@r.example");
    EXPECT_EQ(field("a@Q.example", "Enabled"), "1");
    EXPECT_EQ(field("a@Q.example", "other"), "note\r\n");
    const std::string stamp = field("a@Q.example", "datetime");
    // Ten characters of date, the bar at index 10 and eight of time make 19.
    ASSERT_EQ(stamp.size(), 19u) << stamp;
    EXPECT_EQ(stamp[10], '|');
    EXPECT_EQ(warnings_, 0);
}

TEST_F(StorePass, KeepsSpacesEmptyLinesAndLinesWithoutAt)
{
    text::Pane right(T(" x@y ¶¶plain¶¶"));
    store(right, "");
    // Both empty lines leave the pane although the table gains a single record with the empty
    // address.
    EXPECT_EQ(right.count(), 0u);
    EXPECT_EQ(storedAddresses(), (Strings {"", " x@y ", "plain"}));
    EXPECT_EQ(field("plain", "PostOffice"), "");
    EXPECT_EQ(field("plain", "other"), "");
    text::Pane empty;
    store(empty);
    EXPECT_EQ(empty.count(), 0u);
}

TEST_F(StorePass, APendingDuplicateIsPostedFirstAndStopsEveryPass)
{
    text::Pane stored(T("n1¶n2¶"));
    store(stored);
    // A record left pending with a stored address, as the editor may leave it.
    table_->insert();
    table_->setField("address", std::string("n1"));
    text::Pane right(T("n6¶n7¶"));
    // The pass posts the pending record before any line of its own. That post collides with the
    // stored n1, so the warning comes while n6 and n7 are still untouched.
    EXPECT_THROW(store(right), EAbort);
    EXPECT_EQ(warnings_, 1);
    EXPECT_EQ(linesOf(right), (Strings {"n6", "n7"}));  // nothing stored, no sweep
    // The failed record is still pending, so a second pass runs into it again.
    EXPECT_THROW(store(right), EAbort);
    EXPECT_EQ(warnings_, 2);
    // Dropping the pending record is what lets the next pass get to its own lines.
    table_->cancel();
    store(right);
    EXPECT_EQ(right.count(), 0u);
    EXPECT_EQ(storedAddresses(), (Strings {"n1", "n2", "n6", "n7"}));
}

TEST_F(StorePass, AFailureMidwayKeepsEarlierRecordsAndBlankLines)
{
    // The third of five new lines collides with a record the lookup cannot
    // see: the filter hides it.
    add({"c"});
    table_->setFilter("address='zzz'");
    table_->setFiltered(true);
    text::Pane right(T("a¶b¶c¶d¶e¶"));
    EXPECT_THROW(store(right), EAbort);
    EXPECT_EQ(warnings_, 1);
    // The lines of a and b were blanked as their records were stored, but a pass that fails does
    // not sweep, so the blanks keep their places. The lines from c on are as they were.
    EXPECT_EQ(linesOf(right), (Strings {"", "", "c", "d", "e"}));
    // The c here is the record added at the start, not one from this pass.
    EXPECT_EQ(storedAddresses(), (Strings {"a", "b", "c"}));
    // The refused record stays in the table's edit buffer with its fields filled in, which is why
    // the next pass meets it first.
    EXPECT_EQ(table_->state(), DataSetState::Insert);
    EXPECT_EQ(table_->fieldText("address"), "c");
    EXPECT_EQ(table_->fieldText("Enabled"), "1");
    // The next pass posts the pending record first, fails the same way and
    // stores nothing.
    EXPECT_THROW(store(right), EAbort);
    EXPECT_EQ(warnings_, 2);
    EXPECT_EQ(storedAddresses(), (Strings {"a", "b", "c"}));
}

TEST_F(StorePass, OnlyTheAddressKeysOwnConflictIsAKeyViolation)
{
    // Another constraint that refuses the third line: a unique post office,
    // and a trigger whose own table refuses it.
    struct Case {
        const char* schema;
        const char* lines;
        const char* message;
    } cases[] = {
        {"CREATE UNIQUE INDEX one_per_office ON maillist(PostOffice)", "a@x¶b@y¶c@Y¶d@z¶",
         "UNIQUE constraint failed: maillist.PostOffice"},
        {"CREATE TABLE shadow(k TEXT PRIMARY KEY); INSERT INTO shadow VALUES('c@y');"
         "CREATE TRIGGER clash BEFORE INSERT ON maillist WHEN NEW.address='c@y' "
         "BEGIN INSERT INTO shadow VALUES('c@y'); END;",
         "a@x¶b@y¶c@y¶d@z¶", "UNIQUE constraint failed: shadow.k"},
    };
    for (const Case& c : cases) {
        // Each case changes the schema of the file, so it needs a fixture set up afresh or the
        // first case's index would still be there in the second.
        TearDown();
        SetUp();
        {
            Database other(path_, SQLITE_OPEN_READWRITE);
            other.exec(c.schema);
        }
        // The table that SetUp opened predates the index or trigger. This one is opened with the
        // new schema in place, and needs the warning rule again.
        table_ = std::make_unique<MailTable>(path_);
        table_->onPostError = duplicateWarningRule([this] { ++warnings_; });
        text::Pane right(T(c.lines));
        EXPECT_THROW_MSG(store(right), EDBEngineError, c.message);
        EXPECT_EQ(warnings_, 0);
        // In the first case b@y and c@Y both get the post office "@y", so the unique index refuses
        // the third line. In the second the trigger inserts a key that shadow already holds.
        // Either way two records are in before the failure.
        EXPECT_EQ(storedAddresses(), (Strings {"a@x", "b@y"})) << c.schema;
        const Strings left = linesOf(right);
        EXPECT_EQ(Strings(left.begin(), left.begin() + 2), (Strings {"", ""}));  // stored, not swept
        EXPECT_EQ(left.size(), 4u);
        EXPECT_EQ(table_->state(), DataSetState::Insert);
    }
}

// A key of several fields with address first: a conflict on it is the
// duplicate warning, as on the plain key.
TEST_F(StorePass, AConflictOnAKeyOfSeveralFieldsIsAKeyViolation)
{
    // The new a@x line derives the post office "@x", so it matches the existing record in both
    // fields of the key. A different post office would make it a distinct key and no conflict.
    reopenAs("CREATE TABLE maillist(address TEXT NOT NULL, PostOffice TEXT NOT NULL DEFAULT '', Enabled TEXT, "
             "other TEXT, datetime TEXT, PRIMARY KEY(address, PostOffice));"
             "INSERT INTO maillist VALUES('a@x', '@x', '0', '', '')");
    table_->onPostError = duplicateWarningRule([this] { ++warnings_; });
    table_->setFilter("Enabled='1'");  // hides the record: the lookup misses it
    table_->setFiltered(true);
    text::Pane right(T("b@x¶a@x¶c@x¶"));
    EXPECT_THROW(store(right), EAbort);
    EXPECT_EQ(warnings_, 1);
    EXPECT_EQ(linesOf(right), (Strings {"", "a@x", "c@x"}));
}

// Stamps rise down the pane however the pass writes, as a pass line by line
// stamps them: here the clock ticks a second every 100 readings.
TEST_F(StorePass, StampsRiseInThePanesOrderAcrossSeconds)
{
    for (bool lineByLine : {false, true}) {
        SCOPED_TRACE(lineByLine ? "line by line" : "in key order");
        TearDown();
        SetUp();
        if (lineByLine) {
            // Filtering is there to choose the way of writing: with it on, the pass goes line by
            // line.
            table_->setFilter("Enabled='1'");  // every record stored passes
            table_->setFiltered(true);
        }
        long long readings = 0;
        StampFormat ticking = StampFormat::fromPatterns("%Y-%m-%d", "%H:%M:%S", "AM", "PM");
        // Readings 0 to 99 give the first second, 100 to 199 the next, and so on. One reading a
        // line over 1000 lines would span ten seconds.
        ticking.clock = [&] { return static_cast<std::time_t>(1'700'000'000 + readings++ / 100); };
        std::string lines;
        // 7919 and 1000 share no factor, so the numbers 0 to 999 come up once each, starting 0,
        // 919, 838. With no repeats among them, the whole pane can be stored and swept.
        for (int i = 0; i < 1000; ++i)
            lines += std::to_string((i * 7919) % 1000) + "@x.example\r\n";  // no order
        text::Pane right(lines);
        const Strings before = linesOf(right);
        storeLines(right, *table_, "", ticking, text::CodePage::utf8());
        ASSERT_EQ(right.count(), 0u);
        std::string previous;
        std::set<std::string> seen;
        for (const std::string& line : before) {
            ASSERT_TRUE(table_->findKey(line));
            const std::string stamp = table_->fieldText("datetime");
            // The stamps run from year down to second with fixed widths, so comparing them as text
            // compares them in time. Equal neighbours are allowed, since many lines share a
            // second.
            EXPECT_LE(previous, stamp) << line;
            previous = stamp;
            seen.insert(stamp);
        }
        EXPECT_GT(seen.size(), 5u);  // the pass crossed several seconds
    }
}

TEST_F(StorePass, OtherErrorsPassThroughWithTheirOwnMessage)
{
    table_.reset();
    MailTable ro(path_, true);
    ro.onPostError = duplicateWarningRule([this] { ++warnings_; });
    text::Pane right(T("a¶"));
    // The refusal to write is not a key conflict, so the rule lets it through as a database error
    // instead of turning it into a warning and EAbort.
    EXPECT_THROW(storeLines(right, ro, "", stamp_, text::CodePage::utf8()), EDatabaseError);
    EXPECT_EQ(warnings_, 0);
    EXPECT_EQ(linesOf(right), Strings {"a"});
}

TEST(StampFormat, FollowsTheLocalePatterns)
{
    std::tm t {};
    // A tm counts years from 1900 and months from 0, so 126 and 11 mean December 2026.
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 5;
    t.tm_hour = 0;
    t.tm_min = 7;
    t.tm_sec = 9;
    struct Case {
        std::string timePattern;
        int hour;
        std::string want;
    } cases[] = {
        {"%H:%M:%S", 0, "00:07:09"},        {"%T", 15, "15:07:09"},
        {"%I:%M:%S %p", 0, "12:07:09 AM"},  {"%I:%M:%S %p", 13, "01:07:09 PM"},
        {"%l.%M.%S %p", 23, "11.07.09 PM"}, {"%p %I:%M:%S", 11, "AM 11:07:09"},
        {"%k:%M:%S", 9, "9:07:09"},
    };
    // The cases cover both ends of the 12-hour clock: hour 0 becomes 12 AM and hour 23 becomes 11
    // PM. Separators and the place of the designator follow the pattern, and %k leaves hour 9
    // without a leading zero.
    for (const auto& c : cases) {
        t.tm_hour = c.hour;
        const StampFormat f = StampFormat::fromPatterns("%d/%m/%Y", c.timePattern, "AM", "PM");
        EXPECT_EQ(f.time(t), c.want) << c.timePattern;
        EXPECT_EQ(f.date(t), "05/12/2026");
    }
}

// The stamp of one fixed moment in the real locales the program meets; the
// test command generates them.
TEST(StampFormat, ShapeInEachLocale)
{
    std::tm morning {};
    morning.tm_year = 126;
    morning.tm_mon = 11;
    morning.tm_mday = 15;
    // The weekday is set by hand because formatting does not work it out from the date, and the
    // zh_HK date prints it. Day 2 is Tuesday.
    morning.tm_wday = 2;
    morning.tm_hour = 5;
    morning.tm_min = 34;
    morning.tm_sec = 33;
    std::tm evening = morning;
    evening.tm_hour = 17;
    evening.tm_min = 4;
    evening.tm_sec = 5;
    struct Case {
        const char* locale;
        std::string morning, evening;
    } cases[] = {
        {"C", "12/15/26|05:34:33", "12/15/26|17:04:05"},
        {"en_US.UTF-8", "12/15/2026|05:34:33 AM", "12/15/2026|05:04:05 PM"},
        // "%H时%M分%S秒" joins the numbers by two different texts: ":".
        {"zh_CN.UTF-8", "2026年12月15日|05:34:33", "2026年12月15日|17:04:05"},
        {"zh_CN.GBK",
         "2026\xC4\xEA"
         "12\xD4\xC2"
         "15\xC8\xD5|05:34:33",
         "2026\xC4\xEA"
         "12\xD4\xC2"
         "15\xC8\xD5|17:04:05"},
        // A 12-hour clock whose designator comes first.
        {"zh_HK.UTF-8", "2026年12月15日 星期二|上午 05:34:33", "2026年12月15日 星期二|下午 05:04:05"},
    };
    // The returned pointer may be overwritten by a later setlocale call, so the name is copied
    // before the loop changes the locale.
    const std::string saved = std::setlocale(LC_TIME, nullptr);
    for (const auto& c : cases) {
        ASSERT_NE(std::setlocale(LC_TIME, c.locale), nullptr) << c.locale << " is not installed";
        // The format is taken from the locale in force now, so setlocale has to come first.
        const StampFormat f = StampFormat::fromLocale();
        EXPECT_EQ(f.date(morning) + "|" + f.time(morning), c.morning) << c.locale;
        EXPECT_EQ(f.date(evening) + "|" + f.time(evening), c.evening) << c.locale;
    }
    std::setlocale(LC_TIME, saved.c_str());
}

TEST_F(StorePass, EarlierRecordsAreOnDiskBeforeTheWarningShows)
{
    table_->setFilter("address='zzz'");
    table_->setFiltered(true);
    text::Pane existing(T("c¶"));
    // The filter does not keep c from being stored, but it hides the record from later lookups, so
    // the second pass tries to insert c again and fails.
    store(existing);  // hidden by the filter from now on
    std::vector<std::string> seenWhileWarning;
    // The list is read inside the callback, at the moment the warning would be on screen, and not
    // after the pass has ended.
    table_->onPostError = duplicateWarningRule([&] { seenWhileWarning = storedAddresses(); });
    text::Pane right(T("a¶b¶c¶d¶"));
    EXPECT_THROW(store(right), EAbort);
    EXPECT_EQ(seenWhileWarning, (Strings {"a", "b", "c"}));
}

// The pass in key order is the line-by-line pass written faster: on random
// panes (repeats, empty lines, lines one byte apart past their sixteenth
// byte, bytes above 0x7F, a NUL inside a line, addresses stored or blocked
// before) both leave the same pane, the same records, the same summary and
// the same count in the history.
TEST(StorePassInKeyOrder, DoesWhatTheLineByLinePassDoes)
{
    // "a very long loca" is exactly sixteen bytes and begins three other entries, so order among
    // them rests on what follows. The entry with a NUL gives its length of 13, since the string
    // would otherwise end after "a".
    const Strings pool {"",
                        "a@x.example",
                        "A@x.example",
                        "b@x.example",
                        "a very long local part@x.example",
                        "a very long local part@x.exampld",
                        "a very long local part",
                        "a very long loca",
                        std::string("a\0b@x.example", 13),
                        "a",
                        " spaced@x.example ",
                        "\xc3\xa9t\xc3\xa9@x.example",
                        "\xff@x.example",
                        "z@y.example"};
    // The fixed seed repeats the same rounds from run to run, so a failing round number can be
    // tried again.
    std::mt19937 rng(21);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const auto pick = [&] { return pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(rng)]; };
        Strings before, blocked;
        std::string text;
        for (int k = 0; k < 3; ++k) {
            before.push_back(pick());
            if (!pick().empty())
                blocked.push_back(pick());
        }
        // Up to 30 lines from a pool of 14 make repeats within one pane common.
        const int lines = std::uniform_int_distribution<int>(1, 30)(rng);
        for (int k = 0; k < lines; ++k)
            text += pick() + (rng() % 2 ? "\r\n" : "\n");

        struct Outcome {
            Strings pane, rows;
            std::string summary;
            long long added = 0;
        };
        std::vector<Outcome> outcomes;
        verdalix::testing::TemporaryFolder folder("key-order");
        for (bool lineByLine : {false, true}) {
            // Each way of storing gets its own file, prepared alike, so neither sees the records
            // of the other.
            const std::string path = (folder.path() / (lineByLine ? "by-line.db" : "by-key.db")).string();
            createMailListFile(path);
            Outcome outcome;
            {
                MailTable table(path);
                const StampFormat stamp = StampFormat::fromPatterns("%Y-%m-%d", "%H:%M:%S", "AM", "PM");
                std::string first;
                for (const std::string& line : before)
                    first += line + "\r\n";
                text::Pane earlier(first);
                storeLines(earlier, table, "before", stamp, text::CodePage::utf8());
                for (const std::string& address : blocked)
                    blockAddress(table, address);
                if (lineByLine) {
                    // In SQL a NULL Enabled does not equal '1', so it is admitted by name. A
                    // record hidden here would be missed by the lookup and stop the pass on its
                    // key, and the two ways would no longer be comparable.
                    table.setFilter("Enabled='1' OR Enabled IS NULL");
                    table.setFiltered(true);
                    // Without these two checks both runs could take the same way and the
                    // comparison would prove nothing.
                    ASSERT_FALSE(table.canStoreInKeyOrder());
                } else {
                    ASSERT_TRUE(table.canStoreInKeyOrder());
                }
                text::Pane right(text);
                StoreSummary summary;
                StoreOptions options;
                options.summary = &summary;
                storeLines(right, table, "note", stamp, text::CodePage::utf8(), options);
                outcome.pane = linesOf(right);
                outcome.summary = summary.line();
            }
            // The table is closed by the end of the block above before the file is read back.
            outcome.rows = verdalix::testing::storedRows(path);
            Database db(path, SQLITE_OPEN_READONLY);
            Statement added(db, "SELECT added FROM verdalix_store_passes WHERE comment = 'note'");
            // With no history row the count is -1, so the two ways must also agree on whether the
            // pass was recorded at all.
            outcome.added = added.step() ? added.integer(0) : -1;
            outcomes.push_back(outcome);
        }
        // Index 0 is the pass in key order and index 1 the one line by line, following the loop's
        // order.
        EXPECT_EQ(outcomes[0].pane, outcomes[1].pane);
        EXPECT_EQ(outcomes[0].rows, outcomes[1].rows);
        EXPECT_EQ(outcomes[0].summary, outcomes[1].summary);
        EXPECT_EQ(outcomes[0].added, outcomes[1].added);
    }
}
