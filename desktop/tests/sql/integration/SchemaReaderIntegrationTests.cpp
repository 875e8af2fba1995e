// Whole-schema reads from the stand-in: every kind of object, repeated reads, server editions and
// the failures of the two queries.
#include "SchemaFixtureModel.h"
#include "SchemaReaderGolden.h"
#include "SqlStandIn.h"

#include "sql/SchemaReader.h"
#include "tds/TdsErrors.h"

#include <QFile>
#include <QRegularExpression>

#include <chrono>
#include <thread>

namespace Tarvelin::Sql::Testing {
namespace {

using namespace Schema;

// Adds nothing to SqlStandIn; it gives the plain tests a suite name of their own.
class SchemaReaderRead : public SqlStandIn {};

TEST_F(SchemaReaderRead, ReadsEveryKindOfObjectIntoEveryField) {
    UseModel(EveryKindOfObject());
    const DatabaseSchema schema = service.ReadSchemaAsync(Target(), {});
    const QStringList dump = Dump(schema);
    // With the variable set, the dump is written before the comparison, so the new text is at hand
    // even when the test fails. A file that cannot be opened is passed over silently.
    if (const char* path = std::getenv("TARVELIN_SCHEMA_DUMP")) {
        QFile file(QString::fromLocal8Bit(path));
        if (file.open(QIODevice::WriteOnly)) file.write(dump.join(u'\n').toUtf8());
    }
    const QStringList expected = GoldenSchemaDump(Server());
    // Runs to the end of the longer list. value(i) gives an empty string past the end, so a
    // missing or surplus line is reported against empty text, and EXPECT lets the loop go on to
    // the remaining differences.
    for (qsizetype i = 0; i < std::max(dump.size(), expected.size()); ++i) {
        EXPECT_EQ(dump.value(i).toStdString(), expected.value(i).toStdString()) << "line " << i;
    }
}

TEST_F(SchemaReaderRead, ReadingTwiceGivesEqualContentInTheSameOrderButNewLists) {
    UseModel(EveryKindOfObject());
    const DatabaseSchema first = service.ReadSchemaAsync(Target(), {});
    const DatabaseSchema second = service.ReadSchemaAsync(Target(), {});
    // Content is compared through the dumps, because == on the lists themselves is expected to be
    // false below.
    EXPECT_EQ(Dump(first), Dump(second));
    EXPECT_GT(first.Tables.size(), 0u);
    EXPECT_FALSE(first.Tables == second.Tables);  // a later snapshot is never the same list
}

TEST_F(SchemaReaderRead, NullCollationAndTemporalTypeDoNotFailTheRead) {
    // The model is returned by value, so changing it here does not touch the other tests.
    StandIn::CatalogModel model = EveryKindOfObject();
    model.Database.Collation = std::nullopt;
    model.Tables[0].TemporalType = std::nullopt;
    UseModel(model);
    const DatabaseSchema schema = service.ReadSchemaAsync(Target(), {});
    EXPECT_EQ(schema.Properties.Collation, std::nullopt);
    ASSERT_EQ(schema.Tables[0].Name, QStringLiteral("Customer"));
    EXPECT_EQ(schema.Tables[0].TemporalType, std::nullopt);
    // The history table is still expected, although the type that would announce it is null.
    EXPECT_EQ(schema.Tables[0].HistoryTable, QStringLiteral("dbo.CustomerHistory"));
}

TEST_F(SchemaReaderRead, WithoutEdgeConstraintViewsTheSetIsEmptyAndAllSetsAreRead) {
    StandIn::CatalogModel model = EveryKindOfObject();
    model.HasEdgeConstraints = false;
    UseModel(model);
    const DatabaseSchema schema = service.ReadSchemaAsync(Target(), {});
    // Knows has an edge constraint in the model, so it is the table for which this check matters.
    for (const TableInfo& table : schema.Tables) EXPECT_TRUE(table.EdgeConstraints.empty()) << table.Name.toStdString();
    EXPECT_EQ(schema.Dependencies.size(), 3u);  // the last result set was still read
}

// One edition and what a read from it should deliver: server settings, and the login names of
// principals.
struct EditionCase {
    int EngineEdition;
    bool HasSettings;
    bool HasLogins;
};

class SchemaReaderEdition : public SqlStandIn, public ::testing::WithParamInterface<EditionCase> {};

TEST_P(SchemaReaderEdition, SettingsAndLoginsFollowTheEngineEdition) {
    const EditionCase c = GetParam();
    SetProperties([&](StandIn::ServerProperties& p) { p.EngineEdition = c.EngineEdition; });
    UseModel(EveryKindOfObject());
    const DatabaseSchema schema = service.ReadSchemaAsync(Target(), {});
    ASSERT_TRUE(schema.ServerInfo.has_value());
    EXPECT_EQ(schema.ServerInfo->EngineEdition, c.EngineEdition);
    // Settings must be empty exactly when the case expects none.
    EXPECT_EQ(schema.ServerInfo->Settings.empty(), !c.HasSettings);
    QStringList names;
    for (const ServerSetting& s : schema.ServerInfo->Settings) names << s.Name;
    QStringList sorted = names;
    // Sorts a copy without regard to case and compares it with the order read. For an edition
    // without settings both lists are empty and the check holds trivially.
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(names, sorted);
    const PrincipalInfo& appUser = schema.Principals[1];
    // Stops the test if another principal is at this position, so its login is not compared by
    // mistake.
    ASSERT_EQ(appUser.Name, QStringLiteral("app_user"));
    EXPECT_EQ(appUser.Login, c.HasLogins ? std::optional<QString>(QStringLiteral("app")) : std::nullopt);
}

// Engine editions as SERVERPROPERTY reports them: 3 is Enterprise, 5 is Azure SQL Database and 8
// is Managed Instance. Only 5 expects neither settings nor logins.
INSTANTIATE_TEST_SUITE_P(Editions, SchemaReaderEdition,
                         ::testing::Values(EditionCase{3, true, true}, EditionCase{5, false, false},
                                           EditionCase{8, true, true}));

TEST_F(SchemaReaderRead, AFailingServerQueryLeavesServerInformationNoneAndTheReadGoesOn) {
    UseModel(EveryKindOfObject());
    // The pattern has to match the server query and not the catalog query, since the tables must
    // still arrive.
    server->FailStatements(QRegularExpression(QStringLiteral("ProductUpdateLevel")), 208, 16,
                           QStringLiteral("Invalid object name 'sys.configurations'."));
    const DatabaseSchema schema = service.ReadSchemaAsync(Target(), {});
    EXPECT_FALSE(schema.ServerInfo.has_value());
    // The model holds ten tables; sysdiagrams is the one that carries the tools' mark.
    EXPECT_EQ(schema.Tables.size(), 9u);
}

TEST_F(SchemaReaderRead, FewerResultSetsThanExpectedFailsAfterReadingTheOthers) {
    StandIn::CatalogModel model = EveryKindOfObject();
    // Cuts off the last result set. The reader must report this as an error and not return a
    // schema with a part silently empty.
    model.Faults.ResultSets = 23;
    UseModel(model);
    try {
        service.ReadSchemaAsync(Target(), {});
        FAIL() << "read without the last result set";
    } catch (const InvalidOperationError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The catalog query returned fewer result sets than expected."));
    }
}

TEST_F(SchemaReaderRead, NoDatabaseRowFails) {
    StandIn::CatalogModel model = EveryKindOfObject();
    // The database result set still comes, but without a row, which must give a message of its
    // own.
    model.Database.HasRow = false;
    UseModel(model);
    try {
        service.ReadSchemaAsync(Target(), {});
        FAIL() << "read without a database row";
    } catch (const InvalidOperationError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The catalog query did not return the database."));
    }
}

TEST_F(SchemaReaderRead, ANullWhereAValueIsRequiredFailsTheRead) {
    // (result set, column): a table's name, a column's nullability, an index's name, a module's kind.
    for (const auto& [set, column] : std::vector<std::pair<int, int>>{{4, 2}, {5, 9}, {6, 2}, {12, 3}, {24, 0}}) {
        StandIn::CatalogModel model = EveryKindOfObject();
        // NullCell holds a single pair, so each case builds a new model and reads again. The pair
        // is printed on failure to tell the cases apart.
        model.Faults.NullCell = std::make_pair(set, column);
        UseModel(model);
        EXPECT_THROW(service.ReadSchemaAsync(Target(), {}), SqlNullValueError) << set << "/" << column;
    }
}

TEST_F(SchemaReaderRead, AServerErrorInTheMiddleOfTheBatchPassesThrough) {
    UseModel(EveryKindOfObject());
    // The error strikes inside the catalog batch. Unlike a failure of the server query, it must
    // reach the caller, with its number intact.
    server->FailStatements(QRegularExpression(QStringLiteral("FROM sys\\.triggers")), 229, 14,
                           QStringLiteral("The SELECT permission was denied on the object 'triggers', database "
                                          "'mssqlsystemresource', schema 'sys'."));
    try {
        service.ReadSchemaAsync(Target(), {});
        FAIL() << "read past a failed statement";
    } catch (const Tds::SqlError& e) {
        EXPECT_EQ(e.Number(), 229);
    }
    // The connection's next use is unharmed: a new read after the fault is cleared succeeds.
    server->ClearFaults();
    // Asks for the triggers because theirs was the statement that failed before.
    EXPECT_EQ(service.ReadSchemaAsync(Target(), {}).Triggers.size(), 3u);
}

TEST_F(SchemaReaderRead, TheCatalogBatchIsOneRequestAndTheServerQueryAnother) {
    UseModel(EveryKindOfObject());
    // Drops what was recorded so far, so the count below covers this one read.
    server->ClearRecords();
    service.ReadSchemaAsync(Target(), {});
    const QStringList statements = server->Statements();
    // ASSERT, because the next lines index into the list. The server query has to come first.
    ASSERT_EQ(statements.size(), 2);
    EXPECT_EQ(statements[0], SchemaReader::ServerQuery);
    EXPECT_EQ(statements[1], SchemaReader::CatalogQuery);
}

TEST_F(SchemaReaderRead, AStopEndsAStalledReadAndTheFailureIsTheCancellation) {
    UseModel(EveryKindOfObject());
    // The stall of 20 seconds is longer than the 10 allowed below, so the test cannot pass by
    // waiting it out; the stop after 300 ms has to end the read.
    server->StallStatements(QRegularExpression(QStringLiteral("FROM sys\\.triggers")), std::chrono::seconds(20));
    std::stop_source stop;
    // The read blocks this thread, so the stop must come from another one.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    // EXPECT and not ASSERT: an early return would skip the join, and destroying a thread that is
    // still joinable ends the process.
    EXPECT_THROW(service.ReadSchemaAsync(Target(), stop.get_token()), OperationCancelledError);
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

}  // namespace
}  // namespace Tarvelin::Sql::Testing
