// The runner's statements, pages, progress and failure sentences against the stand-in.
#include "ShopFixture.h"

#include "fake-data/Faker.h"
#include "scrambler/ObscuronException.h"
#include "scrambler/ScramblePlanner.h"
#include "scrambler/ScrambleRunner.h"
#include "scrambler/ScrambleValues.h"
#include "sql-server-stand-in/SqlType.h"

#include <QRegularExpression>

#include <map>
#include <stop_token>

namespace Tarvelin::Obscuron::Testing {
namespace {

using namespace StandIn;

// The planner, the runner and the ScrambleValues built for comparison all take this day, so their
// results can be compared exactly.
const DateTime Today = DateTime::FromParts(2026, 12, 16);

// The pair has a const key because that is the value type of the map, which lets the list be
// handed straight to the map's constructor.
TableScramble Columns(std::initializer_list<std::pair<const QString, ColumnScramble>> columns) {
    return TableScramble{std::make_shared<const TableScramble::ColumnMap>(columns)};
}

// The seed is fixed at 42, the same number that Run passes to the runner and that the paging test
// gives to its own ScrambleValues. If these differ, the expected values no longer match.
ScrambleOptions Options(std::initializer_list<std::pair<const QString, TableScramble>> tables, std::int32_t batchSize = ScrambleOptions::DefaultBatchSize) {
    ScrambleOptions options;
    options.Tables = std::make_shared<const ScrambleOptions::TableMap>(tables);
    options.Seed = 42;
    options.BatchSize = batchSize;
    return options;
}

// Only the columns named change; the rest of each table keeps its values.
TableScramble OnlyPerson(std::initializer_list<std::pair<const QString, ColumnScramble>> changes) {
    TableScramble::ColumnMap columns;
    // These are the columns of Person other than its key Id. Each gets an explicit Keep, so a
    // test's changes are the only ones in the plan.
    for (const char* name : {"FirstName", "Email", "Phone", "Born", "Salary", "Nickname", "Notes", "Status"}) {
        columns.emplace(QString::fromLatin1(name), Rule(ScrambleRule::Keep));
    }
    // Indexing overwrites the Keep set above. With emplace the existing entry would win and the
    // change would be lost without a sign.
    for (const auto& [name, choice] : changes) columns[name] = choice;
    return TableScramble{std::make_shared<const TableScramble::ColumnMap>(std::move(columns))};
}

// The parse result is dereferenced without a test, so the type text must be one that SqlType can
// parse.
ColumnDef Col(const char* name, const char* type, bool nullable = true) {
    return ColumnDef{QString::fromLatin1(name), *SqlType::Parse(QString::fromLatin1(type)), nullable};
}

// Run does the work of a whole scramble, and Failure wraps it for runs that must throw. Both leave
// their findings in the fields: the progress lines, and after a failure the names the exception
// carried. Progress is only appended to, so a test that runs twice and checks it has to clear it
// in between.
class ScrambleRunnerRun : public ShopFixture {
protected:
    // Reads the schema, plans and runs on a connection of its own; records only the run.
    std::vector<ScrambledTable> Run(const ScrambleOptions& options, std::stop_source* stop = nullptr,
                                    const std::function<void()>& beforeOpen = {}) {
        // The schema is read on every run, so tables that a test added beforehand are part of the
        // plan.
        schema = sql->ReadSchemaAsync(Target(), {});
        const ScramblePlan plan = ScramblePlanner::Plan(schema, options, Today);
        // A plan with problems marks the test as failed but does not stop here, because EXPECT,
        // unlike ASSERT, goes on.
        EXPECT_TRUE(plan.Problems.empty()) << plan.Problems.size();
        // The hook runs after the schema read and before the run's connection opens. Faults set
        // here therefore hit the run and not the read that it depends on.
        if (beforeOpen) beforeOpen();
        auto connection = Open();
        // Clearing after the connection is open drops the schema read from the records, so the
        // statement lists in the tests start with the run's first statement.
        server->ClearRecords();
        return ScrambleRunner::RunAsync(
            *connection, schema, plan, options, 42, Today,
            [&](const QString& line) {
                // The line is stored before the hook is called, so a hook that asks for a stop
                // still finds the line in progress.
                progress << line;
                if (onProgress) onProgress(line);
            },
            stop ? stop->get_token() : std::stop_token());
    }

    // Runs and gives back the message of the ObscuronException that ended the run. Any other
    // exception passes through and fails the test.
    QString Failure(const ScrambleOptions& options, std::stop_source* stop = nullptr,
                    const std::function<void()>& beforeOpen = {}) {
        // Both fields are reset first, so that a test with many failures in a loop never reads the
        // names of the one before.
        scrambledBefore.clear();
        uncertain.reset();
        try {
            Run(options, stop, beforeOpen);
        } catch (const ObscuronException& e) {
            scrambledBefore = QStringList(e.Scrambled().begin(), e.Scrambled().end());
            uncertain = e.Uncertain();
            return e.Message();
        }
        // A run that goes through fails the test here, and the empty text returned makes the
        // caller's comparison of the message fail too.
        ADD_FAILURE() << "the run did not fail";
        return {};
    }

