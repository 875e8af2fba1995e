/*
 * Checks the SELECT text that ScrambleReader builds to page through a table by its key, and the
 * RowReader that presents a page's keys beside the values made for them. The query cases compare
 * whole statements, so spacing, brackets and column order all count. The reader tests share a
 * fixture that owns the cells, because the reader gives out addresses inside them and so needs
 * them to stay in place.
 */
#include "scrambler/RowReader.h"
#include "scrambler/ScrambleReader.h"

#include "base/Error.h"
#include "fill-rules/FillValues.h"

#include <gtest/gtest.h>

namespace Tarvelin::Obscuron {
namespace {

using Sql::Schema::ColumnInfo;
using Sql::Schema::SharedList;
using Sql::Schema::TableInfo;

// Leave baseType out for a built-in type. An alias type passes its base as well, since a key
// parameter is converted to the base: Line is a dbo.LineCode, yet its query says
// CONVERT(nvarchar(20), @k1).
ColumnInfo Column(const QString& name, const QString& type, std::optional<QString> baseType = std::nullopt) {
    ColumnInfo c;
    c.Name = name;
    c.Type = type;
    c.BaseType = baseType;
    return c;
}

// The key is given by name only and is matched to the columns later, which lets tests pass a key
// in another case or one that has no column.
TablePlan Plan(const QString& name, std::vector<ColumnInfo> columns, std::vector<QString> key) {
    TableInfo table;
    table.Schema = QStringLiteral("dbo");
    table.Name = name;
    table.Columns = SharedList<ColumnInfo>(std::move(columns));
    TablePlan plan;
    plan.Table = table;
    plan.Key = SharedList<QString>(std::move(key));
    return plan;
}

ColumnPlan Changing(const ColumnInfo& column, ScrambleRule rule = ScrambleRule::Fake) {
    ColumnPlan plan;
    plan.Column = column;
    // An alias name is not a type that can be filled, so the base type is parsed where there is
    // one.
    plan.Type = Vellicor::FillType::Parse(column.BaseType.value_or(column.Type));
    plan.Rule = rule;
    return plan;
}

// Name becomes part of the test's name, so it must be unique here and hold only letters, digits or
// underscores. Following is true for a page after the first, which adds the WHERE clause when
// there is a key.
struct QueryCase {
    const char* Name;
    TablePlan Table;
    std::vector<ColumnPlan> Columns;
    bool Following;
    QString Sql;
};

class ScrambleReaderQuery : public ::testing::TestWithParam<QueryCase> {};

TEST_P(ScrambleReaderQuery, BuildsTheKeysetText) {
    const QueryCase& c = GetParam();
    EXPECT_EQ(ScrambleReader::Query(c.Table, c.Columns, c.Following), c.Sql);
}

const ColumnInfo Id = Column(QStringLiteral("id"), QStringLiteral("int"));
const ColumnInfo Email = Column(QStringLiteral("Email"), QStringLiteral("nvarchar(80)"));
const ColumnInfo OrderNo = Column(QStringLiteral("OrderNo"), QStringLiteral("int"));
const ColumnInfo Line = Column(QStringLiteral("Line"), QStringLiteral("dbo.LineCode"), QStringLiteral("nvarchar(20)"));
// A closing bracket inside a name has to be doubled in T-SQL, or it would end the quoted name
// early: we]rd is written [we]]rd].
const ColumnInfo Odd = Column(QStringLiteral("we]rd"), QStringLiteral("bigint"));
const ColumnInfo Note = Column(QStringLiteral("Note"), QStringLiteral("nvarchar(max)"));

// With two keys a later page starts after the last row in key order, not after each key by itself.
// If that row was (5, 'B'), then (5, 'C') passes by the second branch and (6, 'A') by the first,
// while (5, 'A') passes neither. Comparing both keys with > alone would lose (6, 'A'). The first
// case gives the key as ID and gets [id], the column's own spelling. Without a key there is
// nothing to order or continue by, so Following changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Texts, ScrambleReaderQuery,
    ::testing::Values(
        QueryCase{"FirstPage", Plan(QStringLiteral("Person"), {Id, Email}, {QStringLiteral("ID")}), {Changing(Email)}, false, QStringLiteral("SELECT TOP (@rows) [id], [Email] FROM [dbo].[Person] ORDER BY [id];")},
        QueryCase{"LaterPageOneKey", Plan(QStringLiteral("Person"), {Id, Email}, {QStringLiteral("id")}), {Changing(Email)}, true, QStringLiteral("SELECT TOP (@rows) [id], [Email] FROM [dbo].[Person] WHERE ([id] > CONVERT(int, @k0)) "
                                                                                                                                                  "ORDER BY [id];")},
        QueryCase{"LaterPageTwoKeysOfAnAliasType",
                  Plan(QStringLiteral("OrderLine"), {OrderNo, Line, Note}, {QStringLiteral("OrderNo"), QStringLiteral("Line")}),
                  {Changing(Note, ScrambleRule::Mask)},
                  true,
                  QStringLiteral("SELECT TOP (@rows) [OrderNo], [Line], [Note] FROM [dbo].[OrderLine] WHERE "
                                 "([OrderNo] > CONVERT(int, @k0)) OR ([OrderNo] = CONVERT(int, @k0) AND [Line] > "
                                 "CONVERT(nvarchar(20), @k1)) ORDER BY [OrderNo], [Line];")},
        QueryCase{"BracketsDoubled", Plan(QStringLiteral("Od]d"), {Odd, Email}, {QStringLiteral("we]rd")}), {Changing(Email)}, true, QStringLiteral("SELECT TOP (@rows) [we]]rd], [Email] FROM [dbo].[Od]]d] WHERE ([we]]rd] > CONVERT(bigint, "
                                                                                                                                                    "@k0)) ORDER BY [we]]rd];")},
        QueryCase{"NoKeyNoOrder", Plan(QStringLiteral("Log"), {Note}, {}), {Changing(Note, ScrambleRule::Null)}, true, QStringLiteral("SELECT TOP (@rows) [Note] FROM [dbo].[Log];")}),
    [](const ::testing::TestParamInfo<QueryCase>& info) { return std::string(info.param.Name); });

TEST(ScrambleReaderKeys, AKeyNameThatIsNoColumnFails) {
    const TablePlan plan = Plan(QStringLiteral("Person"), {Id}, {QStringLiteral("Gone")});
    // Fails even for a first page with no changing columns, as the key is also needed for the
    // select list and the ORDER BY.
    EXPECT_THROW(ScrambleReader::Query(plan, {}, false), InvalidOperationError);
}

TEST(ScrambleReaderKeys, TakesTheFirstColumnOfTheNameInAnyCase) {
    // Two columns whose names differ only in case both match the key. The types tell them apart:
    // bigint means the first was taken, int would mean the exact spelling won.
    const TablePlan plan = Plan(QStringLiteral("Person"), {Column(QStringLiteral("ID"), QStringLiteral("bigint")), Id},
                                {QStringLiteral("id")});
    const std::vector<ColumnInfo> keys = ScrambleReader::Keys(plan);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].Type, QStringLiteral("bigint"));
}

