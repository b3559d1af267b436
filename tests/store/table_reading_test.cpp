// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <tuple>

#include "../text/test_util.h"
#include "store/store_pass.h"
#include "store/table_reading.h"
#include "table_fixture.h"
#include "text/errors.h"
#include "text/program_texts.h"

using namespace verdalix;
using namespace verdalix::store;
using verdalix::testing::linesOf;
using verdalix::testing::T;
using Strings = std::vector<std::string>;

namespace {

class Reading : public verdalix::testing::TableFixture {
protected:
    Strings read(text::Pane& right)
    {
        readAddresses(*table_, right, text::CodePage::utf8());
        return linesOf(right);
    }
    static std::string summary(long long n) { return text::summaryLine(n, text::CodePage::utf8()); }
};

}  // namespace

TEST_F(Reading, AppendsEveryAddressAndCountsEveryLineOfThePane)
{
    text::Pane right;
    EXPECT_EQ(read(right), Strings {summary(0)});
    EXPECT_EQ(summary(12), "\xe5\x85\xb1\xe6\x9c\x89\xe6\x95\xb0\xe6\x8d\xae:12\xe6\x9d\xa1");
    EXPECT_EQ(text::summaryLine(3, text::CodePage::cp936()), "\xb9\xb2\xd3\xd0\xca\xfd\xbe\xdd:3\xcc\xf5");

    add({"a", "b", "c"});
    text::Pane fresh;
    EXPECT_EQ(read(fresh), (Strings {"a", "b", "c", summary(3)}));
    EXPECT_EQ(table_->fieldText("address"), "c");  // the last record is current

    text::Pane busy(T("x¶y¶"));
    EXPECT_EQ(read(busy), (Strings {"x", "y", "a", "b", "c", summary(5)}));
    EXPECT_EQ(read(busy), (Strings {"x", "y", "a", "b", "c", summary(5), "a", "b", "c", summary(9)}));
}

TEST_F(Reading, ListsOnlyWhatTheFilterShows)
{
    add({"a", "b", "c"});
    filterTable(*table_, "address", "b");
    text::Pane right(T("x¶"));
    EXPECT_EQ(read(right), (Strings {"x", "b", summary(2)}));
    unfilterTable(*table_);
    EXPECT_EQ(table_->fieldText("address"), "a");
    filterTable(*table_, "address", "b");  // the same text: nothing compiled again
    EXPECT_EQ(table_->recordCount(), 1);

    EXPECT_THROW(filterTable(*table_, "mail", "b"), EDatabaseError);
    EXPECT_TRUE(table_->filtered());
    EXPECT_EQ(table_->recordCount(), 1);
}

TEST_F(Reading, APendingDuplicateStopsTheReadingBeforeAnythingIsAppended)
{
    add({"a"});
    int warnings = 0;
    table_->onPostError = duplicateWarningRule([&] { ++warnings; });
    table_->insert();
    table_->setField("address", std::string("a"));
    text::Pane right;
    EXPECT_THROW(readAddresses(*table_, right, text::CodePage::utf8()), EAbort);
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(right.count(), 0u);
    EXPECT_THROW(filterTable(*table_, "address", "a"), EAbort);
    EXPECT_EQ(table_->filter(), "");
    EXPECT_FALSE(table_->filtered());
}

TEST_F(Reading, AnEmptyAddressIsAppendedAsAnEmptyLine)
{
    add({"", "b"});
    text::Pane right;
    EXPECT_EQ(read(right), (Strings {"", "b", summary(2)}));
    // After an unterminated last line the empty address only ends it: the
    // count is the pane's, two lines, not one per address read.
    text::Pane unterminated("x");
    EXPECT_EQ(read(unterminated), (Strings {"x", "b", summary(2)}));
}

// The reading scans the view once; the loop it stands for reads the count
// and then reads and moves next that many times. Both must give the same
// pane, the same current record and the same ends, on tables and filters of
// every small size, into an empty pane and after a line (ended or not), with addresses
// that hold line breaks.
TEST_F(Reading, TheScanGivesWhatTheRecordByRecordLoopGives)
{
    std::mt19937 rng(3);
    const std::string letters = "abAB*'\r\n";
    for (int round = 0; round < 200; ++round) {
        table_->setFiltered(false);
        while (table_->recordCount() > 0) {
            table_->first();
            table_->deleteRecord();
        }
        std::set<std::string> keys;
        const int records = std::uniform_int_distribution<int>(0, 6)(rng);
        while (static_cast<int>(keys.size()) < records) {
            std::string k;
            for (int n = std::uniform_int_distribution<int>(0, 3)(rng); n > 0; --n)
                k += letters[rng() % letters.size()];
            keys.insert(k);
        }
        add(std::vector<std::string>(keys.begin(), keys.end()));
        if (rng() % 2) {
            std::string value(1, letters[rng() % 3]);
            if (rng() % 2)
                value += "*";
            filterTable(*table_, "address", value);
        }

        const std::string before = round % 3 == 0 ? std::string() : round % 3 == 1 ? T("x¶") : "x";
        text::Pane fast(before);
        readAddresses(*table_, fast, text::CodePage::utf8());
        const auto fastState =
            std::make_tuple(table_->hasCurrent(), table_->fieldText("address"), table_->bof(), table_->eof());

        text::Pane literal(before);
        table_->first();
        const long long n = table_->recordCount();
        for (long long k = 0; k < n; ++k) {
            literal.append(table_->fieldText("address"));
            table_->next();
        }
        literal.append(summary(static_cast<long long>(literal.count())));
        const auto literalState =
            std::make_tuple(table_->hasCurrent(), table_->fieldText("address"), table_->bof(), table_->eof());

        ASSERT_EQ(fast.wholeText(), literal.wholeText()) << "round " << round;
        ASSERT_EQ(fastState, literalState) << "round " << round;
    }
}
