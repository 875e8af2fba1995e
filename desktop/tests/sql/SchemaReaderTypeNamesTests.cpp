// Type texts of the schema reader and the page arithmetic of database files.
#include "sql/SchemaReader.h"
#include "sql/Schema/SqlTypeNames.h"

#include <gtest/gtest.h>

namespace Tarvelin::Sql::Schema {
namespace {

// One row of the table below: the arguments of SqlTypeNames::Format in call order, then the exact
// text it must return.
struct TypeCase {
    const char* Type;
    const char* Schema;
    bool UserDefined;
    // A length in bytes, with -1 for max. The two-byte types halve it, so nvarchar with 100 gives
    // nvarchar(50), while varchar with 30 stays varchar(30). For xml the -1 adds nothing to the
    // name.
    std::int16_t MaxLength;
    std::uint8_t Precision;
    // The time types print the scale and drop the precision: datetime2 with 27 and 7 gives
    // datetime2(7). Decimal and numeric print both.
    std::uint8_t Scale;
    const char* Expected;
};

TEST(SchemaReaderTypeNames, FormatsEachKindOfType) {
    const TypeCase cases[] = {
        {"nvarchar", "sys", false, 100, 0, 0, "nvarchar(50)"},
        {"nchar", "sys", false, 20, 0, 0, "nchar(10)"},
        {"nvarchar", "sys", false, -1, 0, 0, "nvarchar(max)"},
        {"varchar", "sys", false, -1, 0, 0, "varchar(max)"},
        {"varbinary", "sys", false, -1, 0, 0, "varbinary(max)"},
        {"varchar", "sys", false, 30, 0, 0, "varchar(30)"},
        {"char", "sys", false, 2, 0, 0, "char(2)"},
        {"binary", "sys", false, 16, 0, 0, "binary(16)"},
        {"decimal", "sys", false, 9, 18, 2, "decimal(18,2)"},
        {"numeric", "sys", false, 5, 5, 0, "numeric(5,0)"},
        {"datetime2", "sys", false, 8, 27, 7, "datetime2(7)"},
        {"time", "sys", false, 5, 16, 7, "time(7)"},
        {"datetimeoffset", "sys", false, 10, 34, 3, "datetimeoffset(3)"},
        {"float", "sys", false, 8, 53, 0, "float"},
        {"int", "sys", false, 4, 10, 0, "int"},
        {"xml", "sys", false, -1, 0, 0, "xml"},
        {"sysname", "sys", false, 256, 0, 0, "sysname"},
        {"Phone", "dbo", true, 40, 0, 0, "dbo.Phone"},
        {"nvarchar", "dbo", true, 40, 0, 0, "dbo.nvarchar"},  // user-defined wins over the name
        {"NVARCHAR", "sys", false, 100, 0, 0, "NVARCHAR"},    // names match case-sensitively
    };
    for (const TypeCase& c : cases) {
        EXPECT_EQ(SqlTypeNames::Format(QString::fromLatin1(c.Type), QString::fromLatin1(c.Schema), c.UserDefined,
                                       c.MaxLength, c.Precision, c.Scale),
                  QString::fromLatin1(c.Expected))
            << c.Expected;
    }
}

TEST(SchemaReaderTypeNames, MaxSizeIsWholeMegabytesOrNoneWithoutALimit) {
    // No limit is a missing value, which keeps it apart from a real limit of 0.
    EXPECT_EQ(SchemaReader::ToMaxSize(-1), std::nullopt);
    EXPECT_EQ(SchemaReader::ToMaxSize(0), 0);
    // A page has 8 KB, so 128 pages make one megabyte and a rest is dropped: 127 pages give 0,
    // 8192 give 64.
    EXPECT_EQ(SchemaReader::ToMaxSize(127), 0);
    EXPECT_EQ(SchemaReader::ToMaxSize(8192), 64);
    EXPECT_EQ(SchemaReader::ToMaxSize(268435456), 2097152);
}

TEST(SchemaReaderTypeNames, TheCatalogBatchHasTwentyFourSelectsAndNoParameters) {
    // Every result set is one SELECT at the start of a statement or a branch (the dynamic texts
    // included); subqueries stand inside parentheses.
    int selects = 0;
    // A line adds at most one to the count, and "(SELECT" at its start adds none. A new result set
    // must therefore start its SELECT on a line of its own to be counted.
    for (const QString& line : SchemaReader::CatalogQuery.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QStringLiteral("SELECT ")) || trimmed.contains(QStringLiteral("sp_executesql N'SELECT ")))
            ++selects;
    }
    // Edge constraints and principals each have two branches.
    EXPECT_EQ(selects, 26);
    // The check covers the whole text, so even an @@ function or an @ inside a quoted text would
    // fail it.
    EXPECT_FALSE(SchemaReader::CatalogQuery.contains(u'@'));
    EXPECT_FALSE(SchemaReader::ServerQuery.contains(u'@'));
}

}  // namespace
}  // namespace Tarvelin::Sql::Schema
