/*
 * Checks how a column that must stay unique gets results that differ. A UniqueResults object
 * remembers what it gave out for each column and turns to ScrambleValues for a further attempt
 * when a result is already taken. Each call builds on the calls before it, so every test makes its
 * own object, and the order of calls within a test matters. Several tests use plans with very few
 * possible results, such as one letter, one fixed character or a bit, so that collisions and
 * running out come within a few calls.
 */
#include "scrambler/UniqueResults.h"

#include "ScrambleValuesSupport.h"

#include "fill-rules/FillValues.h"
#include "scrambler/ObscuronException.h"

#include <gtest/gtest.h>

#include <set>

namespace Tarvelin::Obscuron {
namespace {

using namespace Testing;
using Vellicor::FillValues;

TablePlan People() {
    TablePlan table;
    table.Table.Schema = S(u"dbo");
    table.Table.Name = S(u"People");
    table.Key = SharedList<QString>{S(u"Id")};
    return table;
}

// Keep is 0 so that Mask holds back no trailing characters. Callers pass a one-character type,
// which keeps the number of possible results small.
ColumnPlan UniqueMask(const QString& type) {
    ColumnPlan plan = Plan(S(u"Code"), type, ScrambleRule::Mask);
    plan.Keep = 0;
    plan.Unique = true;
    return plan;
}

TEST(UniqueResultsTest, CollidingValuesTryAgainUntilTheyDiffer) {
    // One letter has 26 results: twenty old letters collide often and must still end up apart.
    ScrambleValues values = Values();
    UniqueResults unique;
    const ColumnPlan plan = UniqueMask(S(u"char(1)"));
    std::set<QString> results;
    int retried = 0;
    for (char16_t c = u'a'; c < u'a' + 20; ++c) {
        const CellValue old = QString(QChar(c));
        const CellValue made = unique.Scramble(values, People(), plan, old);
        results.insert(TextOf(made));
        // A result other than attempt 0 shows that a collision was met. Without this count the
        // test could also pass on values that happened to differ at once.
        if (made != values.Scramble(plan, old, 0)) ++retried;
    }
    EXPECT_EQ(results.size(), 20u);
    EXPECT_GT(retried, 0);
}

TEST(UniqueResultsTest, EqualOldValuesKeepEqualResults) {
    ScrambleValues values = Values();
    UniqueResults unique;
    const ColumnPlan plan = UniqueMask(S(u"char(1)"));
    std::vector<CellValue> first;
    for (char16_t c = u'a'; c < u'a' + 15; ++c) first.push_back(unique.Scramble(values, People(), plan, QString(QChar(c))));
    // Again, in another order and other capitals: the same result for the same key.
    for (char16_t c = u'a' + 14; c >= u'a'; --c) {
        // For 'a' this passes "A ", which counts as the same old value. It must get the remembered
        // result instead of colliding with its own earlier one.
        const CellValue again = unique.Scramble(values, People(), plan, QString(QChar(c)).toUpper() + S(u" "));
        EXPECT_EQ(FillValues::Key(again), FillValues::Key(first[c - u'a']));
    }
}

TEST(UniqueResultsTest, AttemptZeroIsThePlainValue) {
    ScrambleValues values = Values();
    UniqueResults unique;
    const ColumnPlan plan = FakePlan(S(u"nvarchar(100)"), S(u"email"), true);
    const CellValue old = S(u"someone@example.com");
    EXPECT_EQ(unique.Scramble(values, People(), plan, old), values.Scramble(plan, old, 0));
}

TEST(UniqueResultsTest, NullsAreNeitherCheckedNorRemembered) {
    ScrambleValues values = Values();
    UniqueResults unique;
    const ColumnPlan plan = UniqueMask(S(u"varchar(1)"));
    // The same null goes in twice. If the first were remembered, the second would count as taken
    // and no further attempt could make it differ.
    EXPECT_TRUE(IsNull(unique.Scramble(values, People(), plan, std::monostate{})));
    EXPECT_TRUE(IsNull(unique.Scramble(values, People(), plan, std::monostate{})));
}

TEST(UniqueResultsTest, RunsOutAfterTwentyAttempts) {
    // Both old values mask to "!" whatever is drawn, as the column keeps one character.
    ScrambleValues values = Values();
    UniqueResults unique;
    const ColumnPlan plan = UniqueMask(S(u"varchar(1)"));
    // This first call takes "!", the single result the column can hold, and so sets up the failure
    // of the next call.
    EXPECT_EQ(unique.Scramble(values, People(), plan, S(u"!a")), CellValue(S(u"!")));
    try {
        unique.Scramble(values, People(), plan, S(u"!b"));
        FAIL() << "no failure";
    } catch (const ObscuronException& e) {
        EXPECT_EQ(e.Message(), S(u"dbo.People.Code is unique, and Mask ran out of different values for it. "
                                 u"Choose Fake or another rule."));
    }
}

TEST(UniqueResultsTest, ColumnsAreKeptApartAndMatchedIgnoringCase) {
    ScrambleValues values = Values();
    UniqueResults unique;
    ColumnPlan code = UniqueMask(S(u"varchar(1)"));
    ColumnPlan other = code;
    other.Column.Edit().Name = S(u"Other");
    ColumnPlan shouted = code;
    shouted.Column.Edit().Name = S(u"CODE");
    EXPECT_EQ(unique.Scramble(values, People(), code, S(u"!a")), CellValue(S(u"!")));
    // Another column has its own results.
    EXPECT_EQ(unique.Scramble(values, People(), other, S(u"!b")), CellValue(S(u"!")));
    // The same column in other capitals shares them.
    EXPECT_THROW(unique.Scramble(values, People(), shouted, S(u"!b")), ObscuronException);
    // A new table's run starts afresh.
    UniqueResults next;
    EXPECT_EQ(next.Scramble(values, People(), code, S(u"!b")), CellValue(S(u"!")));
}

TEST(UniqueResultsTest, RuleWordInTheMessage) {
    ScrambleValues values = Values();
    UniqueResults unique;
    ColumnPlan plan = FakePlan(S(u"bit"), S(u"boolean"), true);
    plan.Column.Edit().Name = S(u"Flag");
    // Two results only: the third distinct old value can not get a third.
    std::set<QString> made;
    bool failed = false;
    // The old values 0, 1 and 2 are distinct, while a bit has two values. The first two calls use
    // up both, so the call with i = 2 has to fail, and the flag ends the loop.
    for (int i = 0; i < 3 && !failed; ++i) {
        try {
            made.insert(FillValues::Key(unique.Scramble(values, People(), plan, std::int32_t{i})));
        } catch (const ObscuronException& e) {
            failed = true;
            EXPECT_EQ(e.Message(), S(u"dbo.People.Flag is unique, and Fake ran out of different values for it. "
                                     u"Choose Fake or another rule."));
        }
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(made.size(), 2u);
}

}  // namespace
}  // namespace Tarvelin::Obscuron