    // The run's own statements, without those the client's bulk copy sends for itself.
    QStringList RunStatements() const {
        QStringList out;
        for (const QString& s : server->Statements()) {
            // Three kinds of statement come from the bulk copy and not from the runner: the bulk
            // insert itself, the identity switch and the empty select that reads the layout of the
            // staging table.
            if (!s.startsWith(QStringLiteral("INSERT BULK")) && !s.startsWith(QStringLiteral("SET IDENTITY_INSERT")) &&
                !s.startsWith(QStringLiteral("SELECT TOP (0) * FROM [#scramble]"))) {
                out << s;
            }
        }
        return out;
    }

    // Filled by Run, or by a test that calls the runner directly, and passed on to both planner
    // and runner.
    Sql::Schema::DatabaseSchema schema;
    QStringList progress;
    // Optional hook for acting in the middle of a run, such as asking for a stop at a given line.
    // Left empty, it is skipped.
    std::function<void(const QString&)> onProgress;
    // The tables the last failure said were scrambled before it, as it carries them.
    QStringList scrambledBefore;
    // The table whose commit the last failure says went unanswered, as it carries it.
    std::optional<QString> uncertain;
};

TEST_F(ScrambleRunnerRun, APlanThatKeepsEverythingSendsOnlyTheConnectionOptions) {
    const auto done = Run(Options({{QStringLiteral("dbo.Orders"),
                                    Columns({{QStringLiteral("CustomerEmail"), Rule(ScrambleRule::Keep)},
                                             {QStringLiteral("Total"), Rule(ScrambleRule::Keep)},
                                             {QStringLiteral("Placed"), Rule(ScrambleRule::Keep)}})}}));
    // A table without any change is left out of the result altogether; it is not listed with 0
    // rows.
    EXPECT_TRUE(done.empty());
    EXPECT_EQ(server->Statements(), QStringList{QStringLiteral("SET XACT_ABORT ON; SET NOCOUNT ON;")});
    EXPECT_TRUE(progress.isEmpty());
}

TEST_F(ScrambleRunnerRun, SendsTheStatementsOfOneTableInOrder) {
    // The three rules cover both ways of writing: Email needs a new value for each row and goes
    // through the staging table, while Notes and Status take the same value everywhere and are set
    // by one UPDATE.
    const auto done = Run(Options(
        {{QStringLiteral("dbo.Person"),
          OnlyPerson({{QStringLiteral("Email"), Fake(QStringLiteral("email"))},
                      {QStringLiteral("Notes"), Rule(ScrambleRule::Null)},
                      {QStringLiteral("Status"), ColumnScramble{.Rule = ScrambleRule::Fixed, .Value = QStringLiteral("x")}}})}}));
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].Table, QStringLiteral("dbo.Person"));
    // Two UPDATE statements touch the 30 rows of Person, yet the count is 30 and not 60: a row
    // counts once however many statements change it.
    EXPECT_EQ(done[0].Rows, People);
    EXPECT_EQ(done[0].Columns.Items(),
              (std::vector<QString>{QStringLiteral("Email"), QStringLiteral("Notes"), QStringLiteral("Status")}));

    // The lists are compared whole, so order matters as much as wording. The trigger goes off
    // before the first change and on after the last, and the staging table is dropped before the
    // next table could need the same name. Status uses @v1 because the number follows its place in
    // the SET list, where Notes comes first and needs no parameter.
    EXPECT_EQ(RunStatements(),
              (QStringList{
                  QStringLiteral("SET XACT_ABORT ON; SET NOCOUNT ON;"),
                  QStringLiteral("DISABLE TRIGGER [dbo].[AuditPerson] ON [dbo].[Person];"),
                  QStringLiteral("UPDATE [dbo].[Person] SET [Notes] = NULL, [Status] = @v1; SELECT @@ROWCOUNT;"),
                  QStringLiteral("SELECT TOP (0) [Id], [Email] INTO #scramble FROM [dbo].[Person];"),
                  QStringLiteral("SELECT TOP (@rows) [Id], [Email] FROM [dbo].[Person] ORDER BY [Id];"),
                  QStringLiteral("SELECT TOP (@rows) [Id], [Email] FROM [dbo].[Person] WHERE ([Id] > CONVERT(int, @k0)) "
                                 "ORDER BY [Id];"),
                  QStringLiteral("UPDATE t SET [Email] = s.[Email] FROM [dbo].[Person] AS t INNER JOIN #scramble AS s ON "
                                 "t.[Id] = s.[Id];"),
                  QStringLiteral("DROP TABLE #scramble;"),
                  QStringLiteral("ENABLE TRIGGER [dbo].[AuditPerson] ON [dbo].[Person];"),
              }));

