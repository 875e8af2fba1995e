// Reads and builds the schema of a large database from the SQL Server stand-in over loopback TLS:
// 5,000 tables of 20 columns, 10,000 indexes and 2,000 routines. The user waits for this each
// time a database is opened; the aim is well under two seconds, most of it the transfer.
#include "sql/FakeSecretStore.h"
#include "core/Identity/ISecretStore.h"
#include "sql-server-stand-in/CatalogModel.h"
#include "sql-server-stand-in/StandInServer.h"
#include "sql-server-stand-in/TestCertificates.h"
#include "sql/SchemaReader.h"
#include "sql/SqlPasswords.h"
#include "sql/SqlService.h"

#include <benchmark/benchmark.h>

#include <QMap>

#include <memory>

using namespace Tarvelin;
using namespace Tarvelin::StandIn;

namespace {

using MemoryStore = Sql::Testing::FakeSecretStore;

// Each row pairs a column name with a bare type name, and TypeFor supplies the sizes. LargeModel
// reads exactly 20 rows by index, so a shorter table would be read past its end. Row 0 becomes the
// identity column, and the index definitions name Id, LastName, FirstName and Email by hand, so a
// rename here must be made there too.
const char* const kColumns[][2] = {
    {"Id", "int"},
    {"FirstName", "nvarchar"},
    {"LastName", "nvarchar"},
    {"Email", "nvarchar"},
    {"Phone", "varchar"},
    {"Street", "nvarchar"},
    {"City", "nvarchar"},
    {"Postcode", "varchar"},
    {"Country", "char"},
    {"BirthDate", "date"},
    {"Salary", "decimal"},
    {"Notes", "nvarchar"},
    {"Password", "varchar"},
    {"Iban", "varchar"},
    {"CreatedAt", "datetime2"},
    {"IsActive", "bit"},
    {"Score", "float"},
    {"Code", "char"},
    {"Version", "timestamp"},
    {"Doc", "xml"},
};

// Matches the bare name exactly: "nvarchar(50)" would miss the tests and get the sizes of the last
// line, as int, date, bit, float, timestamp and xml do. The sizes are in bytes, so 200 for
// nvarchar means 100 characters, while decimal's 9, 18, 2 is a decimal(18,2) stored in 9 bytes.
ModelType TypeFor(const char* name) {
    const QString type = QString::fromLatin1(name);
    if (type == QLatin1String("nvarchar")) return ModelType{type, QStringLiteral("sys"), false, std::nullopt, 200, 0, 0};
    if (type == QLatin1String("varchar") || type == QLatin1String("char"))
        return ModelType{type, QStringLiteral("sys"), false, std::nullopt, 30, 0, 0};
    if (type == QLatin1String("decimal")) return ModelType{type, QStringLiteral("sys"), false, std::nullopt, 9, 18, 2};
    if (type == QLatin1String("datetime2")) return ModelType{type, QStringLiteral("sys"), false, std::nullopt, 8, 27, 7};
    return ModelType{type, QStringLiteral("sys"), false, std::nullopt, 8, 0, 0};
}

// Builds catalog descriptions only, with no table rows. One counter numbers tables and routines
// alike, so no id repeats: tables take 100000 to 104999 and routines 105000 to 106999.
std::shared_ptr<CatalogModel> LargeModel() {
    auto model = std::make_shared<CatalogModel>();
    model->Files = {ModelFile{QStringLiteral("Big"), QStringLiteral("ROWS"), QStringLiteral("PRIMARY"), 1 << 20, -1, 8192, false}};
    int nextId = 100000;
    for (int t = 0; t < 5000; ++t) {
        ModelTable table;
        table.Id = nextId++;
        // Padding to four digits gives Table0000 to Table4999. The routines' text selects from
        // Table0001, which exists only with this padding.
        table.Name = QStringLiteral("Table%1").arg(t, 4, 10, QLatin1Char('0'));
        for (int c = 0; c < 20; ++c) {
            ModelColumn column;
            column.Id = c + 1;
            column.Name = QString::fromLatin1(kColumns[c][0]);
            column.Type = TypeFor(kColumns[c][1]);
            column.Nullable = c != 0;
            column.IsIdentity = c == 0;
            if (c == 0) {
                column.IdentitySeed = QStringLiteral("1");
                column.IdentityIncrement = QStringLiteral("1");
            }
            // The substring test catches char, varchar and nvarchar at once, which is 12 of the 20
            // columns; the others keep no collation.
            if (column.Type.Name.contains(QLatin1String("char"))) column.Collation = QStringLiteral("SQL_Latin1_General_CP1_CI_AS");
            table.Columns.push_back(column);
        }
        // Both index names are built from table.Name, so the name must be set by now. The ids 1
        // and 2 number the indexes within their table and repeat from table to table.
        table.Indexes = {ModelIndex{1, QStringLiteral("PK_%1").arg(table.Name), QStringLiteral("CLUSTERED"), true, true, false, false, std::nullopt, {{QStringLiteral("Id")}}},
                         ModelIndex{2, QStringLiteral("IX_%1_Name").arg(table.Name), QStringLiteral("NONCLUSTERED"), false, false, false, false, std::nullopt, {{QStringLiteral("LastName")}, {QStringLiteral("FirstName")}, {QStringLiteral("Email"), false, true}}}};
        table.Space = ModelSpace{1000, 24, 20, 16};
        model->Tables.push_back(std::move(table));
    }
    for (int r = 0; r < 2000; ++r) {
        ModelModule routine;
        routine.Id = nextId++;
        routine.Name = QStringLiteral("Routine%1").arg(r, 4, 10, QLatin1Char('0'));
        routine.Type = QStringLiteral("P");
        routine.TypeDesc = QStringLiteral("SQL_STORED_PROCEDURE");
        // The parameters declared in this text are described again in the list below, where @Total
        // carries the extra true for OUTPUT. The two must agree in name, order and type.
        routine.Definition = QStringLiteral(
                                 "CREATE PROCEDURE dbo.%1 @Id int, @Name nvarchar(100), @Total decimal(18,2) OUTPUT "
                                 "AS SELECT @Total = SUM(Salary) FROM dbo.Table0001 WHERE Id = @Id OR LastName = @Name;")
                                 .arg(routine.Name);
        routine.Parameters = {ModelParameter{1, QStringLiteral("@Id"), TypeFor("int")},
                              ModelParameter{2, QStringLiteral("@Name"), TypeFor("nvarchar")},
                              ModelParameter{3, QStringLiteral("@Total"), TypeFor("decimal"), true}};
        model->Modules.push_back(std::move(routine));
    }
    return model;
}

// Holds the running server and what is needed to sign in to it. The database must exist before its
// model is attached, and both are in place before the server starts. The destructor stops the
// server while the members are still alive.
struct Setup {
    Setup() {
        StandInOptions options;
        options.Certificate = TestCertificates::Generate().Trusted;
        options.Logins = {{QStringLiteral("bench"), QStringLiteral("Bench!pw1"), QStringLiteral("Big")}};
        server = std::make_unique<StandInServer>(options);
        server->Database().CreateDatabase(QStringLiteral("Big"));
        SetCatalogModel(server->Database(), QStringLiteral("Big"), LargeModel());
        server->Start();
        // The port is asked for after Start, and SQL Server addresses put it after a comma.
        target = Sql::SqlTarget{QStringLiteral("127.0.0.1,%1").arg(server->Port()), QStringLiteral("Big"),
                                Sql::SqlSignIn::SqlLogin, true, QStringLiteral("bench")};
        // The password is filed under the same server text, port included, and the same user name
        // that the target carries. If either differed, the sign-in would look for another entry.
        passwords.Set(target.Server, QStringLiteral("bench"), QStringLiteral("Bench!pw1"), false);
    }
    ~Setup() { server->Stop(); }