Vellicor::ColumnFill Fill(const QString& name, const QString& type) {
    Vellicor::ColumnFill fill;
    fill.Column = Column(name, type);
    fill.Type = Vellicor::FillType::Parse(type);
    fill.Generator = QStringLiteral("default");
    return fill;
}

// Owns the cells behind a reader. A page row is two cells wide and a made row one, so row n takes
// its key from page_[2n] and its email from made_[n].
class ScrambleReaderRows : public ::testing::Test {
protected:
    // Staged rows of the key "Id" and the made "Email", over a page of (Id, old Email) rows.
    RowReader MakeReader(std::vector<CellValue> page, std::vector<CellValue> made) {
        // Stored before the reader is made, because it reads these members in place. A second call
        // in one test would replace the cells under the first reader.
        page_ = std::move(page);
        made_ = std::move(made);
        return RowReader({Fill(QStringLiteral("Id"), QStringLiteral("int")), Fill(QStringLiteral("Email"), QStringLiteral("nvarchar(40)"))},
                         1, page_, 2, made_);
    }

    std::vector<CellValue> page_;
    std::vector<CellValue> made_;
};

TEST_F(ScrambleReaderRows, JoinsEachRowsKeyToTheValuesMadeForIt) {
    RowReader reader = MakeReader({std::int32_t(1), QStringLiteral("old@x.test"), std::int32_t(2), QStringLiteral("two@x.test")},
                                  {QStringLiteral("a@x.test"), CellValue{}});
    EXPECT_EQ(reader.FieldCount(), 2);
    // Caught by hand rather than with EXPECT_THROW so that the message can be compared too.
    try {
        reader.GetValue(0);
        ADD_FAILURE() << "read before the first row";
    } catch (const InvalidOperationError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("There is no row to read."));
    }
    ASSERT_TRUE(reader.Read());
    EXPECT_EQ(reader.GetValue(0), CellValue(std::int32_t(1)));
    EXPECT_EQ(reader.GetValue(1), CellValue(QStringLiteral("a@x.test")));
    // Read where it lies, not copied.
    EXPECT_EQ(reader.ValueAt(1), &made_[0]);
    EXPECT_EQ(reader.ValueAt(0), &page_[0]);
    EXPECT_FALSE(reader.IsDBNull(1));
    ASSERT_TRUE(reader.Read());
    // The second row's key is page_[2]; the old email at page_[1] has to be stepped over. Its made
    // value is made_[1], an empty cell, which reads as null.
    EXPECT_EQ(reader.GetValue(0), CellValue(std::int32_t(2)));
    EXPECT_TRUE(reader.IsDBNull(1));
    // With two fields the valid ordinals are 0 and 1, so these are the nearest misses on either
    // side.
    EXPECT_THROW(reader.GetValue(2), ArgumentOutOfRangeError);
    EXPECT_THROW(reader.GetValue(-1), ArgumentOutOfRangeError);
    EXPECT_FALSE(reader.Read());
    // Running off the end leaves no current row, the same state as before the first Read.
    EXPECT_THROW(reader.GetValue(0), InvalidOperationError);
}