    // The page reads carry @rows, and after the first page the last key as @k0; everything
    // but the connection options runs inside the table's transaction.
    std::vector<RequestRecord> reads;
    // Stays 0 unless the DISABLE statement is met, so the check after the loop also proves that
    // the statement was sent.
    std::uint64_t descriptor = 0;
    for (const RequestRecord& r : server->Requests()) {
        if (r.Text.startsWith(QStringLiteral("SELECT TOP (@rows)"))) reads.push_back(r);
        if (r.Text.startsWith(QStringLiteral("DISABLE"))) descriptor = r.TransactionDescriptor;
        // Batches and remote procedure calls are the requests that carry statement text here. The
        // connection options are excepted because they are sent before the table's transaction
        // begins.
        if ((r.K == RequestRecord::Batch || r.K == RequestRecord::Rpc) && !r.Text.startsWith(QStringLiteral("SET XACT_ABORT"))) {
            EXPECT_NE(r.TransactionDescriptor, 0u) << r.Text.toStdString();
        }
    }
    EXPECT_NE(descriptor, 0u);
    // There are two reads for 30 rows and a page size of 5000: a short page does not end the
    // reading, an empty one does. The second read asks for keys above 30 and gets none.
    ASSERT_EQ(reads.size(), 2u);
    ASSERT_EQ(reads[0].Parameters.size(), 1u);
    EXPECT_EQ(reads[0].Parameters[0].Name, QStringLiteral("@rows"));
    // This is the default batch size, as the options were made without one.
    EXPECT_EQ(reads[0].Parameters[0].Value, CellValue(std::int32_t(5000)));
    ASSERT_EQ(reads[1].Parameters.size(), 2u);
    EXPECT_EQ(reads[1].Parameters[1].Name, QStringLiteral("@k0"));
    // Ids run from 1 to 30, so the last key of the first page equals the number of people.
    EXPECT_EQ(reads[1].Parameters[1].Value, CellValue(std::int32_t(People)));

    const auto bulk = server->BulkLoads();
    ASSERT_EQ(bulk.size(), 1u);
    EXPECT_EQ(bulk[0].Rows, People);
    // With KEEP_NULLS the server stores a null as null and does not put a column default in its
    // place.
    EXPECT_TRUE(bulk[0].Options.contains(QStringLiteral("KEEP_NULLS")));
    // The identity key goes in as read.
    EXPECT_TRUE(server->Statements().contains(QStringLiteral("SET IDENTITY_INSERT [#scramble] ON;")));
    // The row count is told after a page that held rows. The empty second page adds no line, so
    // the list has three entries.
    EXPECT_EQ(progress, (QStringList{QStringLiteral("Scrambling dbo.Person"), QStringLiteral("Scrambling dbo.Person: 30 rows read"),
                                     QStringLiteral("Writing dbo.Person")}));
}

TEST_F(ScrambleRunnerRun, NullAndFixedAloneTakeOneUpdate) {
    // Log has no key, which is enough here: a rule that gives every row the same value needs no
    // row to be told from another.
    const auto done = Run(Options({{QStringLiteral("dbo.Log"),
                                    Columns({{QStringLiteral("Message"), Rule(ScrambleRule::Null)},
                                             {QStringLiteral("Source"), ColumnScramble{.Rule = ScrambleRule::Fixed, .Value = QStringLiteral("s")}},
                                             {QStringLiteral("Level"), Rule(ScrambleRule::Keep)}})}}));
    ASSERT_EQ(done.size(), 1u);
    // The count comes from the @@ROWCOUNT selected after the UPDATE, since no page was read that
    // could have been counted.
    EXPECT_EQ(done[0].Rows, 15);
    EXPECT_EQ(server->Statements(),
              (QStringList{QStringLiteral("SET XACT_ABORT ON; SET NOCOUNT ON;"),
                           QStringLiteral("UPDATE [dbo].[Log] SET [Message] = NULL, [Source] = @v1; SELECT @@ROWCOUNT;")}));
    EXPECT_TRUE(server->BulkLoads().empty());
}

TEST_F(ScrambleRunnerRun, AnEmptyTableMakesAndDropsTheStagingTable) {
    TableDef empty;
    empty.Name = QStringLiteral("Empty");
    empty.Columns = {Col("Id", "int", false), Col("Name", "nvarchar(40)")};
    empty.Keys = {{QStringLiteral("PK_Empty"), KeyKind::PrimaryKey, {QStringLiteral("Id")}}};
    AddTable(empty, {});
    const auto done = Run(Options({{QStringLiteral("dbo.Empty"), Columns({{QStringLiteral("Name"), Fake(QStringLiteral("first-name"))}})}}));
    ASSERT_EQ(done.size(), 1u);
    // A table without rows still appears in the result, with 0, because its plan holds a change.
    // Only tables whose columns are all kept are left out.
    EXPECT_EQ(done[0].Rows, 0);
    EXPECT_TRUE(server->Statements().contains(QStringLiteral("SELECT TOP (0) [Id], [Name] INTO #scramble FROM [dbo].[Empty];")));
    EXPECT_TRUE(server->Statements().contains(QStringLiteral("DROP TABLE #scramble;")));
    // The first page is empty, so nothing is sent to the staging table and no line tells of rows
    // read. The staging table itself is made and dropped all the same.
    EXPECT_TRUE(server->BulkLoads().empty());
    EXPECT_EQ(progress, (QStringList{QStringLiteral("Scrambling dbo.Empty"), QStringLiteral("Writing dbo.Empty")}));
}