    std::unique_ptr<StandInServer> server;
    Sql::SqlPasswords passwords{std::make_shared<MemoryStore>()};
    Sql::SqlTarget target;
};

void BM_ReadSchema(benchmark::State& state) {
    // Static, so the model and server are built once, on the first call and before the timed loop,
    // and stay up until the process exits.
    static Setup setup;
    Sql::SqlService service(nullptr, setup.passwords);
    std::size_t tables = 0;
    for (auto _ : state) {
        const Sql::Schema::DatabaseSchema schema = service.ReadSchemaAsync(setup.target, {});
        tables = schema.Tables.size();
        benchmark::DoNotOptimize(schema);
    }
    state.counters["tables"] = static_cast<double>(tables);
}

// The stand-in's own share: making the catalog batch's answer, without TLS, transfer or reading.
void BM_StandInAnswer(benchmark::State& state) {
    Catalog catalog;
    catalog.CreateDatabase(QStringLiteral("Big"));
    SetCatalogModel(catalog, QStringLiteral("Big"), LargeModel());
    SessionData session;
    session.Database = QStringLiteral("Big");
    const ServerProperties properties;
    std::size_t outputs = 0;
    for (auto _ : state) {
        // Sends the schema reader's own query text, so this measures the answer to the same batch
        // that a real read asks for. An empty answer shows up as an outputs counter of 0, not as
        // an error.
        const auto answer = AnswerFromCatalogModel(Sql::Schema::SchemaReader::CatalogQuery, catalog, session, properties, {});
        outputs = answer ? answer->size() : 0;
        benchmark::DoNotOptimize(answer);
    }
    state.counters["outputs"] = static_cast<double>(outputs);
}

}  // namespace

// With a fixed count the library doesn't call the function repeatedly to find one, which for
// BM_StandInAnswer would build the large model again each time.
BENCHMARK(BM_ReadSchema)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StandInAnswer)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
