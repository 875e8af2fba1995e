// The catalog model's answer to the catalog batch: statements split and chosen as the server runs
// them, shapes checked, faults applied. A small batch of the same form as the product's stands in.
#include "EngineFixture.h"
#include "sql-server-stand-in/CatalogModel.h"

namespace Tarvelin::StandIn::Testing {
namespace {

// One statement per result set, with the branches, comments and dynamic texts of the real batch.
QString Batch(const QString& schemasSelect = QStringLiteral("SELECT s.schema_id, s.name, p.name")) {
    // An entry's position is the index of its result set, so the fourth entry is answered by
    // sets[3]. Plain numbers fill columns where only the count matters: the first entry has five
    // named values and then 5 to 33, which makes 34. Several entries are hard to split: semicolons
    // in a comment, a comma inside quoted dynamic text, a nested SELECT with its own FROM, and an
    // ELSE after a semicolon.
    QStringList statements = {
        QStringLiteral("-- 1; a comment; with semicolons\nSELECT DB_NAME(), d.collation_name, d.compatibility_level, "
                       "d.recovery_model_desc, d.create_date, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, "
                       "21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33 FROM sys.databases d WHERE d.database_id = DB_ID()"),
        QStringLiteral("SELECT f.name, 1, 2, 3, 4, 5, 6 FROM sys.database_files f LEFT JOIN sys.filegroups fg ON 1 = 1"),
        schemasSelect + QStringLiteral(" FROM sys.schemas s JOIN sys.database_principals p ON p.principal_id = s.principal_id"),
        QStringLiteral("SELECT 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17 FROM sys.tables t LEFT JOIN sys.indexes i ON 1 = 1"),
        QStringLiteral("SELECT 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, "
                       "CASE WHEN c.generated_always_type <> 0 THEN c.generated_always_type_desc END "
                       "FROM sys.columns c JOIN sys.tables t ON t.object_id = c.object_id"),
        QStringLiteral("SELECT 0, 1, 2, 3, 4, 5, 6, 7, 8 FROM sys.indexes i JOIN sys.tables t ON 1 = 1"),
        QStringLiteral("SELECT 0, 1, 2, 3, 4 FROM sys.index_columns ic"),
        QStringLiteral("SELECT 0, 1, 2, 3, 4, 5, 6, 7, 8 FROM sys.foreign_keys fk"),
        QStringLiteral("SELECT 0, 1, 2 FROM sys.foreign_key_columns fkc"),
        QStringLiteral("SELECT 0, 1, 2, 3, 4 FROM sys.check_constraints cc"),
        QStringLiteral("IF OBJECT_ID(N'sys.edge_constraints') IS NOT NULL EXEC sys.sp_executesql N'SELECT 0, 1, N''a,b'', 3, 4, "
                       "5, 6, 7, 8 FROM sys.edge_constraints ec' ELSE SELECT 0, 0, N'', N'', CAST(0 AS bit), N'', N'', N'', N'' "
                       "WHERE 1 = 0"),
        QStringLiteral("SELECT 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 FROM sys.objects o LEFT JOIN sys.sql_modules m ON 1 = 1"),
        QStringLiteral("SELECT 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 FROM sys.columns c JOIN sys.objects o ON 1 = 1"),
        QStringLiteral("SELECT 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 FROM sys.parameters p"),
        QStringLiteral("SELECT 0, 1, 2, 3, 4, 5, 6, 7, 8, STUFF((SELECT N',' + te.type_desc FROM sys.trigger_events te FOR XML "
                       "PATH('')), 1, 1, N'') FROM sys.triggers t"),
        QStringLiteral("SELECT 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 FROM sys.types t LEFT JOIN sys.table_types tt ON 1 = 1"),
        QStringLiteral("SELECT 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 FROM sys.sequences s"),
        QStringLiteral("SELECT 0, 1, 2, 3 FROM sys.synonyms s"),
        QStringLiteral("IF CAST(SERVERPROPERTY('EngineEdition') AS int) = 5 SELECT 0, 1, 2, 3, 4, 5, CAST(NULL AS nvarchar(128)) "
                       "FROM sys.database_principals p WHERE 1 = 1;\nELSE EXEC sys.sp_executesql N'SELECT 0, 1, 2, 3, 4, 5, "
                       "SUSER_SNAME(p.sid) FROM sys.database_principals p WHERE p.name NOT LIKE N''##%'''"),
        QStringLiteral("SELECT r.name, m.name FROM sys.database_role_members rm"),
        QStringLiteral("SELECT 0, 1, 2, 3, 4, 5 FROM sys.database_permissions pe"),
        QStringLiteral("SELECT DISTINCT 0, 1, 2, 3, 4, 5 FROM sys.sql_expression_dependencies d"),
        QStringLiteral("SELECT 0, 1, 2, 3, 4 FROM sys.extended_properties ep"),
        QStringLiteral("SELECT t.object_id, 1, 2, 3, 4 FROM sys.tables t JOIN sys.partitions p ON 1 = 1 JOIN sys.allocation_units au ON 1 = 1 GROUP BY t.object_id"),
    };
    // Semicolons separate the entries, but the one before ELSE in the SERVERPROPERTY entry lies
    // inside a single statement. Cutting at every semicolon would therefore give more than 24
    // pieces.
    return statements.join(QStringLiteral(";\n\n")) + u';';
}

// Puts a hand-made model behind the Shop database. A test that does not call Use gets answers
// drawn from the fixture's own tables.
class CatalogModelAnswer : public EngineFixture {
protected:
    // The model is taken by value and moved into shared ownership. Tests must finish editing their
    // copy before this call, since later edits to it do not reach the database.
    void Use(CatalogModel model) { SetCatalogModel(catalog, QStringLiteral("Shop"), std::make_shared<CatalogModel>(std::move(model))); }