TEST_F(ScrambleRunnerRun, ReadsTwelveThousandAndOneRowsInFourPages) {
    TableDef big;
    big.Name = QStringLiteral("Big");
    big.Columns = {Col("Id", "int", false), Col("Name", "nvarchar(40)"), Col("Code", "nvarchar(10)")};
    big.Keys = {{QStringLiteral("PK_Big"), KeyKind::PrimaryKey, {QStringLiteral("Id")}}};
    std::vector<Row> rows;
    // 12,001 rows leave a last page of 2,001 at a page size of 5,000, so full pages and a short
    // one are both covered.
    for (int i = 1; i <= 12001; ++i) rows.push_back({std::int32_t(i), QStringLiteral("Wexmorth%1").arg(i), QStringLiteral("c%1").arg(i)});
    AddTable(big, rows);

    // Fake depends on the old value alone, while Shuffle depends on which rows share a page.
    // Together they show whether page borders and page numbers are right.
    const auto done = Run(Options({{QStringLiteral("dbo.Big"), Columns({{QStringLiteral("Name"), Fake(QStringLiteral("first-name"))},
                                                                        {QStringLiteral("Code"), Rule(ScrambleRule::Shuffle)}})}},
                                  5000));
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].Rows, 12001);
    EXPECT_EQ(progress, (QStringList{QStringLiteral("Scrambling dbo.Big"), QStringLiteral("Scrambling dbo.Big: 5,000 rows read"),
                                     QStringLiteral("Scrambling dbo.Big: 10,000 rows read"),
                                     QStringLiteral("Scrambling dbo.Big: 12,001 rows read"), QStringLiteral("Writing dbo.Big")}));
    int reads = 0;
    for (const QString& s : server->Statements()) reads += s.startsWith(QStringLiteral("SELECT TOP (@rows)")) ? 1 : 0;
    // Three reads bring rows, 5,000 and 5,000 and 2,001, and the fourth comes back empty and ends
    // the loop.
    EXPECT_EQ(reads, 4);
    std::vector<int> loads;
    for (const auto& b : server->BulkLoads()) loads.push_back(b.Rows);
    // One bulk load per page that held rows, which adds up to 12,001.
    EXPECT_EQ(loads, (std::vector<int>{5000, 5000, 2001}));

    // Each page was shuffled on its own, with page numbers 0, 1 and 2.
    const auto after = Rows(QStringLiteral("Big"));
    // A second value maker with the same language, seed and day must produce what the run wrote,
    // so the expected results are computed here and not written out.
    ScrambleValues values(FakeData::Faker(QStringLiteral("en")), 42, Today);
    // Each pair is a half-open range of row indexes: {5000, 10000} covers the rows with Ids 5001
    // to 10000.
    const std::vector<std::pair<int, int>> pages{{0, 5000}, {5000, 10000}, {10000, 12001}};
    for (std::size_t p = 0; p < pages.size(); ++p) {
        std::vector<CellValue> codes;
        std::vector<CellValue> shuffled;
        for (int i = pages[p].first; i < pages[p].second; ++i) {
            // The old codes are gathered in key order, the order in which the run read them.
            // Shuffle depends on the positions, so another order would give another result.
            codes.push_back(rows[static_cast<std::size_t>(i)][2]);
            shuffled.push_back(after[static_cast<std::size_t>(i)][2]);
            EXPECT_EQ(after[static_cast<std::size_t>(i)][0], rows[static_cast<std::size_t>(i)][0]);
        }
        // Shuffles codes in place. The table name, column name and page number are part of what
        // decides the order, so p must count pages from 0 as the runner does.
        values.Shuffle(codes, QStringLiteral("dbo.Big"), QStringLiteral("Code"), static_cast<std::int32_t>(p));
        EXPECT_EQ(shuffled, codes) << "page " << p;
    }
    // Every row got the name made from its own old name, on every page.
    ColumnPlan name;
    // The plan for the column is put together by hand, with the parts the value maker is given by
    // the planner: name, type, rule and generator.
    name.Column.Edit().Name = QStringLiteral("Name");
    name.Column.Edit().Type = QStringLiteral("nvarchar(40)");
    name.Type = Vellicor::FillType::Parse(QStringLiteral("nvarchar(40)"));
    name.Rule = ScrambleRule::Fake;
    name.Generator = QStringLiteral("first-name");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // ASSERT ends the test at the first row that differs, where EXPECT could report thousands.
        // Attempt 0 is the plain value, as the column is not unique.
        ASSERT_EQ(after[i][1], values.Scramble(name, rows[i][1], 0)) << "row " << i;
    }
}

TEST_F(ScrambleRunnerRun, ADuplicateKeyInTheSecondTableKeepsTheFirstAndNamesIt) {
    const auto ordersBefore = Rows(QStringLiteral("Orders"));
    // Tables run in the order of their names, so Address is committed before Orders fails.
    const QString message = Failure(
        Options({{QStringLiteral("dbo.Address"), Columns({{QStringLiteral("Street"), Fake(QStringLiteral("street"))}})},
                 {QStringLiteral("dbo.Orders"), Columns({{QStringLiteral("CustomerEmail"), Fake(QStringLiteral("email"))}})}}),
        nullptr, [&] {
            // The pattern names Orders, so the same kind of UPDATE on Address goes through. The
            // quoted key value holds parentheses of its own, which tests that the text is cut at
            // the outer closing one.
            server->FailStatements(QRegularExpression(QStringLiteral("^UPDATE t SET .* FROM \\[dbo\\]\\.\\[Orders\\]")), 2627,
                                   14,
                                   QStringLiteral("Violation of UNIQUE KEY constraint 'UQ_Orders'. Cannot insert duplicate key "
                                                  "in object 'dbo.Orders'. The duplicate key value is (ann (x)@secret.test)."));
        });
    // The sentence about the duplicate key value is gone while the constraint and table names
    // stay, since the value is personal data and the names are needed to find the cause.
    EXPECT_EQ(message, QStringLiteral("Scrambling dbo.Orders failed: Violation of UNIQUE KEY constraint 'UQ_Orders'. Cannot "
                                      "insert duplicate key in object 'dbo.Orders'. dbo.Orders was left as it was. 1 table was "
                                      "scrambled before it: dbo.Address."));
    EXPECT_EQ(Rows(QStringLiteral("Orders")), ordersBefore);
    // Compares with the first street as the Shop has it at the start, so Address really kept its
    // new values after the failure in Orders.
    EXPECT_NE(Rows(QStringLiteral("Address"))[0][2], CellValue(QStringLiteral("11 Vrellmoor Lane")));
}

