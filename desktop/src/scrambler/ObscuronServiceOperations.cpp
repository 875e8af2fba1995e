/*
 * Carries out the operations that need the server: previewing a table, backing a database up and
 * scrambling it. A preview reads a few rows, runs them through Scramble in memory and returns the
 * old and new values as text. A scramble reads the schema, checks the language, plans, refuses a
 * plan that cannot run, and only then opens the connection that ScrambleRunner works on. That
 * order matters, because a refusal then comes before the run has started.
 */
#include "scrambler/ObscuronException.h"
#include "scrambler/ObscuronService.h"
#include "scrambler/ScramblePlanner.h"
#include "scrambler/ScrambleReader.h"
#include "scrambler/ScrambleRunner.h"

#include "fake-data/Faker.h"
#include "fill-rules/FillValues.h"
#include "sql/SqlBackup.h"
#include "tds/Connection.h"
#include "tds/TdsErrors.h"

#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>

namespace Tarvelin::Obscuron {

namespace {

// Takes a range instead of a row, so that the caller can cut one row into its key part and its
// value part.
SharedList<std::optional<QString>> Display(std::vector<CellValue>::const_iterator from,
                                           std::vector<CellValue>::const_iterator to) {
    std::vector<std::optional<QString>> texts;
    for (auto it = from; it != to; ++it) texts.push_back(Vellicor::FillValues::Display(*it));
    return SharedList<std::optional<QString>>(std::move(texts));
}

}  // namespace

ScramblePreview ObscuronService::PreviewAsync(const Sql::SqlTarget& target, const ScramblePlan& plan,
                                              const ScrambleOptions& options, const QString& table, std::int32_t rows,
                                              const DateTime& today, const std::stop_token& stop) {
    const TablePlan* found = plan.Find(table);
    if (found == nullptr) throw ObscuronException(table + QStringLiteral(" is not being scrambled."));
    const TablePlan& tablePlan = *found;
    const std::vector<ColumnPlan> changed = tablePlan.Changed();
    std::vector<QString> notes(tablePlan.Notes.begin(), tablePlan.Notes.end());

    // Leaves before a connection is opened, but still hands back the plan's notes with the reason
    // added.
    if (changed.empty()) {
        notes.push_back(QStringLiteral("Nothing in ") + tablePlan.FullName() + QStringLiteral(" changes."));
        return ScramblePreview{tablePlan.FullName(), tablePlan.Key, {}, {}, SharedList<QString>(std::move(notes))};
    }
    if (!options.Seed) {
        notes.push_back(QStringLiteral("With no seed, every run makes other values, so a scramble will not match these exactly."));
    }

    const std::unique_ptr<Tds::Connection> connection = sql_->OpenAsync(target, stop);
    const std::vector<ScrambleReader::Row> page = ScrambleReader::ReadAsync(
        *connection, nullptr, tablePlan, changed, std::nullopt, std::max<std::int32_t>(rows, 1), stop);

    // No UniqueResults is passed, so columns marked Unique take the plain path here. The page
    // number is 0, and a shuffled column is given only the rows read for this preview.
    ScrambleValues values(FakeData::Faker(options.Locale), Seed(options), today);
    const std::vector<std::vector<CellValue>> made = Scramble(page, tablePlan, changed, values, 0, nullptr);

    std::vector<QString> columns;
    for (const ColumnPlan& column : changed) columns.push_back(column.Name());
    // A page row holds the key values first and the old column values after them, so this count is
    // where it is cut. The cut stays within the row because Scramble has already thrown for a
    // shorter one.
    const auto keyCount = static_cast<std::ptrdiff_t>(tablePlan.Key.size());
    std::vector<ScramblePreviewRow> previewRows;
    previewRows.reserve(page.size());
    for (std::size_t i = 0; i < page.size(); ++i) {
        const std::vector<CellValue>& row = page[i];
        // Key, before and after, in that order. made runs parallel to page, so index i is the same
        // row in both.
        previewRows.push_back(ScramblePreviewRow{Display(row.begin(), row.begin() + keyCount),
                                                 Display(row.begin() + keyCount, row.end()),
                                                 Display(made[i].begin(), made[i].end())});
    }
    return ScramblePreview{tablePlan.FullName(), tablePlan.Key, SharedList<QString>(std::move(columns)),
                           SharedList<ScramblePreviewRow>(std::move(previewRows)), SharedList<QString>(std::move(notes))};
}

QString ObscuronService::BackUpAsync(const Sql::SqlTarget& target, const Sql::Schema::DatabaseSchema& schema,
                                     const DateTimeOffset& stamp, const std::stop_token& stop) {
    // Decided from the schema already at hand, so a refusal costs no connection.
    if (!Sql::SqlBackup::CanBackUp(target, schema.ServerInfo)) {
        throw ObscuronException(target.Database +
                                QStringLiteral(" is on Azure SQL, which keeps its own point-in-time backups, so Tarvelin "
                                               "does not back it up."));
    }
    const std::unique_ptr<Tds::Connection> connection = sql_->OpenAsync(target, stop);
    return Sql::SqlBackup::BackUpAsync(*connection, target.Database, stamp, stop);
}

ScrambleSummary ObscuronService::ScrambleAsync(const Sql::SqlTarget& target, const ScrambleOptions& options,
                                               const DateTime& today, const ScrambleProgress& progress,
                                               const std::stop_token& stop) {
    Sql::Schema::DatabaseSchema schema;
    // The block covers the schema read alone, which is why its messages can say that nothing was
    // changed. Failures from opening the second connection or from the run itself pass through as
    // they are. The wrapped errors keep the original as the current exception.
    try {
        schema = sql_->ReadSchemaAsync(target, stop);
    } catch (const Tds::SqlError& e) {
        // The server's own words may quote row values; and the user should know nothing changed.
        throw ObscuronException(QStringLiteral("Reading the database failed: ") + ScrambleRunner::WithoutValues(e.Message()) +
                                    QStringLiteral(" Nothing was changed."),
                                {}, std::nullopt, std::nullopt, std::current_exception());
    } catch (const Tds::CertificateError&) {
        // Handlers are tried from top to bottom, so this one has to stay above any that could also
        // match the error and wrap it.
        throw;  // the workflow offers to trust the certificate; it needs the failure as it came
    } catch (const Tds::ConnectionError& e) {
        // A connection lost or refused before the run changed nothing either.
        throw ObscuronException(QStringLiteral("Reading the database failed: ") + e.Message() +
                                    QStringLiteral(" Nothing was changed."),
                                {}, std::nullopt, std::nullopt, std::current_exception());
    } catch (const TimeoutError& e) {
        throw ObscuronException(QStringLiteral("Reading the database failed: ") + e.Message() +
                                    QStringLiteral(" Nothing was changed."),
                                {}, std::nullopt, std::nullopt, std::current_exception());
    }
    // The language is checked before planning, and the plan is refused before the connection is
    // opened. The plan is made from the schema just read, not from one the caller previewed, so it
    // can differ if the database has changed since.
    Locale(options);
    const ScramblePlan plan = ScramblePlanner::Plan(schema, options, today);
    Refuse(plan);
    const std::unique_ptr<Tds::Connection> connection = sql_->OpenAsync(target, stop);
    // Drawn once and passed on, so that the whole run works from one seed even when the options
    // give none.
    const std::int32_t seed = Seed(options);
    std::vector<ScrambledTable> tables =
        ScrambleRunner::RunAsync(*connection, schema, plan, options, seed, today, progress, stop);
    return ScrambleSummary{SharedList<ScrambledTable>(std::move(tables)), std::nullopt};
}

void ObscuronService::Locale(const ScrambleOptions& options) {
    if (!FakeData::Faker::HasLocale(options.Locale)) {
        throw ObscuronException(QStringLiteral("Obscuron can not make names and addresses in ") + options.Locale +
                                QStringLiteral(". Use a language such as en, en_GB, de or fr."));
    }
}

void ObscuronService::Refuse(const ScramblePlan& plan) {
    // Problems come before the test for changes, so a plan with both faults reports its problems.
    // They go into one message, parted by blanks: "A." and "B." become "A. B.".
    if (!plan.Problems.empty()) {
        QStringList problems;
        for (const QString& problem : plan.Problems) problems << problem;
        throw ObscuronException(problems.join(QLatin1Char(' ')));
    }
    if (!plan.CanScramble()) {
        throw ObscuronException(
            QStringLiteral("Nothing changes. Tick the tables to scramble, and choose how their columns change."));
    }
}

std::int32_t ObscuronService::Seed(const ScrambleOptions& options) {
    // A given seed is taken as it is, negative ones and 0 included.
    if (options.Seed) return *options.Seed;
    // The bound itself is excluded, so the largest result is 2147483646 and the cast to a signed
    // 32-bit number cannot overflow. Each call without a given seed draws anew, so a caller that
    // needs the number twice has to keep it.
    return static_cast<std::int32_t>(QRandomGenerator::system()->bounded(2147483647u));
}

}  // namespace Tarvelin::Obscuron
