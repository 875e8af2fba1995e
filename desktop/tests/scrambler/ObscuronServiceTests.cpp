/*
 * Exercises the parts of ObscuronService that can be decided without a server: refusing a plan,
 * checking the language, choosing a seed, owning the SQL service, and the early exits of preview,
 * backup and scramble. The static checks are called directly on hand-built plans. The instance
 * methods run against a counting fake, whose counters show how far a call got before it stopped.
 * Most expectations compare the full sentence of an ObscuronException, so a change of wording in
 * the engine has to be matched here.
 */
#include "scrambler/ObscuronException.h"
#include "scrambler/ObscuronService.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace Tarvelin::Obscuron {
namespace {

using Sql::Schema::ColumnInfo;
using Sql::Schema::SharedList;

// A SQL service that hands out one schema and counts what it is asked; it has no server, so an
// operation that reaches for a connection fails loudly.
class CountingSqlService : public Sql::ISqlService {
public:
    std::vector<Sql::SqlDatabaseInfo> GetAzureDatabasesAsync(const std::optional<QString>&, std::stop_token) override {
        return {};
    }
    std::vector<QString> GetServerDatabasesAsync(const Sql::SqlTarget&, std::stop_token) override { return {}; }
    Sql::SqlConnectionReport TestAsync(const Sql::SqlTarget&, std::stop_token) override { return {}; }
    // The attempt is counted before the throw, so a test that expects zero also catches an engine
    // that tried to connect and swallowed the error.
    std::unique_ptr<Tds::Connection> OpenAsync(const Sql::SqlTarget&, std::stop_token) override {
        ++opened;
        throw InvalidOperationError(QStringLiteral("No server in this test."));
    }
    // The read is counted before readFails runs, so a failing read counts too. On success the
    // caller gets a copy of the schema member.
    Sql::Schema::DatabaseSchema ReadSchemaAsync(const Sql::SqlTarget&, std::stop_token) override {
        ++schemaReads;
        if (readFails) readFails();
        return schema;
    }