TEST_F(ScrambleRunnerRun, ADuplicateKeyInTheFirstTableChangesNothing) {
    const auto before = Rows(QStringLiteral("Person"));
    // Notes is set to null before the staged UPDATE fails, so by then the transaction already
    // holds a change. The table can only equal its old rows if that change was rolled back too.
    const QString message = Failure(
        Options({{QStringLiteral("dbo.Person"), OnlyPerson({{QStringLiteral("Email"), Fake(QStringLiteral("email"))},
                                                            {QStringLiteral("Notes"), Rule(ScrambleRule::Null)}})}}),
        nullptr, [&] {
            server->FailStatements(QRegularExpression(QStringLiteral("^UPDATE t SET")), 2601, 14,
                                   QStringLiteral("Cannot insert duplicate key row in object 'dbo.Person' with unique index "
                                                  "'UQ_Person_Email'. The duplicate key value is (a@b.test)."));
        });
    EXPECT_EQ(message, QStringLiteral("Scrambling dbo.Person failed: Cannot insert duplicate key row in object 'dbo.Person' "
                                      "with unique index 'UQ_Person_Email'. dbo.Person was left as it was. Nothing was changed."));
    EXPECT_TRUE(scrambledBefore.isEmpty());
    EXPECT_EQ(Rows(QStringLiteral("Person")), before);
    const auto person = server->Database().Definition(QStringLiteral("Shop"), QStringLiteral("dbo"), QStringLiteral("Person"));
    // DISABLE TRIGGER ran inside the same transaction, so the rollback also brings the trigger
    // back on without an ENABLE statement.
    EXPECT_TRUE(person->Triggers.at(0).Enabled);
}

TEST_F(ScrambleRunnerRun, TruncationAndConversionMessagesLoseTheirValues) {
    struct Case {
        int Number;
        QString Server;
        QString Shown;
    };
    const std::vector<Case> cases{
        {2628,
         QStringLiteral("String or binary data would be truncated in table 'Shop.dbo.Orders', column 'CustomerEmail'. "
                        "Truncated value: 'ann@secret.test'."),
         QStringLiteral("String or binary data would be truncated in table 'Shop.dbo.Orders', column 'CustomerEmail'.")},
        {245, QStringLiteral("Conversion failed when converting the nvarchar value 'ann@secret.test' to data type int."),
         QStringLiteral("Conversion failed when converting the nvarchar value to data type int.")},
        // Values that span lines, and a date conversion that quotes its text.
        {2627,
         QStringLiteral("Violation of UNIQUE KEY constraint 'UQ'. The duplicate key value is (ann\r\n@secret.test).\r\n"
                        "The statement has been terminated."),
         QStringLiteral("Violation of UNIQUE KEY constraint 'UQ'. \r\nThe statement has been terminated.")},
        {2628, QStringLiteral("String or binary data would be truncated. Truncated value: 'ann\n@secret.test'."),
         QStringLiteral("String or binary data would be truncated.")},
        {241,
         QStringLiteral("Conversion failed when converting date and/or time from character string 'secret\n1990'."),
         QStringLiteral("Conversion failed when converting date and/or time from character string.")},
        // A message that is nothing but the value still says which error it was.
        {2627, QStringLiteral("Der doppelte Schl\u00fcsselwert ist (secret Kr\u00fcger)."),
         QStringLiteral("SQL Server error 2627.")},
    };
    for (const Case& c : cases) {
        // Every case uses the same pattern, so the fault of the case before has to go or it could
        // answer in place of the new one.
        server->ClearFaults();
        // The cases share one server. This works because each failure rolls Orders back, so the
        // next case starts from the same rows.
        const QString message = Failure(
            Options({{QStringLiteral("dbo.Orders"), Columns({{QStringLiteral("CustomerEmail"), Fake(QStringLiteral("email"))}})}}),
            nullptr, [&] { server->FailStatements(QRegularExpression(QStringLiteral("^UPDATE t SET")), c.Number, 16, c.Server); });
        EXPECT_EQ(message, QStringLiteral("Scrambling dbo.Orders failed: ") + c.Shown +
                               QStringLiteral(" dbo.Orders was left as it was. Nothing was changed."));
        // Every server text above contains this word within the value it quotes, so finding it in
        // the message would mean that part of a value came through.
        EXPECT_FALSE(message.contains(QStringLiteral("secret")));
    }
}

