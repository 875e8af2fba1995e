/*
 * Runs SQL batches through the engine and checks what comes back (result sets, error numbers and
 * texts, row counts, transaction notices) as well as what is left in the catalog, the session and
 * its undo records. Most tests follow one path: change or query the seeded Person table with Run
 * or Query, split the output with the fixture's helpers, then read the rows straight from the
 * catalog so that the check does not depend on a SELECT. Table-driven tests run their cases in
 * order on one catalog, so several of them rely on a case failing cleanly or being rolled back
 * before the next one starts.
 */
#include "EngineFixture.h"

#include <QRegularExpression>

namespace Tarvelin::StandIn::Testing {
namespace {

using Statements = EngineFixture;

TEST_F(Statements, ConnectionTestAnswersVersionEditionLoginAndDatabase) {
    auto rs = Query(QStringLiteral(
        "SELECT CAST(SERVERPROPERTY('ProductVersion') AS nvarchar(128)), CAST(SERVERPROPERTY('Edition') AS "
        "nvarchar(128)), SUSER_SNAME(), DB_NAME()"));
    ASSERT_EQ(rs.Rows.size(), 1u);
    // The row holds the values in the order selected. Computed columns without an alias get an
    // empty name, which the loop below checks.
    EXPECT_EQ(rs.Rows[0], (Row{properties.ProductVersion, properties.Edition, QStringLiteral("app"), QStringLiteral("Shop")}));
    for (const auto& col : rs.Columns) EXPECT_TRUE(col.Name.isEmpty());

    // Changed after the engine was built, yet the next statement must see it. A hidden login gives
    // NULL, not an error or an empty text.
    properties.LoginNameVisible = false;
    rs = Query(QStringLiteral("SELECT CAST(SERVERPROPERTY('ProductVersion') AS nvarchar(128)), SUSER_SNAME()"));
    EXPECT_TRUE(IsNull(rs.Rows.at(0).at(1)));
}

TEST_F(Statements, DatabaseListHoldsOnlineUserDatabasesByName) {
    auto rs = Query(QStringLiteral(
        "SELECT name FROM sys.databases WHERE database_id > 4 AND state = 0 AND name NOT IN (N'master', N'tempdb', "
        "N'model', N'msdb') ORDER BY name"));
    ASSERT_EQ(rs.Columns.size(), 1u);
    EXPECT_EQ(rs.Columns[0].Name, QStringLiteral("name"));
    // Shop was created before Archive, so this order comes from ORDER BY and not from creation.
    // Old is missing because it is not online.
    EXPECT_EQ(rs.Rows, (std::vector<Row>{{QStringLiteral("Archive")}, {QStringLiteral("Shop")}}));
}

TEST_F(Statements, BackupFolderIsAskedAndBackupIsRecorded) {
    auto rs = Query(QStringLiteral("SELECT CAST(SERVERPROPERTY('InstanceDefaultBackupPath') AS nvarchar(4000));"));
    EXPECT_EQ(rs.Rows.at(0).at(0), CellValue(*properties.DefaultBackupPath));
    // An unset path must come back as one row holding NULL, not as an empty result, so a client
    // can tell that the server has no default folder.
    properties.DefaultBackupPath.reset();
    rs = Query(QStringLiteral("SELECT CAST(SERVERPROPERTY('InstanceDefaultBackupPath') AS nvarchar(4000));"));
    EXPECT_TRUE(IsNull(rs.Rows.at(0).at(0)));

    // The file name comes as a parameter instead of a literal, and the record must hold its value,
    // not the text @file. The options are kept in the order written.
    auto out = Run(QStringLiteral("BACKUP DATABASE [Shop] TO DISK = @file WITH COPY_ONLY, INIT, CHECKSUM;"),
                   {Param(QStringLiteral("@file"), QStringLiteral("Shop-20240301-120509.bak"), SqlTypeKind::NVarChar, 4000)},
                   true);
    EXPECT_TRUE(Errors(out).empty());
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups[0], (BackupRecord{QStringLiteral("Shop"), QStringLiteral("Shop-20240301-120509.bak"), {QStringLiteral("COPY_ONLY"), QStringLiteral("INIT"), QStringLiteral("CHECKSUM")}}));
}

TEST_F(Statements, BackupFailuresUseServerNumbers) {
    struct Case {
        const char* Setup;
        const char* Sql;
        int Number;
    } cases[] = {
        {"", "BACKUP DATABASE [Nope] TO DISK = N'x.bak' WITH COPY_ONLY;", 911},
        {"BEGIN TRAN;", "BACKUP DATABASE [Shop] TO DISK = N'x.bak' WITH COPY_ONLY;", 3021},
    };
    for (const auto& c : cases) {
        Run(QString::fromLatin1(c.Setup));
        auto errors = Errors(Run(QString::fromLatin1(c.Sql)));
        ASSERT_EQ(errors.size(), 1u) << c.Sql;
        EXPECT_EQ(errors[0].Number, c.Number);
        // The second case leaves its transaction open because the failed BACKUP does not end it.
        // Rolling back here keeps a case from passing its transaction on to the next.
        if (session.TranCount) Run(QStringLiteral("ROLLBACK"));
    }
    // The backup hook must run only for a backup that succeeded, so two failures leave nothing
    // recorded.
    EXPECT_TRUE(backups.empty());
}

// Reads the table as a client would page through it: the last key of one page becomes the lower
// bound of the next. With 12 rows and pages of 5, the pages end at Ids 5, 10 and 12, and a fourth,
// empty page ends the loop.
TEST_F(Statements, KeysetPagesReadEveryRowOnceInKeyOrder) {
    const QString first = QStringLiteral("SELECT TOP (@rows) [Id], [Email] FROM [dbo].[Person] ORDER BY [Id];");
    const QString next = QStringLiteral(
        "SELECT TOP (@rows) [Id], [Email] FROM [dbo].[Person] WHERE ([Id] > CONVERT(int, @k0)) ORDER BY [Id];");
    std::vector<std::size_t> sizes;
    std::vector<std::int32_t> ids;
    std::optional<CellValue> after;
    // The guard bounds the loop: if the key condition were ignored, the same page would come back
    // again and again and no page would be empty.
    for (int guard = 0; guard < 10; ++guard) {
        std::vector<Parameter> params{Param(QStringLiteral("@rows"), std::int32_t(5))};
        // The key is sent as bigint although the column is int, so the CONVERT in the query has
        // real work to do before the comparison.
        if (after) params.push_back(Param(QStringLiteral("@k0"), std::int64_t(std::get<std::int32_t>(*after)), SqlTypeKind::BigInt));
        auto out = Run(after ? next : first, params, true);
        ASSERT_TRUE(Errors(out).empty());
        auto rs = Results(out).at(0);
        sizes.push_back(rs.Rows.size());
        if (rs.Rows.empty()) break;
        for (const auto& row : rs.Rows) ids.push_back(std::get<std::int32_t>(row[0]));
        after = rs.Rows.back()[0];
    }
    // The empty last page is part of the expectation. A short page of 2 does not end the loop by
    // itself.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{5, 5, 2, 0}));
    std::vector<std::int32_t> expected(12);
    for (int i = 0; i < 12; ++i) expected[i] = i + 1;
    EXPECT_EQ(ids, expected);
}

// The table and column names contain a closing bracket, which is written twice inside a bracketed
// name: [Code]]] is the column Code]. A parser that stopped at the first bracket would look for
// the wrong name.
TEST_F(Statements, TwoColumnKeysetConditionAndNullKey) {
    TableDef t;
    t.Name = QStringLiteral("Line]Item");
    t.Columns = {{QStringLiteral("Order"), SqlType::Of(SqlTypeKind::Int), false},
                 {QStringLiteral("Code]"), *SqlType::Parse(QStringLiteral("nvarchar(20)")), false},
                 {QStringLiteral("Qty"), SqlType::Of(SqlTypeKind::Int), true}};
    t.Keys = {{QStringLiteral("PK_Line"), KeyKind::PrimaryKey, {QStringLiteral("Order"), QStringLiteral("Code]")}}};
    catalog.CreateTable(QStringLiteral("Shop"), t);
    // Stored out of key order, so the result below can be right only if the engine sorts. The key
    // (1, a) itself must not come back, since the condition asks for rows strictly after it.
    catalog.InsertRows(QStringLiteral("Shop"), QStringLiteral("dbo"), QStringLiteral("Line]Item"),
                       {{std::int32_t(1), QStringLiteral("b"), std::int32_t(1)},
                        {std::int32_t(1), QStringLiteral("a"), std::int32_t(2)},
                        {std::int32_t(2), QStringLiteral("A"), std::int32_t(3)},
                        {std::int32_t(1), QStringLiteral("C"), std::int32_t(4)}});
    const QString sql = QStringLiteral(
        "SELECT TOP (@rows) [Order], [Code]]], [Qty] FROM [dbo].[Line]]Item] WHERE ([Order] > CONVERT(int, @k0)) OR "
        "([Order] = CONVERT(int, @k0) AND [Code]]] > CONVERT(nvarchar(20), @k1)) ORDER BY [Order], [Code]]];");
    // Starting after (1, a), the second half of the condition yields b and C for Order 1, and the
    // first half yields the row with Order 2. In a comparison by character code C would come
    // before a, and the row (1, C) would be lost.
    auto rs = Query(sql, {Param(QStringLiteral("@rows"), std::int32_t(10)), Param(QStringLiteral("@k0"), std::int32_t(1)),
                          Param(QStringLiteral("@k1"), QStringLiteral("a"), SqlTypeKind::NVarChar, 1)});
    // Text keys compare without regard to case, as under the default collation.
    EXPECT_EQ(rs.Rows, (std::vector<Row>{{std::int32_t(1), QStringLiteral("b"), std::int32_t(1)},
                                         {std::int32_t(1), QStringLiteral("C"), std::int32_t(4)},
                                         {std::int32_t(2), QStringLiteral("A"), std::int32_t(3)}}));
    // A comparison with NULL is unknown, not true, and so is the OR of two such comparisons. A
    // NULL key therefore finds nothing instead of starting over at the first row.
    rs = Query(sql, {Param(QStringLiteral("@rows"), std::int32_t(10)), Param(QStringLiteral("@k0"), CellValue{}),
                     Param(QStringLiteral("@k1"), CellValue{}, SqlTypeKind::NVarChar, 1)});
    EXPECT_TRUE(rs.Rows.empty());
}

// Checks that reading in key order stays right after the rows have moved in that order, not just
// after a first load. The statements insert out of order, change a key column, change a plain
// column, delete, and undo a transaction that touched the key.
TEST_F(Statements, KeysetPagesFollowTheKeyThroughInsertsUpdatesDeletesAndRollbacks) {
    TableDef t;
    t.Name = QStringLiteral("Line");
    t.Columns = {{QStringLiteral("Order"), SqlType::Of(SqlTypeKind::Int), false},
                 {QStringLiteral("Code"), *SqlType::Parse(QStringLiteral("nvarchar(20)")), false},
                 {QStringLiteral("Qty"), SqlType::Of(SqlTypeKind::Int), true}};
    t.Keys = {{QStringLiteral("PK_Line"), KeyKind::PrimaryKey, {QStringLiteral("Order"), QStringLiteral("Code")}}};
    catalog.CreateTable(QStringLiteral("Shop"), t);
    // The SELECT in the middle reads the table between changes, so later changes meet a key order
    // that has already been used. Code = N'a' also matches A, so two rows get Qty 9, and the
    // update inside the transaction moves both in the key until ROLLBACK brings them back.
    for (const char* sql : {"INSERT INTO dbo.Line ([Order], Code, Qty) VALUES (2, N'b', 1), (1, N'c', 2), (3, N'a', 3)",
                            "INSERT INTO dbo.Line ([Order], Code, Qty) VALUES (2, N'A', 4), (1, N'd ', 5)",
                            "INSERT INTO dbo.Line ([Order], Code, Qty) VALUES (5, N'e', 6), (0, N'z', 7), (2, N'C', 8)",
                            "DELETE FROM dbo.Line WHERE Code = N'e'", "SELECT * FROM dbo.Line",
                            "UPDATE dbo.Line SET [Order] = 4 WHERE Code = N'b'",
                            "UPDATE dbo.Line SET Qty = 9 WHERE Code = N'a'", "BEGIN TRAN",
                            "INSERT INTO dbo.Line ([Order], Code, Qty) VALUES (1, N'a', 10)", "UPDATE dbo.Line SET Code = N'y' WHERE Qty = 9",
                            "ROLLBACK"})
        ASSERT_TRUE(Errors(Run(QString::fromUtf8(sql))).empty()) << sql;

    std::vector<Row> expected = catalog.Rows(QStringLiteral("Shop"), QStringLiteral("dbo"), QStringLiteral("Line"));
    // Eight rows were inserted and one deleted. The ninth, inserted inside the transaction, must
    // be gone.
    ASSERT_EQ(expected.size(), 7u);
    // The test sorts the rows itself, by Order and then Code, so the expected order does not rest
    // on the engine's ORDER BY. It gives (0, z), (1, c), (1, d), (2, A), (2, C), (3, a), (4, b).
    std::sort(expected.begin(), expected.end(), [](const Row& a, const Row& b) {
        int cmp = CompareValues(a[0], b[0]);
        return cmp != 0 ? cmp < 0 : CompareValues(a[1], b[1]) < 0;
    });
    const QString first = QStringLiteral("SELECT TOP (@rows) [Order], [Code], [Qty] FROM [dbo].[Line] ORDER BY [Order], [Code];");
    const QString next = QStringLiteral(
        "SELECT TOP (@rows) [Order], [Code], [Qty] FROM [dbo].[Line] WHERE ([Order] > CONVERT(int, @k0)) OR "
        "([Order] = CONVERT(int, @k0) AND [Code] > CONVERT(nvarchar(20), @k1)) ORDER BY [Order], [Code];");
    std::vector<Row> paged;
    // Keeps the whole last row, since both key columns are needed to go on. Pages of two split the
    // rows after (1, c), so the next page has to start in the middle of Order 1, and Order alone
    // could not express that.
    std::optional<Row> after;
    for (int guard = 0; guard < 10; ++guard) {
        std::vector<Parameter> params{Param(QStringLiteral("@rows"), std::int32_t(2))};
        if (after) {
            params.push_back(Param(QStringLiteral("@k0"), (*after)[0]));
            params.push_back(Param(QStringLiteral("@k1"), (*after)[1], SqlTypeKind::NVarChar, 20));
        }
        auto rs = Query(after ? next : first, params);
        if (rs.Rows.empty()) break;
        paged.insert(paged.end(), rs.Rows.begin(), rs.Rows.end());
        after = rs.Rows.back();
    }
    EXPECT_EQ(paged, expected);
    EXPECT_EQ(Query(QStringLiteral("SELECT * FROM dbo.Line")).Rows, expected) << "without ORDER BY: the key's order";
}

// Writes the same lower bound in many ways: converted or not, as a literal, as text, with the
// sides swapped, or with another condition beside it. The engine may choose a different way to
// read for each form, but the rows must not depend on it. Ids 8 to 12 match and TOP (3) keeps the
// first three in the order asked for.
TEST_F(Statements, EveryFormOfAKeysetConditionReadsTheSameRows) {
    struct Case {
        const char* Where;
        std::vector<std::int32_t> Ids;
    } cases[] = {
        {"WHERE ([Id] > CONVERT(int, @k0)) ORDER BY [Id]", {8, 9, 10}},
        {"WHERE [Id] > @k0 ORDER BY Id", {8, 9, 10}},
        {"WHERE Person.[Id] > 7 ORDER BY [Id]", {8, 9, 10}},
        {"WHERE [Id] > 7", {8, 9, 10}},
        {"WHERE [Id] > CONVERT(int, @k0) AND [Name] <> N'' ORDER BY [Id]", {8, 9, 10}},
        {"WHERE [Id] > N'7' ORDER BY [Id]", {8, 9, 10}},
        {"WHERE 7 < [Id] ORDER BY [Id]", {8, 9, 10}},
        {"WHERE [Id] > CONVERT(int, @k0) ORDER BY [Id] DESC", {12, 11, 10}},
        {"WHERE [Id] > CONVERT(int, @k0) ORDER BY [Email]", {10, 11, 12}},
        {"WHERE [Email] > N'p7@example.test' ORDER BY [Email]", {8, 9}},
        {"WHERE [Id] > CONVERT(int, @none) ORDER BY [Id]", {}},
    };
    for (const auto& c : cases) {
        // Both parameters are passed to every case, including those that name neither, so an
        // unused parameter must not be an error.
        auto rs = Query(QStringLiteral("SELECT TOP (3) [Id] FROM [dbo].[Person] ") + QString::fromUtf8(c.Where),
                        {Param(QStringLiteral("@k0"), std::int64_t(7), SqlTypeKind::BigInt),
                         Param(QStringLiteral("@none"), CellValue{})});
        std::vector<std::int32_t> ids;
        for (const auto& row : rs.Rows) ids.push_back(std::get<std::int32_t>(row[0]));
        EXPECT_EQ(ids, c.Ids) << c.Where;
    }
}

TEST_F(Statements, SetWideUpdateCountsRowsAndFiresTriggerOnce) {
    // Null in every row of a unique column is a duplicate: a unique key allows one NULL.
    EXPECT_EQ(Errors(Run(QStringLiteral("UPDATE [dbo].[Person] SET [Email] = NULL;"))).at(0).Number, 2627);
    // These settings are made in a batch of their own and must still hold in the next one, because
    // they belong to the session and not to the batch.
    Run(QStringLiteral("SET XACT_ABORT ON; SET NOCOUNT ON;"));
    // NOCOUNT hides the counts sent to the client but must not affect @@ROWCOUNT, which still has
    // to report 12.
    auto out = Run(QStringLiteral("UPDATE [dbo].[Person] SET [Score] = NULL, [Name] = @v1; SELECT @@ROWCOUNT;"),
                   {Param(QStringLiteral("@v1"), QStringLiteral("Hidden"), SqlTypeKind::NVarChar, 6)}, true);
    ASSERT_TRUE(Errors(out).empty());
    EXPECT_EQ(Results(out).at(0).Rows, (std::vector<Row>{{std::int32_t(12)}}));
    for (const auto& d : Dones(out)) EXPECT_EQ(d.Status & DoneStatus::Count, 0) << "NOCOUNT hides counts";
    for (const auto& row : PersonRows()) {
        EXPECT_TRUE(IsNull(row[3]));
        EXPECT_EQ(row[2], CellValue(QStringLiteral("Hidden")));
    }
    // One firing for the statement with its 12 rows, not one for each row. The update that failed
    // on the unique key earlier leaves no firing behind.
    EXPECT_EQ(catalog.TriggerFirings(),
              (std::vector<TriggerFiring>{{QStringLiteral("dbo.AuditPerson"), QStringLiteral("dbo.Person"),
                                           QStringLiteral("UPDATE"), 12}}));
}

// Follows a client that stages new values: create an empty temporary table from the target's
// columns, bulk load it, join it back in an update and drop it, all inside one transaction.
TEST_F(Statements, StagingBulkLoadAndJoinedUpdate) {
    Run(QStringLiteral("BEGIN TRAN"));
    // TOP (0) copies the column definitions without rows, which is how the staging table gets the
    // same types as its source.
    auto out = Run(QStringLiteral("SELECT TOP (0) [Id], [Email] INTO #scramble FROM [dbo].[Person];"));
    ASSERT_TRUE(Errors(out).empty());
    // The pointer refers to the live table, not to a snapshot: the row checks after the bulk load
    // below read through it without another lookup.
    auto staged = catalog.FindTable(session, {}, {}, QStringLiteral("#scramble"));
    ASSERT_TRUE(staged);
    EXPECT_TRUE(staged->Rows.empty());
    EXPECT_TRUE(staged->Def.Columns[0].Identity) << "an identity key keeps its identity property";
    EXPECT_EQ(staged->Def.Columns[1].Type, *SqlType::Parse(QStringLiteral("nvarchar(40)")));

    // INSERT BULK only announces the load. The rows follow in a separate BulkLoad call, and until
    // then the engine reports the load as pending.
    out = Run(QStringLiteral(
        "INSERT BULK #scramble ([Id] Int, [Email] NVarChar(40) COLLATE SQL_Latin1_General_CP1_CI_AS) "
        "WITH (KEEP_NULLS, KEEP_IDENTITY)"));
    ASSERT_TRUE(Errors(out).empty());
    ASSERT_TRUE(engine.BulkPending());
    std::vector<Row> rows;
    // Sent from Id 12 down to 1, so generated numbers would differ from the ones given. Id 3 lands
    // at index 9 and carries the NULL that is checked below. A single NULL is also what the unique
    // Email key can take in the joined update.
    for (int i = 12; i >= 1; --i) rows.push_back({std::int32_t(i), i == 3 ? CellValue{} : CellValue(QStringLiteral("new%1@example.test").arg(i))});
    out = engine.BulkLoad({QStringLiteral("Id"), QStringLiteral("Email")}, rows);
    ASSERT_TRUE(Errors(out).empty());
    EXPECT_EQ(Dones(out).at(0).Count, 12u);
    EXPECT_EQ(staged->Rows.size(), 12u);
    EXPECT_EQ(staged->Rows[0][0], CellValue(std::int32_t(12))) << "keep identity writes the values as given";
    EXPECT_TRUE(IsNull(staged->Rows[9][1])) << "keep nulls";

    out = Run(QStringLiteral(
        "UPDATE t SET [Email] = s.[Email] FROM [dbo].[Person] AS t INNER JOIN #scramble AS s ON "
        "t.[Id] = s.[Id];"));
    ASSERT_TRUE(Errors(out).empty());
    EXPECT_EQ(Dones(out).at(0).Count, 12u);
    Run(QStringLiteral("DROP TABLE #scramble;"));
    // DROP takes effect at once inside the open transaction, without waiting for COMMIT.
    EXPECT_FALSE(catalog.FindTable(session, {}, {}, QStringLiteral("#scramble")));
    Run(QStringLiteral("COMMIT"));
    auto person = PersonRows();
    EXPECT_EQ(person[0][1], CellValue(QStringLiteral("new1@example.test")));
    EXPECT_TRUE(IsNull(person[2][1]));
    // The hook fires once for the whole load, not once per row, and passes on the options in the
    // order written.
    ASSERT_EQ(bulks.size(), 1u);
    EXPECT_EQ(bulks[0].Options, (QStringList{QStringLiteral("KEEP_NULLS"), QStringLiteral("KEEP_IDENTITY")}));
}

// Two source rows match p3 because text is compared without regard to case. The first one wins,
// and the target row counts once. The NULL key joins nothing and the unknown address matches no
// one, so five source rows update two people.
TEST_F(Statements, AJoinedUpdateTakesTheFirstSourceRowOfEachKeyWhateverTheSourceTypes) {
    // The same key type joins through the target's key index; another one through the general join.
    for (const char* type : {"nvarchar(40)", "nvarchar(60)"}) {
        auto source = std::make_shared<Table>();
        source->Temporary = true;
        source->Database = QStringLiteral("tempdb");
        source->Def.Name = QStringLiteral("#s");
        source->Def.Columns = {{QStringLiteral("Email"), *SqlType::Parse(QString::fromUtf8(type))},
                               {QStringLiteral("Name"), *SqlType::Parse(QStringLiteral("nvarchar(20)"))}};
        source->Rows = {{QStringLiteral("P3@example.test"), QStringLiteral("Third")},
                        {QStringLiteral("p3@example.test"), QStringLiteral("Ignored")},
                        {CellValue{}, QStringLiteral("Nobody")},
                        {QStringLiteral("none@example.test"), QStringLiteral("None")},
                        {QStringLiteral("p1@example.test"), QStringLiteral("First")}};
        // The table is added and the names are changed inside a transaction, so that the ROLLBACK
        // at the end of the pass puts the names back. Otherwise the second type would find the
        // names of the first pass and prove nothing about its own join.
        Run(QStringLiteral("BEGIN TRAN"));
        catalog.AddTable(session, source);
        auto out = Run(QStringLiteral(
            "UPDATE t SET [Name] = s.[Name] FROM [dbo].[Person] AS t INNER JOIN #s AS s ON "
            "t.[Email] = s.[Email];"));
        ASSERT_TRUE(Errors(out).empty()) << type;
        EXPECT_EQ(Dones(out).at(0).Count, 2u) << type;
        auto rows = PersonRows();
        EXPECT_EQ(rows[0][2], CellValue(QStringLiteral("First"))) << type;
        // A person without a source row must keep the old name: an inner join does not set it to
        // NULL.
        EXPECT_EQ(rows[1][2], CellValue(QStringLiteral("Person 2"))) << type;
        EXPECT_EQ(rows[2][2], CellValue(QStringLiteral("Third"))) << type;
        Run(QStringLiteral("ROLLBACK"));
    }
}

TEST_F(Statements, AnUpdateFromAStagedCopyLeavesTheCopyAsItIsAndRollsBackNullsTextsAndNumbers) {
    // Runs before the transaction, so a NULL is among the old values that the rollback has to
    // restore.
    ASSERT_TRUE(Errors(Run(QStringLiteral("UPDATE dbo.Person SET Email = NULL WHERE Id = 2"))).empty());
    const std::vector<Row> before = PersonRows();
    auto source = std::make_shared<Table>();
    source->Temporary = true;
    source->Database = QStringLiteral("tempdb");
    source->Def.Name = QStringLiteral("#s");
    source->Def.Columns = {{QStringLiteral("Id"), SqlType::Of(SqlTypeKind::Int)},
                           {QStringLiteral("Email"), *SqlType::Parse(QStringLiteral("nvarchar(40)"))},
                           {QStringLiteral("Name"), *SqlType::Parse(QStringLiteral("nvarchar(20)"))},
                           {QStringLiteral("Score"), *SqlType::Parse(QStringLiteral("decimal(10,2)"))}};
    source->Rows = {{std::int32_t(2), QStringLiteral("two@example.test"), QStringLiteral("Two"), *Decimal::Parse(u"1.50")},
                    {std::int32_t(5), CellValue{}, QStringLiteral("Five"), CellValue{}},
                    {std::int32_t(7), QStringLiteral("seven@example.test"), QString(), *Decimal::Parse(u"2.25")}};
    // A copy to compare with later. It would show values that the update had moved out of the
    // source instead of copying them.
    const std::vector<Row> staged = source->Rows;
    Run(QStringLiteral("BEGIN TRAN"));
    catalog.AddTable(session, source);
    auto out = Run(QStringLiteral(
        "UPDATE t SET [Email] = s.[Email], [Name] = s.[Name], [Score] = s.[Score] FROM "
        "[dbo].[Person] AS t INNER JOIN #s AS s ON t.[Id] = s.[Id];"));
    ASSERT_TRUE(Errors(out).empty());
    EXPECT_EQ(Dones(out).at(0).Count, 3u);
    EXPECT_EQ(source->Rows, staged) << "the staged copy is only read";
    auto rows = PersonRows();
    // The source has the same columns in the same order as Person, so whole rows can be compared.
    // Row 7 brings an empty name, which must arrive as empty text, and row 5 brings NULLs.
    for (const Row& row : staged) {
        const auto id = static_cast<std::size_t>(std::get<std::int32_t>(row[0]));
        EXPECT_EQ(rows[id - 1], row) << id;
    }
    // The staging table may have an undo entry of its own, so the entry is picked by its key's
    // Temporary flag and not by position.
    const TableUndo& undo = std::find_if(session.Undo.begin(), session.Undo.end(), [](const auto& entry) {
                                return !entry.first.Temporary;
                            })->second;
    // One UPDATE touched Person inside the transaction, so there is one record. The earlier update
    // by Id ran outside it and must not show up here.
    ASSERT_EQ(undo.Replaced.size(), 1u);
    // Cells by row, then column: Email, Name, Score. Row 2's email and every score were NULL.
    std::vector<std::size_t> others;
    // Others holds the old values that are not text, together with their cell numbers. With three
    // changed columns a cell is row * 3 + column, so the email of the first row is 0 and the
    // scores are 2, 5 and 8.
    for (const auto& [cell, value] : undo.Replaced[0].Others) {
        others.push_back(cell);
        EXPECT_TRUE(IsNull(value)) << cell;
    }
    EXPECT_EQ(others, (std::vector<std::size_t>{0, 2, 5, 8}));
    // Texts uses the same numbering: the second changed row starts at cell 3, which is its email,
    // and its name follows at 4.
    EXPECT_EQ(undo.Replaced[0].Texts[3], QStringLiteral("p5@example.test"));
    EXPECT_EQ(undo.Replaced[0].Texts[4], QStringLiteral("Person 5"));
    Run(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(PersonRows(), before);
    EXPECT_TRUE(IsNull(PersonRows()[1][1])) << "a NULL comes back as NULL, not as an empty text";
}

// Without KEEP_IDENTITY the Id sent by the client is ignored: 500 becomes 13, the next value after
// the twelve seeded rows.
TEST_F(Statements, BulkLoadWithoutKeepIdentityNumbersRowsItself) {
    Run(QStringLiteral("INSERT BULK [dbo].[Person] ([Id] int, [Email] nvarchar(40), [Name] nvarchar(20))"));
    auto out = engine.BulkLoad({QStringLiteral("Id"), QStringLiteral("Email"), QStringLiteral("Name")},
                               {{std::int32_t(500), QStringLiteral("x@example.test"), QStringLiteral("X")}});
    ASSERT_TRUE(Errors(out).empty());
    EXPECT_EQ(PersonRows().back()[0], CellValue(std::int32_t(13)));
    EXPECT_TRUE(catalog.TriggerFirings().empty()) << "bulk load fires no trigger unless asked";
}

// The kind of key decides the error: primary keys and unique constraints give 2627, a unique index
// gives 2601, and the wording differs as well. The value shown is that of the later row, as with
// 'a' and 'A ', which are equal because case and trailing spaces do not count.
TEST_F(Statements, DuplicateKeysUseSqlServerNumbersAndWording) {
    TableDef t;
    t.Name = QStringLiteral("Tag");
    t.Columns = {{QStringLiteral("Id"), SqlType::Of(SqlTypeKind::Int), false},
                 {QStringLiteral("Code"), *SqlType::Parse(QStringLiteral("varchar(10)")), true}};
    t.Keys = {{QStringLiteral("PK_Tag"), KeyKind::PrimaryKey, {QStringLiteral("Id")}},
              {QStringLiteral("IX_Tag_Code"), KeyKind::UniqueIndex, {QStringLiteral("Code")}}};
    catalog.CreateTable(QStringLiteral("Shop"), t);
    struct Case {
        const char* Sql;
        int Number;
        const char* Message;
    } cases[] = {
        {"INSERT INTO dbo.Tag (Id, Code) VALUES (1, 'a'), (1, 'b')", 2627,
         "Violation of PRIMARY KEY constraint 'PK_Tag'. Cannot insert duplicate key in object 'dbo.Tag'. The duplicate key "
         "value is (1)."},
        {"INSERT INTO dbo.Tag (Id, Code) VALUES (1, 'a'), (2, 'A ')", 2601,
         "Cannot insert duplicate key row in object 'dbo.Tag' with unique index 'IX_Tag_Code'. The duplicate key value is "
         "(A )."},
        {"INSERT INTO dbo.Tag (Id, Code) VALUES (1, NULL), (2, NULL)", 2601,
         "Cannot insert duplicate key row in object 'dbo.Tag' with unique index 'IX_Tag_Code'. The duplicate key value is "
         "(<NULL>)."},
        {"UPDATE [dbo].[Person] SET [Email] = N'same@example.test'", 2627,
         "Violation of UNIQUE KEY constraint 'UQ_Person_Email'. Cannot insert duplicate key in object 'dbo.Person'. The "
         "duplicate key value is (same@example.test)."},
    };
    // The Tag cases need an empty table to give the values they expect, so each failed INSERT must
    // also take back its first, valid row.
    for (const auto& c : cases) {
        auto errors = Errors(Run(QString::fromUtf8(c.Sql)));
        ASSERT_EQ(errors.size(), 1u) << c.Sql;
        EXPECT_EQ(errors[0].Number, c.Number);
        EXPECT_EQ(errors[0].Class, 14);
        EXPECT_EQ(errors[0].Text, QString::fromUtf8(c.Message));
    }
    EXPECT_TRUE(catalog.Rows(QStringLiteral("Shop"), QStringLiteral("dbo"), QStringLiteral("Tag")).empty());
    // One NULL is allowed in a unique key.
    EXPECT_TRUE(Errors(Run(QStringLiteral("INSERT INTO dbo.Tag (Id, Code) VALUES (1, NULL), (2, 'x')"))).empty());
}

// When a statement causes several duplicates, the message has to name one in a predictable way:
// the smallest duplicated value, written as in the later of the two rows.
TEST_F(Statements, ADuplicateOfRowsAlreadyThereNamesTheSmallestValueFromItsLaterRow) {
    TableDef t;
    t.Name = QStringLiteral("Tag");
    t.Columns = {{QStringLiteral("Id"), SqlType::Of(SqlTypeKind::Int), false},
                 {QStringLiteral("Code"), *SqlType::Parse(QStringLiteral("varchar(10)")), true}};
    t.Keys = {{QStringLiteral("PK_Tag"), KeyKind::PrimaryKey, {QStringLiteral("Id")}},
              {QStringLiteral("IX_Tag_Code"), KeyKind::UniqueIndex, {QStringLiteral("Code")}}};
    catalog.CreateTable(QStringLiteral("Shop"), t);
    ASSERT_TRUE(Errors(Run(QStringLiteral("INSERT INTO dbo.Tag (Id, Code) VALUES (5, 'b'), (1, 'x')"))).empty());
    struct Case {
        const char* Sql;
        const char* Value;
    } cases[] = {
        {"INSERT INTO dbo.Tag (Id, Code) VALUES (2, 'B'), (3, 'a'), (4, 'A ')", "A "},
        {"INSERT INTO dbo.Tag (Id, Code) VALUES (2, 'c'), (3, 'B ')", "B "},
        {"INSERT INTO dbo.Tag (Id, Code) VALUES (9, 'c'), (5, 'd')", "5"},
        {"UPDATE dbo.Tag SET Code = 'X' WHERE Id = 5", "x"},
    };
    for (const auto& c : cases) {
        auto errors = Errors(Run(QString::fromUtf8(c.Sql)));
        ASSERT_EQ(errors.size(), 1u) << c.Sql;
        EXPECT_TRUE(errors[0].Text.endsWith(QStringLiteral("The duplicate key value is (%1).").arg(QString::fromUtf8(c.Value))))
            << errors[0].Text.toStdString();
    }
    // Uses the Ids 2 and 3 and the codes a and c from the statements that failed. A key entry left
    // over from any of them would make this INSERT fail.
    ASSERT_TRUE(Errors(Run(QStringLiteral("INSERT INTO dbo.Tag (Id, Code) VALUES (3, 'c'), (2, 'a')"))).empty());
    auto rs = Query(QStringLiteral("SELECT [Id], [Code] FROM dbo.Tag ORDER BY [Code]"));
    EXPECT_EQ(rs.Rows, (std::vector<Row>{{std::int32_t(2), QStringLiteral("a")},
                                         {std::int32_t(5), QStringLiteral("b")},
                                         {std::int32_t(3), QStringLiteral("c")},
                                         {std::int32_t(1), QStringLiteral("x")}}))
        << "failed statements leave rows and indexes as they were";
}

// Mixes the kinds of change that a rollback must cover: a trigger switch, updated rows, a new
// temporary table and an inserted row.
TEST_F(Statements, RollbackUndoesRowsTemporaryTablesAndTriggerSwitches) {
    Run(QStringLiteral("BEGIN TRANSACTION"));
    EXPECT_EQ(session.TranCount, 1);
    Run(QStringLiteral("DISABLE TRIGGER [dbo].[AuditPerson] ON [dbo].[Person];"));
    Run(QStringLiteral("UPDATE [dbo].[Person] SET [Name] = N'Changed';"));
    Run(QStringLiteral("SELECT TOP (0) [Id] INTO #scramble FROM [dbo].[Person];"));
    Run(QStringLiteral("INSERT INTO dbo.Person (Email, Name) VALUES (N'n@example.test', N'New')"));
    EXPECT_TRUE(catalog.TriggerFirings().empty()) << "a disabled trigger does not fire";
    auto out = Run(QStringLiteral("ROLLBACK"));
    // The client has to be told that the transaction is over, so the rollback must send an
    // environment change. Type 10 is the one for a rollback.
    auto env = std::find_if(out.begin(), out.end(), [](const Output& o) { return std::holds_alternative<EnvChangeOutput>(o); });
    ASSERT_NE(env, out.end());
    EXPECT_EQ(std::get<EnvChangeOutput>(*env).Type, 10);
    auto rows = PersonRows();
    EXPECT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[0][2], CellValue(QStringLiteral("Person 1")));
    EXPECT_FALSE(catalog.FindTable(session, {}, {}, QStringLiteral("#scramble")));
    EXPECT_TRUE(catalog.Definition(QStringLiteral("Shop"), QStringLiteral("dbo"), QStringLiteral("Person"))->Triggers[0].Enabled);
    // Identity values handed out inside the rolled-back transaction are not handed out again.
    Run(QStringLiteral("INSERT INTO dbo.Person (Email, Name) VALUES (N'm@example.test', N'Next')"));
    // The undone INSERT took 13, so this one gets 14.
    EXPECT_EQ(PersonRows().back()[0], CellValue(std::int32_t(14)));
}

// Each case combines changes whose undo steps could get in each other's way, such as the same cell
// changed twice, where the oldest value must win, or cells changed in a table that is then
// dropped. Rows, key order and duplicate checks are compared after every rollback.
TEST_F(Statements, ARollbackPutsBackRowsKeysAndTablesAfterAnyMixOfChanges) {
    struct Case {
        const char* Name;
        std::vector<const char*> Changes;  // between BEGIN TRAN and ROLLBACK
    };
    const std::vector<Case> cases = {
        {"a row updated twice", {"UPDATE dbo.Person SET Name = N'One' WHERE Id = 2", "UPDATE dbo.Person SET Name = N'Two'"}},
        {"inserted rows updated with old ones",
         {"INSERT INTO dbo.Person (Email, Name) VALUES (N'n@example.test', N'New')", "UPDATE dbo.Person SET Score = 1.5"}},
        {"a key changed", {"UPDATE dbo.Person SET Email = N'a@example.test' WHERE Id = 7", "UPDATE dbo.Person SET Email = NULL WHERE Id = 1"}},
        {"updates then a delete", {"UPDATE dbo.Person SET Name = N'Gone'", "DELETE FROM dbo.Person WHERE Id < 5"}},
        {"updates then a trigger switch", {"UPDATE dbo.Person SET Name = N'Off'", "DISABLE TRIGGER [dbo].[AuditPerson] ON [dbo].[Person];"}},
        {"updates then a drop", {"UPDATE dbo.Person SET Name = N'Dropped'", "DROP TABLE dbo.Person"}},
    };
    const std::vector<Row> before = PersonRows();
    // Ordering by Email reads the rows by the unique key's values, so a key left in the order of
    // the undone changes would show up here even when the rows themselves are right.
    const QString byEmail = QStringLiteral("SELECT Id, Email FROM dbo.Person ORDER BY Email");
    const std::vector<Row> beforeByEmail = Query(byEmail).Rows;
    for (const auto& c : cases) {
        Run(QStringLiteral("BEGIN TRAN"));
        for (const char* sql : c.Changes) ASSERT_TRUE(Errors(Run(QString::fromUtf8(sql))).empty()) << c.Name << ": " << sql;
        Run(QStringLiteral("ROLLBACK"));
        EXPECT_EQ(PersonRows(), before) << c.Name;
        EXPECT_EQ(Query(byEmail).Rows, beforeByEmail) << c.Name << ": the unique key's order is back too";
        // This update has to fail because Id 1 owns that address. After the case that set the
        // email of Id 1 to NULL, it would succeed if the rollback restored the row but not the
        // key. The failure changes nothing, so the next case starts from the same rows.
        EXPECT_FALSE(Errors(Run(QStringLiteral("UPDATE dbo.Person SET Email = N'p1@example.test' WHERE Id = 2"))).empty())
            << c.Name << ": the key still knows the rows' values";
    }
}

// Pins down how little is recorded for a rollback: the old cells of the changed rows, and a row
// count for the rows added at the end, not a copy of the table.
TEST_F(Statements, ATransactionKeepsForItsRollbackOnlyTheCellsItChanged) {
    Run(QStringLiteral("BEGIN TRAN"));
    Run(QStringLiteral("UPDATE dbo.Person SET Name = N'Changed' WHERE Id = 3"));
    Run(QStringLiteral("INSERT INTO dbo.Person (Email, Name) VALUES (N'n@example.test', N'New')"));
    // Both statements changed the same table, so they share one entry.
    ASSERT_EQ(session.Undo.size(), 1u);
    const TableUndo& undo = session.Undo.begin()->second;
    EXPECT_FALSE(undo.Whole) << "no copy of the table";
    // The count from before the INSERT. Rows from index 12 on were added by the transaction.
    EXPECT_EQ(undo.RowCount, 12u);
    ASSERT_EQ(undo.Replaced.size(), 1u);
    // Row positions count from 0, so Id 3 is position 2. Only Name was set, hence one old text and
    // nothing under Others. The INSERT adds no record here because it replaced no cell.
    EXPECT_EQ(undo.Replaced[0].Rows, (std::vector<std::size_t>{2}));
    EXPECT_EQ(undo.Replaced[0].Texts, (std::vector<QString>{QStringLiteral("Person 3")}));
    EXPECT_TRUE(undo.Replaced[0].Others.empty());
    Run(QStringLiteral("ROLLBACK"));
    Run(QStringLiteral("INSERT INTO dbo.Person (Email, Name) VALUES (N'm@example.test', N'Next')"));
    EXPECT_EQ(PersonRows().back()[0], CellValue(std::int32_t(14))) << "identity values handed out stay used";
}

// The cases run in order on one trigger that starts enabled, and each expects the opposite of the
// state before it. A form that was accepted but did nothing would therefore fail its case.
TEST_F(Statements, TriggerSwitchingForms) {
    struct Case {
        const char* Sql;
        bool Enabled;
    } cases[] = {
        {"DISABLE TRIGGER [dbo].[AuditPerson] ON [dbo].[Person];", false},
        {"ENABLE TRIGGER [dbo].[AuditPerson] ON [dbo].[Person];", true},
        {"ALTER TABLE [dbo].[Person] DISABLE TRIGGER ALL", false},
        {"ALTER TABLE dbo.Person ENABLE TRIGGER ALL", true},
        {"DISABLE TRIGGER ALL ON dbo.Person", false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Errors(Run(QString::fromLatin1(c.Sql))).empty()) << c.Sql;
        EXPECT_EQ(catalog.Definition(QStringLiteral("Shop"), QStringLiteral("dbo"), QStringLiteral("Person"))->Triggers[0].Enabled,
                  c.Enabled)
            << c.Sql;
    }
    // Naming a trigger that does not exist must be an error, with the same number as dropping a
    // missing table.
    auto errors = Errors(Run(QStringLiteral("DISABLE TRIGGER [dbo].[Other] ON [dbo].[Person];")));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Number, 3701);
}

