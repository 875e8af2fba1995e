// Plans a large generated schema with every table ticked: the workflow plans again after every
// edit, so this must stay far below what a person notices.
#include "scrambler/ScramblePlanner.h"

#include <benchmark/benchmark.h>

using namespace Tarvelin;
using namespace Tarvelin::Obscuron;
namespace Schema = Tarvelin::Sql::Schema;

namespace {

const char* const kColumns[][2] = {
    {"Id", "int"},
    {"FirstName", "nvarchar(50)"},
    {"LastName", "nvarchar(50)"},
    {"Email", "nvarchar(256)"},
    {"Phone", "varchar(30)"},
    {"Street", "nvarchar(100)"},
    {"City", "nvarchar(50)"},
    {"Postcode", "varchar(10)"},
    {"Country", "varchar(2)"},
    {"BirthDate", "date"},
    {"Salary", "decimal(18,2)"},
    {"Notes", "nvarchar(max)"},
    {"Password", "varchar(100)"},
    {"Iban", "varchar(34)"},
    {"CreatedAt", "datetime2(7)"},
    {"IsActive", "bit"},
    {"Score", "float"},
    {"Code", "char(8)"},
    {"Version", "rowversion"},
    {"Doc", "xml"},
};

Schema::DatabaseSchema MakeSchema(int tables) {
    std::vector<Schema::TableInfo> list;
    list.reserve(tables);
    for (int t = 0; t < tables; ++t) {
        Schema::TableInfo table;
        table.Schema = "dbo";
        table.Name = QStringLiteral("Table%1").arg(t);
        std::vector<Schema::ColumnInfo> columns;
        for (const auto& c : kColumns) {
            Schema::ColumnInfo column;
            column.Name = QString::fromLatin1(c[0]);
            column.Type = QString::fromLatin1(c[1]);
            column.Nullable = column.Name != "Id";
            columns.push_back(column);
        }
        table.Columns = Schema::SharedList<Schema::ColumnInfo>(std::move(columns));
        Schema::IndexInfo pk;
        pk.Name = "PK";
        pk.IsPrimaryKey = pk.IsUnique = true;
        pk.Columns = Schema::SharedList<Schema::IndexColumn>({Schema::IndexColumn{"Id", false, false}});
        Schema::IndexInfo ux;
        ux.Name = "UX_Email";
        ux.IsUnique = true;
        ux.Columns = Schema::SharedList<Schema::IndexColumn>({Schema::IndexColumn{"Email", false, false}});
        table.Indexes = Schema::SharedList<Schema::IndexInfo>({pk, ux});
        list.push_back(std::move(table));
    }
    Schema::DatabaseSchema schema;
    schema.Tables = Schema::SharedList<Schema::TableInfo>(std::move(list));
    return schema;
}

// Options with every table of the schema ticked, with no column choices.
ScrambleOptions EveryTableTicked(const Schema::DatabaseSchema& schema) {
    auto map = std::make_shared<ScrambleOptions::TableMap>();
    for (const auto& t : schema.Tables) map->emplace(t.FullName(), TableScramble{});
    ScrambleOptions options;
    options.Tables = map;
    return options;
}

void BM_PlanEveryTableTicked(benchmark::State& state) {
    const int tables = static_cast<int>(state.range(0));
    const auto schema = MakeSchema(tables);
    ScrambleOptions options = EveryTableTicked(schema);
    const DateTime today = DateTime::FromParts(2026, 12, 16);
    for (auto _ : state) {
        auto plan = ScramblePlanner::Plan(schema, options, today);
        benchmark::DoNotOptimize(plan);
    }
    state.counters["columns/s"] =
        benchmark::Counter(static_cast<double>(tables) * 20, benchmark::Counter::kIsIterationInvariantRate);
}

// The workflow's own case: each plan follows an edit of one table's choices, which makes a new map
// for that table and keeps the others' (making the maps is not timed).
void BM_PlanAfterAnEdit(benchmark::State& state) {
    const int tables = static_cast<int>(state.range(0));
    const auto schema = MakeSchema(tables);
    ScrambleOptions options = EveryTableTicked(schema);
    const DateTime today = DateTime::FromParts(2026, 12, 16);
    benchmark::DoNotOptimize(ScramblePlanner::Plan(schema, options, today));
    std::size_t edit = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto edited = std::make_shared<ScrambleOptions::TableMap>(*options.Tables);
        auto columns = std::make_shared<TableScramble::ColumnMap>();
        ColumnScramble mask;
        mask.Rule = edit % 2 ? ScrambleRule::Keep : ScrambleRule::Mask;
        columns->emplace(QStringLiteral("LastName"), mask);
        (*edited)[schema.Tables[edit++ % schema.Tables.size()].FullName()].Columns = columns;
        options.Tables = edited;
        state.ResumeTiming();
        auto plan = ScramblePlanner::Plan(schema, options, today);
        benchmark::DoNotOptimize(plan);
    }
}

}  // namespace

// The first plan in the process, on untouched memory (registered first, so it runs first), then
// the steady rate.
BENCHMARK(BM_PlanEveryTableTicked)->Name("BM_FirstPlanEveryTableTicked")->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanEveryTableTicked)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanAfterAnEdit)->Arg(5000)->Unit(benchmark::kMillisecond);