    // Left as constructed, it holds no tables, which is why the scramble tests can name dbo.Gone
    // and be told it is not in the database.
    Sql::Schema::DatabaseSchema schema;
    // Empty means that the read succeeds. A test sets it to a function that throws, and the
    // exception then leaves ReadSchemaAsync in place of a schema.
    std::function<void()> readFails;
    int opened = 0;
    int schemaReads = 0;
};

// Returns the message so that a test can compare the whole sentence. An exception of an unrelated
// type is not caught here and fails the test through gtest. If nothing is thrown, ADD_FAILURE
// records that without stopping the test, and the empty result then fails the caller's comparison
// as well.
QString MessageOfFailure(const std::function<void()>& action) {
    try {
        action();
    } catch (const ObscuronException& e) {
        return e.Message();
    }
    ADD_FAILURE() << "no ObscuronException";
    return {};
}

// A fixed day keeps the tests independent of the clock.
const DateTime Today = DateTime::FromParts(2026, 12, 16);
const Sql::SqlTarget Target{QStringLiteral("db1"), QStringLiteral("Shop")};

// Builds a dbo table with an int key, Id, and one other column, Email. Only Email gets a column
// plan, so the rule passed in decides alone whether the table changes: Keep makes it a no-op, Fake
// does not.
TablePlan PlanOf(const QString& name, ScrambleRule rule, std::vector<QString> notes = {}) {
    ColumnInfo column{.Name = QStringLiteral("Email"), .Type = QStringLiteral("nvarchar(80)")};
    Sql::Schema::TableInfo table;
    table.Schema = QStringLiteral("dbo");
    table.Name = name;
    table.Columns = SharedList<ColumnInfo>({ColumnInfo{.Name = QStringLiteral("Id"), .Type = QStringLiteral("int")}, column});
    ColumnPlan plan;
    plan.Column = column;
    // Parsed from the column's own type text, so the plan and the table can't disagree about
    // nvarchar(80).
    plan.Type = Vellicor::FillType::Parse(column.Type);
    plan.Rule = rule;
    TablePlan tablePlan;
    tablePlan.Table = table;
    tablePlan.Key = SharedList<QString>({QStringLiteral("Id")});
    tablePlan.Columns = SharedList<ColumnPlan>({plan});
    tablePlan.Notes = SharedList<QString>(std::move(notes));
    return tablePlan;
}

ScramblePlan PlanWith(std::vector<TablePlan> tables, std::vector<QString> problems = {}) {
    ScramblePlan plan;
    plan.Tables = SharedList<TablePlan>(std::move(tables));
    plan.Problems = SharedList<QString>(std::move(problems));
    return plan;
}

// The first plan holds a Fake table that would pass by itself, as the last check shows, so the
// refusal can come only from the problems, joined by a space. The second plan does list a table,
// but one whose columns all stay as they are counts as changing nothing.
TEST(ObscuronServiceChecks, RefusesProblemsFirstThenANoOpPlan) {
    EXPECT_EQ(MessageOfFailure([] {
                  ObscuronService::Refuse(PlanWith({PlanOf(QStringLiteral("Person"), ScrambleRule::Fake)},
                                                   {QStringLiteral("dbo.Gone is not in the database."),
                                                    QStringLiteral("dbo.T has no column X.")}));
              }),
              QStringLiteral("dbo.Gone is not in the database. dbo.T has no column X."));
    EXPECT_EQ(MessageOfFailure([] { ObscuronService::Refuse(PlanWith({PlanOf(QStringLiteral("Person"), ScrambleRule::Keep)})); }),
              QStringLiteral("Nothing changes. Tick the tables to scramble, and choose how their columns change."));
    EXPECT_NO_THROW(ObscuronService::Refuse(PlanWith({PlanOf(QStringLiteral("Person"), ScrambleRule::Fake)})));
}

TEST(ObscuronServiceChecks, AcceptsOnlyLanguagesWithFakeData) {
    for (const char* locale : {"en", "en_GB", "de", "fr", "en_AU_ocker"}) {
        ScrambleOptions options;
        options.Locale = QString::fromLatin1(locale);
        EXPECT_NO_THROW(ObscuronService::Locale(options)) << locale;
    }
    ScrambleOptions klingon;
    klingon.Locale = QStringLiteral("tlh");
    EXPECT_EQ(MessageOfFailure([&] { ObscuronService::Locale(klingon); }),
              QStringLiteral("Obscuron can not make names and addresses in tlh. Use a language such as en, en_GB, de or fr."));
}

// Zero and negative seeds must come back unchanged: 0 is a real choice, distinct from a seed that
// was not set.
TEST(ObscuronServiceChecks, SeedsFromTheOptionsOrAtRandom) {
    ScrambleOptions options;
    options.Seed = 0;
    EXPECT_EQ(ObscuronService::Seed(options), 0);
    options.Seed = -5;
    EXPECT_EQ(ObscuronService::Seed(options), -5);
    // With no seed set, each call draws its own, from 0 up to one below the largest 32-bit signed
    // value. Among 200 draws from about two billion values even one repeat is unlikely, so the
    // bound, which tolerates nine, does not make the test flaky.
    options.Seed.reset();
    std::set<std::int32_t> seeds;
    for (int i = 0; i < 200; ++i) {
        const std::int32_t seed = ObscuronService::Seed(options);
        EXPECT_GE(seed, 0);
        EXPECT_LE(seed, 2147483646);
        seeds.insert(seed);
    }
    EXPECT_GT(seeds.size(), 190u);
}

TEST(ObscuronServiceSql, GivesBackTheServiceItSharesAndRefusesNone) {
    auto sql = std::make_shared<CountingSqlService>();
    // A weak pointer watches the service without keeping it alive. Once the test drops its own
    // reference, only the engine can be holding it.
    std::weak_ptr<CountingSqlService> kept = sql;
    auto service = std::make_unique<ObscuronService>(sql);
    sql.reset();
    // The engine keeps the service alive for as long as it lives.
    ASSERT_FALSE(kept.expired());
    // The pointer from lock() lasts only until the end of this statement, so it does not prolong
    // the service's life and spoil the expiry check below.
    EXPECT_EQ(&service->Sql(), kept.lock().get());
    service.reset();
    EXPECT_TRUE(kept.expired());
    EXPECT_THROW(ObscuronService(nullptr), ArgumentNullError);
}

// The table is asked for as DBO.PERSON and found as dbo.Person, so the lookup ignores case and the
// preview answers in the plan's spelling. The plan's own notes come first, followed by the
// sentence that nothing changes.
TEST(ObscuronServicePreviewPlan, ATableThatKeepsEverythingNeedsNoConnection) {
    auto sql = std::make_shared<CountingSqlService>();
    ObscuronService service(sql);
    const ScramblePlan plan = PlanWith({PlanOf(QStringLiteral("Person"), ScrambleRule::Keep, {QStringLiteral("A note.")})});
    const ScramblePreview preview = service.PreviewAsync(Target, plan, ScrambleOptions{}, QStringLiteral("DBO.PERSON"), 50, Today, {});
    EXPECT_EQ(sql->opened, 0);
    EXPECT_EQ(preview.Table, QStringLiteral("dbo.Person"));
    EXPECT_EQ(preview.Key.Items(), std::vector<QString>{QStringLiteral("Id")});
    EXPECT_TRUE(preview.Columns.empty());
    EXPECT_TRUE(preview.Rows.empty());
    EXPECT_EQ(preview.Notes.Items(),
              (std::vector<QString>{QStringLiteral("A note."), QStringLiteral("Nothing in dbo.Person changes.")}));
}

// The name is echoed untrimmed, which is why the expected sentence starts with a space and has two
// before "is".
TEST(ObscuronServicePreviewPlan, ATableNotInThePlanIsNamedExactly) {
    auto sql = std::make_shared<CountingSqlService>();
    ObscuronService service(sql);
    EXPECT_EQ(MessageOfFailure([&] {
                  service.PreviewAsync(Target, PlanWith({}), ScrambleOptions{}, QStringLiteral(" dbo.x "), 50, Today, {});
              }),
              QStringLiteral(" dbo.x  is not being scrambled."));
    EXPECT_EQ(sql->opened, 0);
}

// Azure is recognised in two independent ways, and either is enough. The first call has a telling
// host name and an empty schema.
TEST(ObscuronServiceBackup, RefusesAzureSqlBeforeConnecting) {
    auto sql = std::make_shared<CountingSqlService>();
    ObscuronService service(sql);
    const DateTimeOffset stamp = DateTimeOffset::FromUtc(DateTime::FromParts(2026, 12, 16, 23, 0), 0);
    const Sql::SqlTarget azure{QStringLiteral("contoso.database.windows.net"), QStringLiteral("Sales")};
    const QString sentence =
        QStringLiteral("Sales is on Azure SQL, which keeps its own point-in-time backups, so Tarvelin does not back it up.");
    EXPECT_EQ(MessageOfFailure([&] { service.BackUpAsync(azure, Sql::Schema::DatabaseSchema{}, stamp, {}); }), sentence);

    // Here the host name says nothing, and the engine edition in the schema alone must lead to the
    // same sentence.
    Sql::Schema::DatabaseSchema onAzure;
    onAzure.ServerInfo = Sql::Schema::ServerInfo{.EngineEdition = 5};
    EXPECT_EQ(MessageOfFailure([&] {
                  service.BackUpAsync(Sql::SqlTarget{QStringLiteral("db1"), QStringLiteral("Sales")}, onAzure, stamp, {});
              }),
              sentence);
    EXPECT_EQ(sql->opened, 0);
}

TEST(ObscuronServiceScrambleOrder, ChecksLanguageThenPlanBeforeConnecting) {
    auto sql = std::make_shared<CountingSqlService>();
    ObscuronService service(sql);

    // These options are wrong twice, in language and in table. Getting the language sentence shows
    // which check comes first, and the count of one shows that the schema was read even so.
    ScrambleOptions unknown;
    unknown.Locale = QStringLiteral("xx");
    auto gone = std::make_shared<ScrambleOptions::TableMap>();
    gone->emplace(QStringLiteral("dbo.Gone"), TableScramble{});
    unknown.Tables = gone;
    EXPECT_EQ(MessageOfFailure([&] { service.ScrambleAsync(Target, unknown, Today, {}, {}); }),
              QStringLiteral("Obscuron can not make names and addresses in xx. Use a language such as en, en_GB, de or fr."));
    EXPECT_EQ(sql->schemaReads, 1);

    // The same missing table with the default language gets past the first check and reaches the
    // plan's problem.
    ScrambleOptions missing;
    missing.Tables = gone;
    EXPECT_EQ(MessageOfFailure([&] { service.ScrambleAsync(Target, missing, Today, {}, {}); }),
              QStringLiteral("dbo.Gone is not in the database."));
    EXPECT_EQ(MessageOfFailure([&] { service.ScrambleAsync(Target, ScrambleOptions{}, Today, {}, {}); }),
              QStringLiteral("Nothing changes. Tick the tables to scramble, and choose how their columns change."));
    EXPECT_EQ(sql->schemaReads, 3);
    EXPECT_EQ(sql->opened, 0);
}

// Three unrelated error types must all arrive as an ObscuronException that keeps the original text
// and adds that nothing was changed. For the SQL error only the message text appears, not its
// number or class.
TEST(ObscuronServiceScrambleOrder, ALostConnectionWhileReadingTheSchemaSaysNothingWasChanged) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        QString expected;
    };
    const std::vector<Case> cases{
        {"closed", [] { throw Tds::ConnectionError(QStringLiteral("The server closed the connection.")); },
         QStringLiteral("Reading the database failed: The server closed the connection. Nothing was changed.")},
        {"timed out", [] { throw TimeoutError(QStringLiteral("The command timed out after 30 seconds of waiting for the server.")); },
         QStringLiteral("Reading the database failed: The command timed out after 30 seconds of waiting for the server. "
                        "Nothing was changed.")},
        {"sql error", [] { throw Tds::SqlError({Tds::SqlErrorInfo{.Number = 229, .Class = 14, .Message = QStringLiteral("Denied.")}}); },
         QStringLiteral("Reading the database failed: Denied. Nothing was changed.")},
    };
    for (const Case& c : cases) {
        // A new fake for each case starts the counters at zero, so one case can't affect the next.
        auto sql = std::make_shared<CountingSqlService>();
        sql->readFails = c.fail;
        ObscuronService service(sql);
        EXPECT_EQ(MessageOfFailure([&] { service.ScrambleAsync(Target, ScrambleOptions{}, Today, {}, {}); }), c.expected)
            << c.name;
        EXPECT_EQ(sql->opened, 0) << c.name;
    }
}