TEST_F(ScrambleReaderRows, DescribesItsColumns) {
    // No rows at all: the column descriptions below must not depend on a current row.
    RowReader reader = MakeReader({}, {});
    EXPECT_FALSE(reader.Read());
    EXPECT_EQ(reader.GetName(1), QStringLiteral("Email"));
    EXPECT_EQ(reader.GetOrdinal(QStringLiteral("EMAIL")), 1);
    EXPECT_EQ(reader.GetOrdinal(QStringLiteral("id")), 0);
    try {
        reader.GetOrdinal(QStringLiteral("Phone"));
        ADD_FAILURE() << "found a missing column";
    } catch (const ArgumentOutOfRangeError& e) {
        // The message is just the name that was asked for.
        EXPECT_EQ(e.Message(), QStringLiteral("Phone"));
    }
    // The length is left off: nvarchar(40) is reported as nvarchar.
    EXPECT_EQ(reader.GetDataTypeName(1), QStringLiteral("nvarchar"));
    EXPECT_EQ(reader.GetFieldType(0), Vellicor::FillValues::ValueKind(Vellicor::FillType::Parse(QStringLiteral("int"))));
    EXPECT_EQ(reader.GetFieldType(1), CellKind::Text);
}

TEST_F(ScrambleReaderRows, CopiesOnlyWhatFits) {
    RowReader reader = MakeReader({std::int32_t(7), QStringLiteral("old")}, {QStringLiteral("x")});
    ASSERT_TRUE(reader.Read());
    std::vector<CellValue> one(1);
    // The count returned is the smaller of the vector's size and the field count: 1 of 2 here, 2
    // for the vector of three below.
    EXPECT_EQ(reader.GetValues(one), 1);
    EXPECT_EQ(one[0], CellValue(std::int32_t(7)));
    // Prefilled with true so that the last check can tell an untouched slot from one that was
    // overwritten.
    std::vector<CellValue> three(3, CellValue(true));
    EXPECT_EQ(reader.GetValues(three), 2);
    EXPECT_EQ(three[1], CellValue(QStringLiteral("x")));
    EXPECT_EQ(three[2], CellValue(true));
}

TEST_F(ScrambleReaderRows, StopsAfterCloseAndRefusesPieces) {
    // Two rows, of which one is read, so the later false from Read comes from Close and not from
    // the end of the page.
    RowReader reader = MakeReader({std::int32_t(1), QStringLiteral("a"), std::int32_t(2), QStringLiteral("b")},
                                  {QStringLiteral("c"), QStringLiteral("d")});
    ASSERT_TRUE(reader.Read());
    reader.Close();
    EXPECT_FALSE(reader.Read());
    EXPECT_THROW(reader.GetValue(0), InvalidOperationError);
    std::vector<char> bytes(4);
    EXPECT_THROW(reader.GetBytes(0, 0, bytes), NotSupportedError);
    std::vector<QChar> chars(4);
    EXPECT_THROW(reader.GetChars(0, 0, chars), NotSupportedError);
}

}  // namespace
}  // namespace Tarvelin::Obscuron