// Setting every email to one value breaks the unique key. With XACT_ABORT ON that run-time error
// undoes the first update too, closes the transaction and skips the third statement.
TEST_F(Statements, XactAbortRollsBackAndEndsTheBatch) {
    auto out = Run(QStringLiteral(
        "SET XACT_ABORT ON; BEGIN TRAN; UPDATE dbo.Person SET Name = N'x'; UPDATE dbo.Person SET Email = N'dup'; "
        "UPDATE dbo.Person SET Name = N'never';"));
    ASSERT_EQ(Errors(out).size(), 1u);
    EXPECT_EQ(session.TranCount, 0);
    EXPECT_EQ(PersonRows()[0][2], CellValue(QStringLiteral("Person 1")));
    // Counted instead of merely searched for, so that a second notice for the same transaction
    // would also fail the test.
    int rollbacks = 0;
    for (const auto& o : out)
        if (auto* e = std::get_if<EnvChangeOutput>(&o); e && e->Type == 10) ++rollbacks;
    EXPECT_EQ(rollbacks, 1) << "the client learns that the server ended the transaction";
}

// The counterpart to the key error: an unknown table is found when its statement is compiled, and
// XACT_ABORT does not act on that. The earlier update stays in the open transaction, and the last
// statement does not run.
TEST_F(Statements, XactAbortLeavesTheTransactionOnACompileError) {
    auto out = Run(QStringLiteral(
        "SET XACT_ABORT ON; BEGIN TRAN; UPDATE dbo.Person SET Name = N'kept'; "
        "UPDATE dbo.Nobody SET Name = N'x'; UPDATE dbo.Person SET Name = N'never';"));
    ASSERT_EQ(Errors(out).size(), 1u);
    EXPECT_EQ(Errors(out)[0].Number, 208);
    EXPECT_EQ(session.TranCount, 1) << "the batch ended, the transaction did not";
    EXPECT_EQ(PersonRows()[0][2], CellValue(QStringLiteral("kept")));
    Run(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(PersonRows()[0][2], CellValue(QStringLiteral("Person 1")));
}

// With XACT_ABORT off, the failed statement takes back its own changes and nothing else. Email is
// unchanged, the next statement runs, and the transaction stays open for the client to end.
TEST_F(Statements, WithoutXactAbortAKeyErrorEndsOnlyItsStatement) {
    auto out = Run(QStringLiteral(
        "BEGIN TRAN; UPDATE dbo.Person SET Email = N'dup'; UPDATE dbo.Person SET Name = N'after';"));
    ASSERT_EQ(Errors(out).size(), 1u);
    EXPECT_EQ(session.TranCount, 1);
    EXPECT_EQ(PersonRows()[0][2], CellValue(QStringLiteral("after")));
    EXPECT_EQ(PersonRows()[0][1], CellValue(QStringLiteral("p1@example.test")));
    Run(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(PersonRows()[0][2], CellValue(QStringLiteral("Person 1")));
}

// Clients may act on the number, severity and text, so all three are compared exactly. Each
// statement runs outside a transaction and must give exactly one error, even an UPDATE that would
// fail for all 12 rows.
TEST_F(Statements, ErrorsCarrySqlServerNumbersAndWording) {
    struct Case {
        const char* Sql;
        int Number;
        int Class;
        const char* Message;
    } cases[] = {
        {"SELEKT 1", 102, 15, "Incorrect syntax near 'SELEKT'."},
        {"SELECT [Id] FROM [dbo].[Nobody];", 208, 16, "Invalid object name 'dbo.Nobody'."},
        {"SELECT TOP (@rows) [Id] FROM [dbo].[Person];", 137, 15, "Must declare the scalar variable \"@rows\"."},
        {"COMMIT", 3902, 16, "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."},
        {"ROLLBACK TRAN", 3903, 16, "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."},
        {"DROP TABLE #scramble;", 3701, 11,
         "Cannot drop the table '#scramble', because it does not exist or you do not have permission."},
        {"UPDATE dbo.Person SET Name = NULL", 515, 16,
         "Cannot insert the value NULL into column 'Name', table 'Shop.dbo.Person'; column does not allow nulls. UPDATE "
         "fails."},
        {"UPDATE dbo.Person SET Name = N'123456789012345678901'", 2628, 16,
         "String or binary data would be truncated in table 'Shop.dbo.Person', column 'Name'. Truncated value: "
         "'12345678901234567890'."},
        {"UPDATE dbo.Person SET Id = 5", 8102, 16, "Cannot update identity column 'Id'."},
        {"UPDATE dbo.Person SET Score = 123456789.5", 8115, 16,
         "Arithmetic overflow error converting numeric to data type numeric."},
        {"SELECT [Id], [Nope] FROM [dbo].[Person]", 207, 16, "Invalid column name 'Nope'."},
        {"SELECT N'abc", 105, 15, "Unclosed quotation mark after the character string 'abc'."},
    };
    for (const auto& c : cases) {
        auto errors = Errors(Run(QString::fromUtf8(c.Sql)));
        ASSERT_EQ(errors.size(), 1u) << c.Sql;
        EXPECT_EQ(errors[0].Number, c.Number) << c.Sql;
        EXPECT_EQ(errors[0].Class, c.Class) << c.Sql;
        EXPECT_EQ(errors[0].Text, QString::fromUtf8(c.Message)) << c.Sql;
    }
}

// The whole batch is parsed before its first statement runs, so the valid UPDATE in front of the
// refused one has no effect. An unknown table is different: it is noticed only when its statement
// is reached.
TEST_F(Statements, ASyntaxErrorAnywhereRunsNothingOfTheBatch) {
    auto out = Run(QStringLiteral("UPDATE dbo.Person SET Name = N'x'; MERGE dbo.Person;"));
    ASSERT_EQ(Errors(out).size(), 1u);
    EXPECT_EQ(PersonRows()[0][2], CellValue(QStringLiteral("Person 1")));
}

// The temporary table outlives its batch, so creating it again in the same session is an error,
// while another session cannot see it at all.
TEST_F(Statements, TemporaryTablesBelongToTheirSession) {
    Run(QStringLiteral("SELECT TOP (0) [Id] INTO #scramble FROM [dbo].[Person];"));
    auto errors = Errors(Run(QStringLiteral("SELECT TOP (0) [Id] INTO #scramble FROM [dbo].[Person];")));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Number, 2714);
    // A second session on the same catalog, with its own engine. For it the name does not exist,
    // so DROP fails and leaves the first session's table alone.
    SessionData other;
    other.Database = QStringLiteral("Shop");
    Engine second(catalog, other, properties);
    auto otherErrors = Errors(second.Execute(QStringLiteral("DROP TABLE #scramble;")));
    ASSERT_EQ(otherErrors.size(), 1u);
    EXPECT_EQ(otherErrors[0].Number, 3701);
    // Temporary tables go when their session ends, without an explicit DROP.
    catalog.EndSession(session);
    EXPECT_FALSE(catalog.FindTable(session, {}, {}, QStringLiteral("#scramble")));
}

// The hook lets a test make a chosen statement fail with any server error. It is asked with the
// text of a statement, and a returned error takes the place of running it, while nullopt lets it
// run.
TEST_F(Statements, FaultHookFailsMatchingStatements) {
    EngineHooks hooks;
    hooks.Fault = [](const QString& statement) -> std::optional<ServerError> {
        if (statement.contains(QStringLiteral("INNER JOIN")))
            return ServerError(1205, 13, 51, QStringLiteral("Transaction was deadlocked."));
        return std::nullopt;
    };
    // Hooks are given when an engine is built, so the test makes another engine on the same
    // catalog and session. The fixture's session therefore sees the table that this batch creates.
    Engine faulty(catalog, session, properties, hooks);
    auto out = faulty.Execute(QStringLiteral(
        "SELECT TOP (0) [Id], [Email] INTO #s FROM dbo.Person; UPDATE t SET [Email] = "
        "s.[Email] FROM dbo.Person AS t INNER JOIN #s AS s ON t.[Id] = s.[Id];"));
    auto errors = Errors(out);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Number, 1205);
    EXPECT_EQ(errors[0].Class, 13);
    EXPECT_EQ(errors[0].State, 51);
    EXPECT_TRUE(catalog.FindTable(session, {}, {}, QStringLiteral("#s"))) << "statements before the fault ran";
}

