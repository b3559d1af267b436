// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <random>

#include "../support/expect_throw_msg.h"
#include "store/filter_expression.h"
#include "store/table_reading.h"
#include "table_fixture.h"

using namespace verdalix;
using namespace verdalix::store;
using verdalix::testing::TableFixture;
using Strings = std::vector<std::string>;

namespace {

// Just address carries the first flag, and just picture lacks the second, which is why the case
// picture='x' below ends in a type mismatch.
const std::vector<FieldDef> kFields = {
    {"address", true, true}, {"PostOffice", false, true}, {"Enabled", false, true},
    {"other", false, true},  {"datetime", false, true},   {"picture", false, false},
};

// Compiles against the fixed field list, so no table has to be open. The name Table1 is what the
// message for an unknown field begins with.
CompiledFilter compile(const std::string& text)
{
    return compileFilter(text, kFields, "Table1", text::CodePage::utf8());
}

}  // namespace

TEST(FilterExpression, ReportsEachErrorWithItsMessage)
{
    // Blanks before a token are skipped, so '   =' gives the same message as '='. The last case
    // shows doubled quotes because the message quotes the token as typed, and the token is itself
    // a quoted string.
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"mail='x'", "Table1: Field 'mail' not found"},
        {"='x'", "Expression expected but '=' found"},
        {"   ='x'", "Expression expected but '=' found"},
        {"address x='y'", "Filter expression incorrectly terminated"},
        {"%='x'", "Invalid filter expression character: '%'"},
        {"#='x'", "Invalid filter expression character: '#'"},
        {"!='x'", "Invalid filter expression character: '!'"},
        {"[address='x'", "Unterminated field name"},
        {"picture='x'", "Type mismatch in expression"},
        {"address", "Type mismatch in expression"},
        {"(address='x'", "')' expected but nothing found"},
        {"address='x", "Unterminated string constant"},
        {"address IS 'x'", "Expression expected but ''x'' found"},
    };
    for (const auto& c : cases)
        EXPECT_THROW_MSG(compile(c.text), EDatabaseError, c.message);
}

TEST(FilterExpression, NamesMatchWithoutRegardToCaseAndLiteralsAreAlwaysBound)
{
    // Each spelling must give the same SQL: the name as the field list writes it, in double
    // quotes, and a placeholder where the value stood.
    for (const std::string text : {"ADDRESS='v'", " address ='v'", "[address]='v'", "Address = 'v'"}) {
        const CompiledFilter f = compile(text);
        EXPECT_EQ(f.sql, "(\"address\" = ?)") << text;
        EXPECT_EQ(f.params, Strings {"v"}) << text;
    }
    // The doubled quote inside the literal stands for one quote and does not end it. The value
    // therefore runs on to the last quote, and what looks like SQL stays a parameter.
    const CompiledFilter hostile = compile("other='x'') OR 1=1 --'");
    EXPECT_EQ(hostile.params, Strings {"x') OR 1=1 --"});
    EXPECT_EQ(hostile.sql.find("1=1"), std::string::npos);
}

TEST(FilterExpression, PrefixBoundsStopAtTheFirstTextPastThePrefix)
{
    // The bound is found by raising the last byte by one: every text that begins with "ab" sorts
    // below "ac".
    EXPECT_EQ(prefixUpperBound("ab"), "ac");
    // A byte of 0xFF cannot be raised, so it is dropped and the byte before it is raised instead.
    EXPECT_EQ(prefixUpperBound("a\xff"), "b");
    // With no byte left to raise the result is empty, which means there is no upper bound, not a
    // bound of the empty text.
    EXPECT_EQ(prefixUpperBound("\xff\xff"), "");
    EXPECT_EQ(prefixUpperBound("a\x7f"), "a\x80");
}