TEST_F(ScrambleRunnerRun, AFailingConnectionOptionsStatementIsToldAsAFailureOfTheFirstTable) {
    // The connection options are sent before any table is begun. The failure is still worded for
    // Orders, the first in the plan, and the message goes through the same removal of values as a
    // table's own failure.
    const QString message = Failure(
        Options({{QStringLiteral("dbo.Orders"), Columns({{QStringLiteral("CustomerEmail"), Fake(QStringLiteral("email"))}})}}),
        nullptr, [&] {
            server->FailStatements(QRegularExpression(QStringLiteral("^SET XACT_ABORT")), 2628, 16,
                                   QStringLiteral("String or binary data would be truncated. Truncated value: 'ann@secret.test'."));
        });
    EXPECT_EQ(message, QStringLiteral("Scrambling dbo.Orders failed: String or binary data would be truncated. dbo.Orders was left "
                                      "as it was. Nothing was changed."));
}

TEST_F(ScrambleRunnerRun, CancellingInTheThirdTableNamesTheFirstTwo) {
    const auto personBefore = Rows(QStringLiteral("Person"));
    std::stop_source stop;
    onProgress = [&](const QString& line) {
        // The colon and space matter: the opening line "Scrambling dbo.Person" does not match, but
        // "Scrambling dbo.Person: 10 rows read" does. With a batch size of 10 the stop comes after
        // the first of three pages, when the table's transaction is open and its rows are only
        // partly read.
        if (line.startsWith(QStringLiteral("Scrambling dbo.Person: "))) stop.request_stop();
    };
    const QString message = Failure(
        Options({{QStringLiteral("dbo.Address"), Columns({{QStringLiteral("Street"), Fake(QStringLiteral("street"))}})},
                 {QStringLiteral("dbo.Orders"), Columns({{QStringLiteral("CustomerEmail"), Fake(QStringLiteral("email"))}})},
                 {QStringLiteral("dbo.Person"), OnlyPerson({{QStringLiteral("FirstName"), Fake(QStringLiteral("first-name"))}})}},
                10),
        &stop);
    // A stop is worded as "Stopped." and not as a failure, but it goes on to name the table left
    // and the tables done in the same way.
    EXPECT_EQ(message, QStringLiteral("Stopped. dbo.Person was left as it was. 2 tables were scrambled before it: dbo.Address, "
                                      "dbo.Orders."));
    EXPECT_EQ(scrambledBefore, (QStringList{QStringLiteral("dbo.Address"), QStringLiteral("dbo.Orders")}));
    EXPECT_EQ(Rows(QStringLiteral("Person")), personBefore);
    // Orders was committed before the stop, so its first address must differ from the one the Shop
    // starts with.
    EXPECT_NE(Rows(QStringLiteral("Orders"))[0][1], CellValue(QStringLiteral("person2@original.test")));
    const auto person = server->Database().Definition(QStringLiteral("Shop"), QStringLiteral("dbo"), QStringLiteral("Person"));
    // The stop came after the trigger was switched off, so this shows that the rollback restores
    // it on this path as well.
    EXPECT_TRUE(person->Triggers.at(0).Enabled);
}

TEST_F(ScrambleRunnerRun, AValueTransformFailureNamesTheTableAndTheTablesDone) {
    // The plan is made by the planner first and then altered, because the test needs a column that
    // fails while values are made and not while the plan is checked.
    const ScrambleOptions options =
        Options({{QStringLiteral("dbo.Address"), Columns({{QStringLiteral("Street"), Fake(QStringLiteral("street"))}})},
                 {QStringLiteral("dbo.Orders"), Columns({{QStringLiteral("CustomerEmail"), Fake(QStringLiteral("email"))}})}});
    schema = sql->ReadSchemaAsync(Target(), {});
    const ScramblePlan planned = ScramblePlanner::Plan(schema, options, Today);
    // A generator the value maker does not make on its own, as a plan could only hold by mistake.
    std::vector<TablePlan> tables = planned.Tables.Items();
    // Index 1 is Orders, since the plan lists Address first. The columns are copied out, changed
    // and wrapped in new lists, and planned keeps its own.
    std::vector<ColumnPlan> columns = tables[1].Columns.Items();
    for (ColumnPlan& column : columns) {
        if (column.Name() == QLatin1String("CustomerEmail")) column.Generator = QStringLiteral("list");
    }
    tables[1].Columns = Sql::Schema::SharedList<ColumnPlan>(std::move(columns));
    ScramblePlan plan = planned;
    plan.Tables = Sql::Schema::SharedList<TablePlan>(std::move(tables));

    const auto ordersBefore = Rows(QStringLiteral("Orders"));
    auto connection = Open();
    try {
        // The runner is called directly because Run would make a fresh plan and lose the altered
        // one. It also gets no progress function and a token that can never ask for a stop.
        ScrambleRunner::RunAsync(*connection, schema, plan, options, 42, Today, {}, {});
        ADD_FAILURE() << "the run did not fail";
    } catch (const ObscuronException& e) {
        // Start and end are checked apart, as the text between them is not what this test is
        // about. Unlike a server error, this message begins with the value maker's own sentence
        // and no "Scrambling ... failed".
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Obscuron can not fake values with "))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral(
            " dbo.Orders was left as it was. 1 table was scrambled before it: "
            "dbo.Address.")))
            << e.Message().toStdString();
    }
    EXPECT_EQ(Rows(QStringLiteral("Orders")), ordersBefore);
}