// Unlike the failures above, this one must keep its type: wrapped in an ObscuronException, it
// could no longer be told apart by a caller that catches CertificateError.
TEST(ObscuronServiceScrambleOrder, ACertificateProblemPassesThroughForTheWorkflowToOfferTrust) {
    auto sql = std::make_shared<CountingSqlService>();
    sql->readFails = [] { throw Tds::CertificateError(QStringLiteral("The server's certificate is not trusted.")); };
    ObscuronService service(sql);
    EXPECT_THROW(service.ScrambleAsync(Target, ScrambleOptions{}, Today, {}, {}), Tds::CertificateError);
}

// Two tables of 2,000,000,000 rows each fit a signed 32-bit integer, whose limit is 2,147,483,647,
// but their sum of 4,000,000,000 does not, so the total has to be 64 bits wide.
TEST(ObscuronServiceSummary, AddsRowsBeyondThirtyTwoBits) {
    const ScrambleSummary summary{SharedList<ScrambledTable>({ScrambledTable{QStringLiteral("dbo.A"), 2'000'000'000},
                                                              ScrambledTable{QStringLiteral("dbo.B"), 2'000'000'000}})};
    EXPECT_EQ(summary.Rows(), 4'000'000'000LL);
    EXPECT_EQ(summary.ToString(), QStringLiteral("ScrambleSummary { Tables = ScrambledTable[2], Backup = , Rows = 4000000000 }"));
    // The backup path takes part in equality, so the copy differs from the original although both
    // hold equal tables.
    ScrambleSummary backedUp = summary;
    backedUp.Backup = QStringLiteral("/var/opt/mssql/data/Shop.bak");
    EXPECT_NE(backedUp, summary);
    EXPECT_EQ(backedUp.Tables, summary.Tables);
}

}  // namespace
}  // namespace Tarvelin::Obscuron