class FilterMatching : public TableFixture {
protected:
    void SetUp() override
    {
        TableFixture::SetUp();
        // The keys hold stars, a quote and 0xFF bytes, so that a literal star can be told from the
        // prefix mark and a prefix without an upper bound has records to find.
        add({"ab", "abc", "abd", "Abc", "a", "*", "ab*", "ab*x", "o'k", "\xff\xff", "\xff\xffz"});
        table_->findKey("abc");
        table_->edit();
        // abc alone gets an empty text in this field while the other records keep NULL, so the
        // tests can tell IS NULL from a comparison with the empty value.
        table_->setField("other", std::string(""));
        table_->setField("Enabled", std::string("1"));
        table_->post();
    }
    // Returns the addresses in the order the view gives them. The record count is read once,
    // before the walk, so an empty view gives an empty list.
    Strings matching(const std::string& filter)
    {
        table_->setFilter(filter);
        table_->setFiltered(true);
        Strings out;
        table_->first();
        for (long long k = 0, n = table_->recordCount(); k < n; ++k) {
            out.push_back(table_->fieldText("address"));
            table_->next();
        }
        return out;
    }
};

TEST_F(FilterMatching, EqualityAndPrefixAreByteExactAndCaseSensitive)
{
    // A star at the end of a longer value marks a prefix, while a star alone is a plain character.
    // In "ab**" only the last star is the mark, so the prefix is "ab*" and abc does not match.
    struct Case {
        std::string field, value;
        Strings want;
    } cases[] = {
        {"address", "abc", {"abc"}},
        {"address", "ABC", {}},
        {"address", "ab*", {"ab", "ab*", "ab*x", "abc", "abd"}},
        {"address", "*", {"*"}},
        {"address", "ab**", {"ab*", "ab*x"}},
        {"address", "o'k", {"o'k"}},
        {"address", "\xff\xff*", {"\xff\xff", "\xff\xffz"}},
        {"ADDRESS", "a", {"a"}},
        {" address ", "a", {"a"}},
        // A field that holds nothing equals the empty value.
        {"other", "", {"*", "a", "Abc", "ab", "ab*", "ab*x", "abc", "abd", "o'k", "\xff\xff", "\xff\xffz"}},
        {"Enabled", "1", {"abc"}},
    };
    for (const auto& c : cases) {
        Strings want = c.want;
        // The view comes in byte order of the key, with "Abc" before "a", so the expected lists
        // are sorted the same way.
        std::sort(want.begin(), want.end());
        EXPECT_EQ(matching(filterTextFor(c.field, c.value)), want) << c.field << "=" << c.value;
    }
    EXPECT_EQ(filterTextFor("address", "o'k"), "address='o''k'");
}