// The index, among the run connection's requests, of the first bulk load after the staging
// table of `table` was made, found by a run that goes through.
int BulkLoadIndex(const std::vector<RequestRecord>& requests, const QString& table) {
    // Stays -1 if the run's first statement is not found; then no request matches and the result
    // is -1 as well.
    int connection = -1;
    for (const auto& r : requests) {
        if (r.Text.startsWith(QStringLiteral("SET XACT_ABORT"))) connection = r.Connection;
    }
    // Counts the run connection's requests from 0, so the result equals the number of requests
    // before the bulk load. With 12 before it the result is 12, and a connection dropped after 12
    // answers is lost on the bulk load.
    int index = 0;
    bool staged = false;
    for (const auto& r : requests) {
        if (r.Connection != connection) continue;
        // Address has a bulk load of its own earlier in the run. Waiting for the staging table
        // made from the wanted table skips that one.
        if (r.Text.contains(QStringLiteral("INTO #scramble FROM ") + table)) staged = true;
        if (staged && r.K == RequestRecord::BulkLoad) return index;
        ++index;
    }
    return -1;
}

TEST_F(ScrambleRunnerRun, AConnectionLostDuringABulkLoadLeavesTheTableAndNamesTheTablesDone) {
    const ScrambleOptions options =
        Options({{QStringLiteral("dbo.Address"), Columns({{QStringLiteral("Street"), Fake(QStringLiteral("street"))}})},
                 {QStringLiteral("dbo.Orders"), Columns({{QStringLiteral("CustomerEmail"), Fake(QStringLiteral("email"))}})}});
    // This first run goes through and only serves to find the place of the bulk load. The index
    // holds for the second run because plan, seed and data are the same, so the requests come in
    // the same order.
    Run(options);
    const int index = BulkLoadIndex(server->Requests(), QStringLiteral("[dbo].[Orders]"));
    // Both -1, for not found, and 0 end the test here, since neither would drop the connection
    // where the test needs it.
    ASSERT_GT(index, 0);

    // The same data on a fresh server, dropping the run's connection when that bulk load arrives.
    TearDown();
    // The first run has changed the data, so the second needs a new server with the starting rows.
    SetUp();
    progress.clear();
    const auto ordersBefore = Rows(QStringLiteral("Orders"));
    const QString message = Failure(options, nullptr, [&] { server->DropConnectionsAfter(index); });
    // The wording of a lost connection is left open; what must hold is which table failed and what
    // is said about the others.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Scrambling dbo.Orders failed: "))) << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral(" dbo.Orders was left as it was. 1 table was scrambled before it: dbo.Address.")))
        << message.toStdString();
    server->ClearFaults();
    EXPECT_EQ(Rows(QStringLiteral("Orders")), ordersBefore);
    EXPECT_NE(Rows(QStringLiteral("Address"))[0][2], CellValue(QStringLiteral("11 Vrellmoor Lane")));
}

TEST_F(ScrambleRunnerRun, TriggersFireWithoutBeingTouchedWhenAsked) {
    ScrambleOptions options = Options({{QStringLiteral("dbo.Person"), OnlyPerson({{QStringLiteral("FirstName"), Fake(QStringLiteral("first-name"))}})}});
    // With this set the runner must send neither DISABLE nor ENABLE, so the word TRIGGER may not
    // occur in any statement.
    options.FireTriggers = true;
    Run(options);
    for (const QString& s : server->Statements()) EXPECT_FALSE(s.contains(QStringLiteral("TRIGGER"))) << s.toStdString();
}

TEST_F(ScrambleRunnerRun, ADisabledTriggerIsNeverTouched) {
    TableDef audited;
    audited.Name = QStringLiteral("Audited");
    audited.Columns = {Col("Id", "int", false), Col("Name", "nvarchar(40)")};
    audited.Keys = {{QStringLiteral("PK_Audited"), KeyKind::PrimaryKey, {QStringLiteral("Id")}}};
    // The flag is the trigger's enabled state: Off starts disabled and On starts enabled. Were Off
    // switched on at the end of the run, the table would come out with a trigger its owner had
    // turned off.
    audited.Triggers = {{QStringLiteral("Off"), false}, {QStringLiteral("On"), true}};
    AddTable(audited, {{std::int32_t(1), QStringLiteral("Zarquon")}});
    Run(Options({{QStringLiteral("dbo.Audited"), Columns({{QStringLiteral("Name"), Fake(QStringLiteral("first-name"))}})}}));
    QStringList triggers;
    for (const QString& s : server->Statements()) {
        if (s.contains(QStringLiteral("TRIGGER"))) triggers << s;
    }
    // One pair of statements, both for On. Off appears in neither, so its state before the run is
    // its state after it.
    EXPECT_EQ(triggers, (QStringList{QStringLiteral("DISABLE TRIGGER [dbo].[On] ON [dbo].[Audited];"),
                                     QStringLiteral("ENABLE TRIGGER [dbo].[On] ON [dbo].[Audited];")}));
}

}  // namespace
}  // namespace Tarvelin::Obscuron::Testing

