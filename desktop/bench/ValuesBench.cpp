// Values made per second: every fake-data generator one value at a time, as a Fake column makes
// them (each from a freshly seeded generator), and Mask, Noise, Date shift and Shuffle over pages
// of 5,000 rows, as the runner hands them over.
//
//   tarvelin-bench-values [--locale=de] [benchmark options]

#include "base/CellValue.h"
#include "base/DateTime.h"
#include "fake-data/Faker.h"
#include "fill-rules/FillType.h"
#include "fill-rules/Generators.h"
#include "scrambler/ObscuronService.h"
#include "scrambler/ScramblePlan.h"
#include "scrambler/ScrambleValues.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace Tarvelin;
using namespace Tarvelin::Obscuron;
using Vellicor::FillType;
using Vellicor::GeneratorOutput;

constexpr int kPageRows = 5000;

// MakeValues reads this each time a benchmark body starts, so main has to set and check it before
// any benchmark runs.
QString g_locale = QStringLiteral("en");

// The seed and the date are constants, so two runs in the same language start from the same state
// and their speeds can be compared.
ScrambleValues MakeValues() {
    return ScrambleValues(FakeData::Faker(g_locale), 20240615, DateTime::FromParts(2024, 6, 15));
}

// The type goes in twice, as text on the column and parsed on the plan, and the two must agree.
// Generator is not set here: Fake fills it in afterwards, Rule leaves it as it is.
ColumnPlan Column(const QString& type, ScrambleRule rule) {
    ColumnPlan plan;
    plan.Column.Edit().Name = QStringLiteral("Value");
    plan.Column.Edit().Type = type;
    plan.Type = FillType::Parse(type);
    plan.Rule = rule;
    return plan;
}

// A column of the generator's own kind, as the planner would give it.
QString ColumnTypeFor(const QString& key) {
    // The result of Find is used unchecked, so the key must name a known generator; RegisterAll
    // takes its keys from ScrambleValues::Fakeable().
    switch (Vellicor::Generators::Find(key)->Output) {
        case GeneratorOutput::Integer: return QStringLiteral("int");
        case GeneratorOutput::Decimal: return QStringLiteral("decimal(18,6)");
        case GeneratorOutput::Boolean: return QStringLiteral("bit");
        case GeneratorOutput::Date: return QStringLiteral("datetime2");
        case GeneratorOutput::Time: return QStringLiteral("time");
        case GeneratorOutput::Guid: return QStringLiteral("uniqueidentifier");
        case GeneratorOutput::Bytes: return QStringLiteral("varbinary(16)");
        default: return key == u"country-code" ? QStringLiteral("char(2)") : QStringLiteral("nvarchar(4000)");
    }
}

// Values and plan are built before the loop, so only Scramble is timed. The library may call this
// function several times while it settles the number of iterations, and each call counts again
// from old value 0.
void Fake(benchmark::State& state, const QString& key) {
    ScrambleValues values = MakeValues();
    ColumnPlan plan = Column(ColumnTypeFor(key), ScrambleRule::Fake);
    plan.Generator = key;
    std::int32_t old = 0;
    for (auto _ : state) {
        // A new old value each time, so every value is made from a new seed.
        benchmark::DoNotOptimize(values.Scramble(plan, CellValue(old++), 0));
    }
    state.SetItemsProcessed(state.iterations());
}

using Page = std::vector<std::vector<CellValue>>;

Page MakePage(int page, CellValue (*value)(int row)) {
    Page rows;
    rows.reserve(kPageRows);
    for (int r = 0; r < kPageRows; ++r) {
        // Ids start at 1 and run on from page to page: page 0 holds 1 to 5000, page 3 holds 15001
        // to 20000.
        const int id = page * kPageRows + r + 1;
        // The Id comes first and the value second; Rule names Id as the table's key and plans only
        // the value column.
        rows.push_back({CellValue(std::int32_t{id}), value(id)});
    }
    return rows;
}

