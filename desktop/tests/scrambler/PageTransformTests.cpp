/*
 * Runs pages of rows through ObscuronService::Scramble and compares what comes back. A row goes in
 * as its key values followed by one value for each planned column, and comes out as the scrambled
 * columns alone. Expected values are worked out apart from the call, by a second ScrambleValues or
 * by a shuffle written out in the test, or are taken from a call that differs in one argument. The
 * test on uniqueness passes one UniqueResults through several pages, so the order of its calls
 * matters.
 */
#include "scrambler/ObscuronService.h"

#include "ScrambleValuesSupport.h"

#include "base/Error.h"
#include "fake-data/Randomizer.h"
#include "fill-rules/FillValues.h"
#include "scrambler/FillSeeds.h"
#include "scrambler/ObscuronException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

namespace Tarvelin::Obscuron {
namespace {

using namespace Testing;
using Vellicor::FillValues;
using Page = std::vector<std::vector<CellValue>>;

// The number of key names tells Scramble how many leading values of a row to leave out of the
// result. The column plans go to Scramble as an argument of their own.
TablePlan Table(const QString& schema, const QString& name, std::vector<QString> key) {
    TablePlan table;
    table.Table.Schema = schema;
    table.Table.Name = name;
    table.Key = SharedList<QString>(std::move(key));
    return table;
}

// Rows of a key column and then the given column values.
Page Rows(int count, const std::function<std::vector<CellValue>(int)>& row) {
    Page page;
    for (int i = 0; i < count; ++i) {
        std::vector<CellValue> r{std::int32_t{i + 1}};
        for (CellValue& v : row(i)) r.push_back(std::move(v));
        page.push_back(std::move(r));
    }
    return page;
}

// The slot counts the key values where the page still has them: with one key, the second planned
// column is slot 2 of the input and slot 1 of the result.
std::vector<CellValue> Column(const Page& page, std::size_t slot) {
    std::vector<CellValue> out;
    for (const auto& row : page) out.push_back(row[slot]);
    return out;
}

// Sorting drops the order but keeps duplicates, so two equal lists hold the same values the same
// number of times.
std::vector<QString> Keys(std::vector<CellValue> values) {
    std::vector<QString> keys;
    for (const CellValue& v : values) keys.push_back(FillValues::Key(v));
    std::sort(keys.begin(), keys.end());
    return keys;
}

TEST(PageTransformTest, EachColumnByItsRuleAfterTheKeyValues) {
    const TablePlan table = Table(S(u"dbo"), S(u"People"), {S(u"Id")});
    const std::vector<ColumnPlan> columns = {
        Plan(S(u"Name"), S(u"nvarchar(50)"), ScrambleRule::Fake, S(u"full-name")),
        Plan(S(u"City"), S(u"nvarchar(50)"), ScrambleRule::Shuffle),
        Plan(S(u"Phone"), S(u"varchar(20)"), ScrambleRule::Mask),
    };
    const Page rows = Rows(30, [](int i) {
        return std::vector<CellValue>{S(u"Person ") + QString::number(i), S(u"City ") + QString::number(i),
                                      i % 5 == 0 ? CellValue() : CellValue(S(u"0301234") + QString::number(i))};
    });
    ScrambleValues values = Values();
    const Page result = ObscuronService::Scramble(rows, table, columns, values, 0, nullptr);
    ASSERT_EQ(result.size(), rows.size());
    // A second ScrambleValues from the same Values() call has to give the same fakes and masks, so
    // a result does not hang on which object made it.
    ScrambleValues check = Values();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        ASSERT_EQ(result[r].size(), 3u);
        EXPECT_EQ(result[r][0], check.Scramble(columns[0], rows[r][1], 0));
        EXPECT_EQ(result[r][2], check.Scramble(columns[2], rows[r][3], 0));
    }
    // The shuffled column holds the same values in another order.
    EXPECT_EQ(Keys(Column(result, 1)), Keys(Column(rows, 2)));
    EXPECT_NE(Column(result, 1), Column(rows, 2));
}

TEST(PageTransformTest, ShuffleIsTheSeededFisherYates) {
    const TablePlan table = Table(S(u"Sales"), S(u"Orders"), {S(u"Id"), S(u"Line")});
    const std::vector<ColumnPlan> columns = {Plan(S(u"Note"), S(u"nvarchar(20)"), ScrambleRule::Shuffle)};
    Page rows;
    for (int i = 0; i < 40; ++i) rows.push_back({std::int32_t{i}, std::int32_t{1}, CellValue(std::int32_t{i * 10})});
    ScrambleValues values = Values(5);
    const Page result = ObscuronService::Scramble(rows, table, columns, values, 3, nullptr);

    std::vector<CellValue> expected = Column(rows, 2);
    // The stream is seeded from the run's seed 5, the lower-case schema, table and column name,
    // and page 3. Mixing these in another order would give another shuffle.
    FakeData::Randomizer random(FillSeeds::Mix(FillSeeds::Mix(5, u"sales.orders.note"), 3, 0));
    // Runs from index 39 down to 1 and draws one number per step. Counting upwards, or drawing
    // once more, would use the same stream for other swaps and break the match.
    for (std::size_t i = expected.size() - 1; i >= 1; --i)
        std::swap(expected[i], expected[static_cast<std::size_t>(random.IntBetween(0, static_cast<std::int64_t>(i)))]);
    EXPECT_EQ(Column(result, 0), expected);

    // Same seed, table (in any case), column and page: the same order; another page: another.
    const TablePlan shouted = Table(S(u"SALES"), S(u"orders"), {S(u"Id"), S(u"Line")});
    ScrambleValues again = Values(5);
    EXPECT_EQ(ObscuronService::Scramble(rows, shouted, columns, again, 3, nullptr), result);
    EXPECT_NE(ObscuronService::Scramble(rows, table, columns, again, 4, nullptr), result);
    ScrambleValues otherSeed = Values(6);
    EXPECT_NE(ObscuronService::Scramble(rows, table, columns, otherSeed, 3, nullptr), result);
}

TEST(PageTransformTest, ShufflingOneRowOrNoneChangesNothing) {
    const TablePlan table = Table(S(u"dbo"), S(u"T"), {S(u"Id")});
    const std::vector<ColumnPlan> columns = {Plan(S(u"Note"), S(u"nvarchar(20)"), ScrambleRule::Shuffle)};
    ScrambleValues values = Values();
    const Page one = {{std::int32_t{1}, CellValue(S(u"only"))}};
    EXPECT_EQ(ObscuronService::Scramble(one, table, columns, values, 0, nullptr), Page{{CellValue(S(u"only"))}});
    // An empty page is a case of its own: size() - 1, where the loop of the shuffle test starts,
    // would wrap round to a huge number for size 0.
    EXPECT_TRUE(ObscuronService::Scramble({}, table, columns, values, 0, nullptr).empty());
}

TEST(PageTransformTest, SameOldValueSameNewValueInTwoTables) {
    const TablePlan customers = Table(S(u"dbo"), S(u"Customers"), {S(u"Id")});
    const TablePlan suppliers = Table(S(u"crm"), S(u"Suppliers"), {S(u"SupplierId"), S(u"Site")});
    const std::vector<ColumnPlan> a = {Plan(S(u"Email"), S(u"nvarchar(100)"), ScrambleRule::Fake, S(u"email"))};
    const std::vector<ColumnPlan> b = {Plan(S(u"ContactEmail"), S(u"nvarchar(100)"), ScrambleRule::Fake, S(u"email"))};
    const CellValue old = S(u"anna.schmidt@example.com");
    ScrambleValues values = Values(11);
    const Page first = ObscuronService::Scramble({{std::int32_t{1}, old}}, customers, a, values, 0, nullptr);
    // The old address now sits in another schema, table, column, row and page, behind two key
    // values. The generator, column type and seed are what the two calls share, and that is enough
    // for the same fake.
    const Page second = ObscuronService::Scramble({{std::int32_t{9}, std::int32_t{2}, S(u"x@y.z")},
                                                   {std::int32_t{7}, std::int32_t{1}, old}},
                                                  suppliers, b, values, 5, nullptr);
    EXPECT_EQ(second[1][0], first[0][0]);
    ScrambleValues otherRun = Values(12);
    EXPECT_NE(ObscuronService::Scramble({{std::int32_t{1}, old}}, customers, a, otherRun, 0, nullptr)[0][0], first[0][0]);
}

TEST(PageTransformTest, UniqueColumnsGoThroughUniqueResults) {
    const TablePlan table = Table(S(u"dbo"), S(u"Codes"), {S(u"Id")});
    ColumnPlan code = Plan(S(u"Code"), S(u"char(1)"), ScrambleRule::Mask);
    code.Keep = 0;
    code.Unique = true;
    // A copy that differs only in name and Unique, and gets the same letters, so a difference
    // between the two result columns comes from uniqueness.
    ColumnPlan plain = code;
    plain.Column.Edit().Name = S(u"Plain");
    plain.Unique = false;
    const Page rows = Rows(20, [](int i) {
        const CellValue letter = QString(QChar(u'a' + i));
        return std::vector<CellValue>{letter, letter};
    });
    ScrambleValues values = Values();
    UniqueResults unique;
    const Page withUnique = ObscuronService::Scramble(rows, table, {code, plain}, values, 0, &unique);
    const std::vector<QString> keys = Keys(Column(withUnique, 0));
    EXPECT_EQ(std::set<QString>(keys.begin(), keys.end()).size(), keys.size());
    // Without a UniqueResults (the preview) and for the column that is not unique: attempt 0 as it is.
    const Page preview = ObscuronService::Scramble(rows, table, {code, plain}, values, 0, nullptr);
    EXPECT_EQ(Column(withUnique, 1), Column(preview, 1));
    EXPECT_EQ(Column(preview, 0), Column(preview, 1));
    EXPECT_NE(Column(withUnique, 0), Column(preview, 0));
    // Uniqueness holds across the pages of a table.
    const Page next = ObscuronService::Scramble(Rows(1, [](int) { return std::vector<CellValue>{S(u"!a"), S(u"x")}; }),
                                                table, {code, plain}, values, 1, &unique);
    // This call adds the "!" to what unique already holds from the first page. The next call
    // starts from "!b", finds no free result and throws rather than give a second "!".
    EXPECT_EQ(next[0][0], CellValue(S(u"!")));
    EXPECT_THROW(ObscuronService::Scramble(Rows(1, [](int) { return std::vector<CellValue>{S(u"!b"), S(u"x")}; }), table,
                                           {code, plain}, values, 2, &unique),
                 ObscuronException);
}

TEST(PageTransformTest, ARowShorterThanItsColumnsIsRefused) {
    const TablePlan table = Table(S(u"dbo"), S(u"T"), {S(u"Id")});
    const std::vector<ColumnPlan> columns = {Plan(S(u"A"), S(u"int"), ScrambleRule::Keep),
                                             Plan(S(u"B"), S(u"int"), ScrambleRule::Keep)};
    ScrambleValues values = Values();
    // One key and two columns need three values in a row, and this row has two. Keep changes
    // nothing, yet the length is still checked.
    EXPECT_THROW(ObscuronService::Scramble({{std::int32_t{1}, std::int32_t{2}}}, table, columns, values, 0, nullptr),
                 ArgumentError);
}

}  // namespace
}  // namespace Tarvelin::Obscuron