namespace Tarvelin::Obscuron::Testing {
namespace {

// A connection lost at every request of a three-table run, as the request arrives and after the
// server carried it out unanswered: no table is ever half-written, and the message names truly
// which tables were scrambled, which was left and which may or may not have been.
TEST_F(ScrambleRunnerRun, ALostConnectionAtAnyRequestNeverHalfWritesAndTellsTheTruth) {
    // Listed in the order the run takes them, which is the order of their names.
    const QStringList tables{QStringLiteral("Address"), QStringLiteral("Orders"), QStringLiteral("Person")};
    // Person has both a set-wide change and a staged one, so there is a stretch of the run in
    // which only half of its changes are made. That is where a missing rollback would show as a
    // half-written table.
    const ScrambleOptions options =
        Options({{QStringLiteral("dbo.Address"), Columns({{QStringLiteral("Street"), Fake(QStringLiteral("street"))}})},
                 {QStringLiteral("dbo.Orders"), Columns({{QStringLiteral("CustomerEmail"), Fake(QStringLiteral("email"))}})},
                 {QStringLiteral("dbo.Person"),
                  OnlyPerson({{QStringLiteral("Notes"), Rule(ScrambleRule::Null)},
                              {QStringLiteral("Nickname"), Fake(QStringLiteral("first-name"))}})}});
    std::map<QString, std::vector<Row>> original;
    for (const QString& t : tables) original[t] = Rows(t);
    // A run without faults gives the scrambled state of each table. The fixed seed makes every
    // later run aim for exactly these rows, so each table can be compared with two known states.
    Run(options);
    std::map<QString, std::vector<Row>> scrambled;
    for (const QString& t : tables) scrambled[t] = Rows(t);
    int run = -1;
    int requests = 0;
    for (const auto& r : server->Requests()) {
        if (r.Text.startsWith(QStringLiteral("SET XACT_ABORT"))) run = r.Connection;
        // Counts the requests of the run's connection from its first statement on. Attentions are
        // left out, as they are signals to cancel and not requests of the run.
        if (r.Connection == run && r.K != RequestRecord::Attention) ++requests;
    }
    // Guards the loops below: if the run were not recognised, the count would stay near 0 and the
    // test would check next to nothing.
    ASSERT_GT(requests, 20);
    // Counts the runs whose message leaves a table's outcome open. Three tables and two drop
    // points make six such runs, and a higher number would mean doubt is voiced where the outcome
    // is known.
    int unknown = 0;

    for (const DropPoint point : {DropPoint::OnArrival, DropPoint::AfterActing}) {
        // Starting at 1 lets the connection options be answered, and ending one below the total
        // makes sure a request is left to lose. With 25 requests, the second to the 25th are each
        // lost once for either drop point.
        for (int answered = 1; answered < requests; ++answered) {
            TearDown();
            // Every round needs the starting data again, because the round before may have
            // committed some of the tables.
            SetUp();
            const QString message = Failure(options, nullptr, [&] { server->DropConnectionsAfter(answered, point); });
            server->ClearFaults();
            const std::string where = "after " + std::to_string(answered) +
                                      (point == DropPoint::OnArrival ? " answers, on arrival: " : " answers, after acting: ") +
                                      message.toStdString();
            // Takes the list of names up to the final full stop. For "scrambled before it:
            // dbo.Address, dbo.Orders." the capture is "dbo.Address, dbo.Orders", which is then
            // split at the commas; without a match the list is empty.
            const QRegularExpressionMatch before =
                QRegularExpression(QStringLiteral("scrambled before it: (.*)\\.$")).match(message);
            const QStringList done = before.hasMatch() ? before.captured(1).split(QStringLiteral(", ")) : QStringList{};
            // The failure carries the same names as its sentence.
            EXPECT_EQ(scrambledBefore, done) << where;
            // Set when the message says that a table's commit went unanswered. It stays empty
            // otherwise, and the exception's own field must agree in both cases.
            std::optional<QString> committing;
            for (const QString& t : tables) {
                const QString full = QStringLiteral("dbo.") + t;
                const std::vector<Row> now = Rows(t);
                const bool isOriginal = now == original[t];
                const bool isScrambled = now == scrambled[t];
                // The rows as a whole must equal one of the two states, so a table with some rows
                // or some columns changed fails whichever way the message words it.
                EXPECT_TRUE(isOriginal || isScrambled) << full.toStdString() << " half-written " << where;
                if (done.contains(full)) {
                    EXPECT_TRUE(isScrambled) << full.toStdString() << " named as scrambled " << where;
                } else if (message.contains(full + QStringLiteral(" was being committed")) ||
                           message.contains(QStringLiteral("Scrambling ") + full +
                                            QStringLiteral(" failed: the connection was lost while it was being committed"))) {
                    // With a commit unanswered, either state of the table is correct: lost on
                    // arrival it was not committed, lost after acting it was. The message must
                    // therefore claim neither.
                    EXPECT_TRUE(message.contains(QStringLiteral("may or may not have been scrambled"))) << where;
                    committing = full;
                    ++unknown;
                } else {
                    // A table that the message does not name as scrambled or as being committed
                    // must have its old rows, including the tables the run never reached.
                    EXPECT_TRUE(isOriginal) << full.toStdString() << " not named as scrambled " << where;
                }
            }
            // The sentence that nothing was changed must not stand beside a list of tables that
            // were scrambled.
            EXPECT_FALSE(message.contains(QStringLiteral("Nothing was changed")) && !done.isEmpty()) << where;
            EXPECT_EQ(uncertain, committing) << where;
        }
    }
    // Each table's commit, lost on its way or on the way back: the client cannot tell which.
    EXPECT_EQ(unknown, 6);
}

}  // namespace
}  // namespace Tarvelin::Obscuron::Testing
