/*
 * Sends the schema reader's server query and a catalog batch through the shared fixture and
 * compares the answers with the fixture's properties and catalog. The first test runs its query
 * twice and changes the engine edition in between, so both branches are seen. The second adds a
 * table and disables a trigger before its batch, then picks result sets by position, so reordering
 * them would break its indexes.
 */
#include "EngineFixture.h"

namespace Tarvelin::StandIn::Testing {
namespace {

using CatalogQueries = EngineFixture;

// The head of the schema reader's server query; the stand-in recognises it by the views it reads.
const char* ServerQueryText =
    "SELECT CAST(SERVERPROPERTY('ServerName') AS nvarchar(256)), CAST(SERVERPROPERTY('ProductVersion') AS nvarchar(128)), "
    "CAST(SERVERPROPERTY('ProductLevel') AS nvarchar(128)), CAST(SERVERPROPERTY('ProductUpdateLevel') AS nvarchar(128)), "
    "CAST(SERVERPROPERTY('Edition') AS nvarchar(128)), CAST(SERVERPROPERTY('EngineEdition') AS int), "
    "CAST(SERVERPROPERTY('Collation') AS nvarchar(128));\n"
    "IF CAST(SERVERPROPERTY('EngineEdition') AS int) = 5 SELECT CAST(NULL AS nvarchar(128)), CAST(NULL AS nvarchar(100)) "
    "WHERE 1 = 0; ELSE EXEC sys.sp_executesql N'SELECT name, CONVERT(nvarchar(100), value_in_use) FROM sys.configurations "
    "WHERE name IN (N''clr enabled'', N''xp_cmdshell'') ORDER BY name';";

// The text has two SELECTs, yet the test below expects twenty-four result sets, so the answer does
// not follow these statements one by one.
const char* CatalogBatchText =
    "SELECT DB_NAME(), d.collation_name FROM sys.database_files f; /* ... */ SELECT t.object_id FROM sys.tables t JOIN "
    "sys.partitions p ON p.object_id = t.object_id JOIN sys.allocation_units au ON au.container_id = p.hobt_id;";

TEST_F(CatalogQueries, ServerQueryDescribesTheServerAndItsSettings) {
    auto out = Run(QString::fromLatin1(ServerQueryText));
    ASSERT_TRUE(Errors(out).empty());
    auto sets = Results(out);
    ASSERT_EQ(sets.size(), 2u);
    // The query casts EngineEdition to int, hence the 32-bit cell; the other values are text.
    EXPECT_EQ(sets[0].Rows.at(0), (Row{properties.ServerName, properties.ProductVersion, properties.ProductLevel,
                                       properties.ProductUpdateLevel, properties.Edition, std::int32_t(3), properties.Collation}));
    ASSERT_EQ(sets[1].Rows.size(), properties.Settings.size());
    EXPECT_EQ(sets[1].Rows[0][0], CellValue(QStringLiteral("backup compression default"))) << "ordered by name";

    // The next Run sees this change without a new session or fixture, and takes the query's first
    // branch.
    properties.EngineEdition = 5;
    sets = Results(Run(QString::fromLatin1(ServerQueryText)));
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_TRUE(sets[1].Rows.empty()) << "Azure SQL Database gives the settings shape without rows";
}

TEST_F(CatalogQueries, CatalogBatchAnswersTwentyFourResultSetsFromTheModel) {
    TableDef audit;
    audit.Schema = QStringLiteral("audit");
    audit.Name = QStringLiteral("Log");
    audit.Columns = {{QStringLiteral("At"), *SqlType::Parse(QStringLiteral("datetime2(3)")), false},
                     {QStringLiteral("Amount"), *SqlType::Parse(QStringLiteral("decimal(12,4)")), true}};
    catalog.CreateTable(QStringLiteral("Shop"), audit);
    // This must run before the batch, because set 14 is expected to show the trigger as disabled.
    Run(QStringLiteral("DISABLE TRIGGER [dbo].[AuditPerson] ON [dbo].[Person];"));

    auto out = Run(QString::fromLatin1(CatalogBatchText));
    ASSERT_TRUE(Errors(out).empty());
    auto sets = Results(out);
    ASSERT_EQ(sets.size(), 24u);
    EXPECT_EQ(sets[0].Columns.size(), 34u);
    EXPECT_EQ(sets[0].Rows.at(0).at(0), CellValue(QStringLiteral("Shop")));
    // Schemas: dbo first (id 1), then the others by name.
    EXPECT_EQ(sets[2].Rows, (std::vector<Row>{{std::int32_t(5), QStringLiteral("audit"), QStringLiteral("dbo")},
                                              {std::int32_t(1), QStringLiteral("dbo"), QStringLiteral("dbo")}}));
    // Tables by schema and name.
    ASSERT_EQ(sets[3].Rows.size(), 2u);
    EXPECT_EQ(sets[3].Rows[0][2], CellValue(QStringLiteral("Log")));
    EXPECT_EQ(sets[3].Rows[1][2], CellValue(QStringLiteral("Person")));
    // Columns with sys.columns sizes.
    const auto& columns = sets[4].Rows;
    // Two columns come from audit.Log, which leaves four for the fixture's dbo.Person.
    ASSERT_EQ(columns.size(), 6u);
    // Looks a row up by the column name in cell 2. An unknown name gives a row without cells, so
    // pass only names that exist.
    auto column = [&](const QString& name) {
        for (const auto& row : columns)
            if (row[2] == CellValue(name)) return row;
        return Row{};
    };
    EXPECT_EQ(column(QStringLiteral("Email"))[6], CellValue(std::int16_t(80))) << "nvarchar(40) is 80 bytes";
    EXPECT_EQ(column(QStringLiteral("Id"))[10], CellValue(true));
    EXPECT_EQ(column(QStringLiteral("Id"))[11], CellValue(QStringLiteral("1")));
    // Cells 7 and 8 hold precision and scale: decimal(12,4) gives 12 and 4, and datetime2(3) gives
    // a scale of 3.
    EXPECT_EQ(column(QStringLiteral("Amount"))[7], CellValue(std::uint8_t(12)));
    EXPECT_EQ(column(QStringLiteral("Amount"))[8], CellValue(std::uint8_t(4)));
    EXPECT_EQ(column(QStringLiteral("At"))[8], CellValue(std::uint8_t(3)));
    // The primary key first, then the unique constraint; their columns.
    ASSERT_EQ(sets[5].Rows.size(), 2u);
    EXPECT_EQ(sets[5].Rows[0][2], CellValue(QStringLiteral("PK_Person")));
    // Cell 5 is true for the primary key, cell 6 for the unique constraint in the next row.
    EXPECT_EQ(sets[5].Rows[0][5], CellValue(true));
    EXPECT_EQ(sets[5].Rows[1][6], CellValue(true));
    ASSERT_EQ(sets[6].Rows.size(), 2u);
    EXPECT_EQ(sets[6].Rows[1][2], CellValue(QStringLiteral("Email")));
    // The trigger with its parent and its switch.
    ASSERT_EQ(sets[14].Rows.size(), 1u);
    EXPECT_EQ(sets[14].Rows[0][3], CellValue(QStringLiteral("dbo.Person")));
    // True means disabled, the effect of the DISABLE TRIGGER statement above.
    EXPECT_EQ(sets[14].Rows[0][5], CellValue(true));
    // Space: rows of each table.
    ASSERT_EQ(sets[23].Rows.size(), 2u);
    // This test puts no rows into audit.Log, so the count of 12 belongs to the fixture's table.
    // The search leaves the order of the two rows open.
    bool found = false;
    for (const auto& row : sets[23].Rows)
        if (row[1] == CellValue(std::int64_t(12))) found = true;
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace Tarvelin::StandIn::Testing