    // Holds just enough to tell the branches apart: one user with a login, and one table with one
    // edge constraint. Each call returns a fresh model that a test may change.
    static CatalogModel Small() {
        CatalogModel m;
        // The last value, "app", is the login name expected back in cell 6 of set 18.
        m.Principals = {ModelPrincipal{5, QStringLiteral("app_user"), QStringLiteral("SQL_USER"), std::nullopt, std::nullopt,
                                       DateTime::FromParts(2024, 1, 1), QStringLiteral("app")}};
        ModelTable t;
        t.Id = 7;
        t.Name = QStringLiteral("T");
        t.EdgeConstraints = {ModelEdgeConstraint{9, QStringLiteral("EC"), QStringLiteral("NO_ACTION"), false, {ModelEdgeClause{QStringLiteral("dbo"), QStringLiteral("A"), QStringLiteral("dbo"), QStringLiteral("B")}}}};
        m.Tables = {t};
        return m;
    }
};

TEST_F(CatalogModelAnswer, AnswersEachStatementWithItsResultSetAndBranch) {
    Use(Small());
    const auto out = Run(Batch());
    // The text after << is evaluated only when the check fails, so element 0 is not read from an
    // empty list.
    EXPECT_TRUE(Errors(out).empty()) << Errors(out)[0].Text.toStdString();
    const auto sets = Results(out);
    ASSERT_EQ(sets.size(), 24u);
    EXPECT_EQ(sets[0].Columns.size(), 34u);
    EXPECT_EQ(sets[3].Rows.size(), 1u);   // the table
    EXPECT_EQ(sets[10].Rows.size(), 1u);  // its edge constraint, through the dynamic text
    ASSERT_EQ(sets[18].Rows.size(), 1u);
    // The edition is not 5 here, so the dynamic text after ELSE runs, and its seventh column is
    // the login name.
    EXPECT_EQ(sets[18].Rows[0][6], CellValue(QStringLiteral("app")));  // the login branch
}

TEST_F(CatalogModelAnswer, OnAzureAndWithoutEdgeConstraintsTakesTheOtherBranches) {
    CatalogModel m = Small();
    // Without edge constraints the OBJECT_ID test fails and the ELSE select answers. Its WHERE 1 =
    // 0 gives no rows, but its nine columns keep the shape of the result set.
    m.HasEdgeConstraints = false;
    Use(m);
    // Edition 5 takes the first branch of the principals statement. It casts NULL where the other
    // branch reads the login, so the user's row is still there but its cell 6 is null.
    properties.EngineEdition = 5;
    const auto sets = Results(Run(Batch()));
    ASSERT_EQ(sets.size(), 24u);
    EXPECT_TRUE(sets[10].Rows.empty());
    EXPECT_EQ(sets[10].Columns.size(), 9u);
    ASSERT_EQ(sets[18].Rows.size(), 1u);
    EXPECT_TRUE(IsNull(sets[18].Rows[0][6]));
}

TEST_F(CatalogModelAnswer, AStatementWithTheWrongNumberOfColumnsFailsAndTheRestRuns) {
    Use(Small());
    // Two columns are selected where the schemas result set needs three.
    const auto out = Run(Batch(QStringLiteral("SELECT s.schema_id, s.name")));
    const auto errors = Errors(out);
    ASSERT_EQ(errors.size(), 1u);
    // The message counts from one, so "result set 3" is the one at index 2.
    EXPECT_TRUE(errors[0].Text.contains(QStringLiteral("result set 3"))) << errors[0].Text.toStdString();
    // 24 statements less the failed one leave 23 sets. Those after the gap move down one index, so
    // they can't be picked by their usual positions here.
    EXPECT_EQ(Results(out).size(), 23u);
}

TEST_F(CatalogModelAnswer, FaultsCutTheBatchShortOrBlankACell) {
    CatalogModel m = Small();
    // The batch has 24 statements, so this drops the last set.
    m.Faults.ResultSets = 23;
    // The pair counts result sets from one but cells from zero, so (4, 2) blanks cell 2 of
    // sets[3]. That cell would otherwise hold the table name T.
    m.Faults.NullCell = std::make_pair(4, 2);
    Use(m);
    const auto sets = Results(Run(Batch()));
    ASSERT_EQ(sets.size(), 23u);
    EXPECT_TRUE(IsNull(sets[3].Rows.at(0)[2]));
}

TEST_F(CatalogModelAnswer, WithoutAModelTheDatabaseIsAnsweredFromItsTables) {
    // Use is not called, so the table in set 3 is the fixture's Person and not the T of the small
    // model.
    const auto sets = Results(Run(Batch()));
    ASSERT_EQ(sets.size(), 24u);
    ASSERT_EQ(sets[3].Rows.size(), 1u);
    EXPECT_EQ(sets[3].Rows[0][2], CellValue(QStringLiteral("Person")));
}

}  // namespace
}  // namespace Tarvelin::StandIn::Testing