// Times one rule over whole pages. The value function must make cells that fit the type given,
// since nothing here checks the pair.
void Rule(benchmark::State& state, ScrambleRule rule, const QString& type, CellValue (*value)(int row)) {
    ScrambleValues values = MakeValues();
    TablePlan table;
    table.Table.Schema = QStringLiteral("dbo");
    table.Table.Name = QStringLiteral("People");
    table.Key = SharedList<QString>{QStringLiteral("Id")};
    const std::vector<ColumnPlan> columns = {Column(type, rule)};
    // A few distinct pages, so that the values are not the same every round.
    std::vector<Page> pages;
    for (int p = 0; p < 4; ++p) pages.push_back(MakePage(p, value));
    std::int32_t page = 0;
    for (auto _ : state) {
        // The row data comes round again every four rounds, but the counter passed on keeps
        // growing: the fifth round scrambles pages[0] with page number 4.
        benchmark::DoNotOptimize(
            ObscuronService::Scramble(pages[static_cast<std::size_t>(page) % pages.size()], table, columns, values, page, nullptr));
        ++page;
    }
    // Counts rows rather than pages; with one scrambled column a row is one value, so the rate can
    // be set beside that of Fake.
    state.SetItemsProcessed(state.iterations() * kPageRows);
}

// Id 42 gives "+44 20 7946 0042". The padding keeps each text at 16 characters, and the last four
// digits repeat after 10,000 ids.
CellValue PhoneText(int id) { return QStringLiteral("+44 20 7946 %1").arg(id % 10000, 4, 10, QLatin1Char('0')); }
// The last argument is the scale: id 100 gives 13700, which is 137.00. The remainder keeps amounts
// at or below 99999.99, inside decimal(12,2).
CellValue Amount(int id) { return Decimal::FromParts(false, static_cast<Decimal::UInt128>(id) * 137 % 10000000, 2); }
// The LL suffix makes the multiplication 64-bit; in int it would overflow from id 215 on.
CellValue Date(int id) { return DateTime::FromParts(1950, 1, 1).AddDays(id % 25000).AddTicks(id * 10'000'000LL); }
CellValue Name(int id) { return QStringLiteral("Person %1").arg(id); }

void RegisterAll() {
    for (const QString& key : ScrambleValues::Fakeable()) {
        // The key is captured by copy because the body runs later, from RunSpecifiedBenchmarks,
        // when this loop is over.
        benchmark::RegisterBenchmark(("Fake/" + key.toStdString()).c_str(), [key](benchmark::State& s) { Fake(s, key); });
    }
    benchmark::RegisterBenchmark("Page/Mask", [](benchmark::State& s) {
        Rule(s, ScrambleRule::Mask, QStringLiteral("varchar(30)"), PhoneText);
    });
    benchmark::RegisterBenchmark("Page/Noise", [](benchmark::State& s) {
        Rule(s, ScrambleRule::Noise, QStringLiteral("decimal(12,2)"), Amount);
    });
    benchmark::RegisterBenchmark("Page/DateShift", [](benchmark::State& s) {
        Rule(s, ScrambleRule::DateShift, QStringLiteral("datetime2"), Date);
    });
    benchmark::RegisterBenchmark("Page/Shuffle", [](benchmark::State& s) {
        Rule(s, ScrambleRule::Shuffle, QStringLiteral("nvarchar(50)"), Name);
    });
}

}  // namespace

int main(int argc, char** argv) {
    // Our own option first, so that the benchmark library does not see it.
    std::vector<char*> rest;
    // Starts at 0 to keep the program name in front, where Initialize expects it.
    for (int i = 0; i < argc; ++i) {
        // 9 is the length of "--locale=", so "--locale=de" leaves "de". If the option is repeated,
        // the last one wins.
        if (std::strncmp(argv[i], "--locale=", 9) == 0) g_locale = QString::fromUtf8(argv[i] + 9);
        else rest.push_back(argv[i]);
    }
    int count = static_cast<int>(rest.size());
    // Checked before anything is registered, so an unknown language ends the program with 2 and no
    // benchmark starts.
    if (!FakeData::Faker::HasLocale(g_locale)) {
        fprintf(stderr, "There is no fake data for the language %s.\n", qPrintable(g_locale));
        return 2;
    }
    RegisterAll();
    benchmark::Initialize(&count, rest.data());
    // Initialize has taken out the options it knows and lowered count, so whatever is left besides
    // the program name is a mistake and ends the run with 1.
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