TEST_F(FilterMatching, FurtherFormsCombineComparisons)
{
    // In the first case <> with a star excludes the whole prefix: the five keys from ab on go, <
    // 'b' drops o'k and the 0xFF keys, and three remain. In the third, NOT covers only the
    // parentheses; over the whole expression it would let "*" in as well.
    struct Case {
        std::string filter;
        Strings want;
    } cases[] = {
        {"address<>'ab*' AND address < 'b'", {"*", "Abc", "a"}},
        {"address='a' OR address='abd'", {"a", "abd"}},
        {"NOT (address >= 'a') AND address > '*'", {"Abc"}},
        {"other IS NOT NULL", {"abc"}},
        {"other IS NULL AND address <= 'ab'", {"*", "Abc", "a", "ab"}},
        {"Enabled = 1", {"abc"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matching(c.filter), c.want) << c.filter;
}

TEST_F(FilterMatching, APrefixOnTheKeySearchesTheIndex)
{
    const CompiledFilter f = compileFilter("address='ab*'", table_->fields(), "Table1", text::CodePage::utf8());
    // The placeholders stay unbound, since the plan is only explained and the query itself never
    // runs. Column 3 of each plan row is its description.
    Statement plan(table_->database(), "EXPLAIN QUERY PLAN SELECT address FROM maillist WHERE " + f.sql);
    std::string detail;
    while (plan.step())
        detail += std::string(plan.text(3)) + "\n";
    EXPECT_NE(detail.find("SEARCH"), std::string::npos) << detail;
    EXPECT_EQ(detail.find("SCAN"), std::string::npos) << detail;
}

// Whatever a user types into the two boxes, the compiler either reports an
// error of the table or yields SQL that the engine runs without complaint.
TEST_F(FilterMatching, AnyTypedTextCompilesToRunnableSqlOrReportsAnError)
{
    // The fixed seed makes a failing text come up again on the next run.
    std::mt19937 rng(11);
    const std::string pieces[] = {"address", "other",    "PostOffice", "x",    "=",    "<>",   "<",    ">=", "'", "''",
                                  "(",       ")",        " AND ",      " OR ", "NOT ", " IS ", "NULL", "[",  "]", "*",
                                  "%",       "\xd6\xd0", "\x81",       "1",    ".",    ";",    "--",   "\"", " "};
    int compiled = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string field, value;
        for (int n = std::uniform_int_distribution<int>(0, 5)(rng); n > 0; --n)
            field += pieces[rng() % std::size(pieces)];
        for (int n = std::uniform_int_distribution<int>(0, 3)(rng); n > 0; --n)
            value += pieces[rng() % std::size(pieces)];
        const std::string text = filterTextFor(field, value);
        try {
            const CompiledFilter f = compileFilter(text, table_->fields(), "Table1", text::CodePage::cp936());
            Statement st(table_->database(), "SELECT count(*) FROM maillist WHERE " + f.sql);
            // SQLite numbers its parameters from 1, the vector from 0.
            for (std::size_t i = 0; i < f.params.size(); ++i)
                st.bind(static_cast<int>(i + 1), std::string_view(f.params[i]));
            ASSERT_TRUE(st.step()) << text;
            ++compiled;
        } catch (const EDBEngineError& e) {
            // Handlers are tried in order, so this one stands before the one for compile errors: a
            // refusal by the engine has to fail the test.
            FAIL() << "the engine refused the SQL of " << text << ": " << e.what();
        } catch (const EDatabaseError&) {
            // a compile error, reported to the user
        }
    }
    // Guards against a run in which nearly every text is refused and the engine is hardly tried.
    EXPECT_GT(compiled, 100);
}

TEST(FilterExpression, DeepNestingIsRefusedNotRecursedInto)
{
    const std::string deep = std::string(10000, '(') + "address='x'" + std::string(10000, ')');
    EXPECT_THROW_MSG(compile(deep), EDatabaseError, "Filter expression nested too deeply");
    // A chain of NOT nests as parentheses do, one level for each word, so it must meet the same
    // limit.
    std::string nots;
    for (int i = 0; i < 3000; ++i)
        nots += "NOT ";
    EXPECT_THROW_MSG(compile(nots + "address='x'"), EDatabaseError, "Filter expression nested too deeply");
    // As deep as allowed still compiles.
    EXPECT_NO_THROW(compile(std::string(32, '(') + "address='x'" + std::string(32, ')')));
}

// A filter the engine cannot run is refused when it is set, and the filter
// in force before stays in force.
TEST_F(TableFixture, AFilterTheEngineRefusesLeavesThePreviousOneInForce)
{
    add({"a", "b"});
    filterTable(*table_, "address", "b");
    // The two fields overload in different ways: one is a flat chain of over 1500 comparisons, the
    // other a single name inside 150 parentheses.
    std::string longChain = "address='a'";
    for (int i = 0; i < 1500; ++i)
        longChain += " OR address='a'";
    const std::string nested = std::string(150, '(') + "address" + std::string(150, ')');
    for (const std::string& field : {longChain + " OR address", nested}) {
        EXPECT_THROW(filterTable(*table_, field, "a"), EDatabaseError) << field.substr(0, 40);
        EXPECT_EQ(table_->filter(), "address='b'");
        EXPECT_TRUE(table_->filtered());
        text::Pane right;
        readAddresses(*table_, right, text::CodePage::utf8());
        EXPECT_EQ(right.read(0), "b");
        // One record and the summary line. Had the filter been lost, a would be listed too and the
        // count would be 3.
        EXPECT_EQ(right.count(), 2u);
    }
}