// A parameterized call run in-process reports its SELECT with one entry that carries the count and
// no other status bit.
TEST_F(Statements, InProcDonesAndFinalDone) {
    auto out = Run(QStringLiteral("SELECT [Id] FROM [dbo].[Person] WHERE [Id] = @id"), {Param(QStringLiteral("@id"), std::int32_t(3))}, true);
    auto dones = Dones(out);
    ASSERT_EQ(dones.size(), 1u);
    EXPECT_EQ(dones[0].Status, DoneStatus::Count);
    EXPECT_EQ(dones[0].Count, 1u);
    out = Run(QStringLiteral("SET NOCOUNT ON"));
    ASSERT_EQ(Dones(out).size(), 1u) << "a batch always ends with DONE";
}

// Drives transactions through the engine's own methods instead of SQL text. Both ways share the
// session's state, so an UPDATE sent as SQL belongs to the transaction opened here.
TEST_F(Statements, TransactionManagerRequestsNest) {
    auto out = engine.BeginTransaction();
    ASSERT_EQ(session.TranCount, 1);
    // Kept for the comparison after the rollback. Beginning reports the transaction's descriptor
    // as the new value and ending it reports the same one as the old value, which lets a client
    // match the two.
    auto id = session.TransactionId;
    EXPECT_EQ(std::get<EnvChangeOutput>(out.at(0)).NewBytes, DescriptorBytes(id));
    Run(QStringLiteral("UPDATE dbo.Person SET Name = N'tm'"));
    out = engine.RollbackTransaction(false);
    EXPECT_EQ(std::get<EnvChangeOutput>(out.at(0)).OldBytes, DescriptorBytes(id));
    EXPECT_EQ(PersonRows()[0][2], CellValue(QStringLiteral("Person 1")));
    // The same update again, this time committed, shows that a new transaction can start after the
    // rollback and that its change stays.
    engine.BeginTransaction();
    Run(QStringLiteral("UPDATE dbo.Person SET Name = N'tm'"));
    engine.CommitTransaction(false);
    EXPECT_EQ(session.TranCount, 0);
    EXPECT_EQ(PersonRows()[0][2], CellValue(QStringLiteral("tm")));
    // With no transaction open, the method reports the same error number as a COMMIT statement.
    EXPECT_EQ(Errors(engine.CommitTransaction(false)).at(0).Number, 3902);
}

}  // namespace
}  // namespace Tarvelin::StandIn::Testing
