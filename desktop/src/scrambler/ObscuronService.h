#pragma once

#include "base/CellValue.h"
#include "base/DateTime.h"
#include "scrambler/ScrambleOptions.h"
#include "scrambler/ScramblePlan.h"
#include "scrambler/ScramblePreview.h"
#include "scrambler/ScrambleRunner.h"
#include "scrambler/ScrambleSummary.h"
#include "scrambler/ScrambleValues.h"
#include "scrambler/UniqueResults.h"
#include "sql/ISqlService.h"
#include "sql/Schema/DatabaseSchema.h"
#include "sql/SqlTarget.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <span>
#include <stop_token>
#include <vector>

namespace Tarvelin::Obscuron {

// The engine's face to the scramble workflow: preview a table, back a database up, scramble it.
// Holds only the SQL service, which it shares with its maker, so the workflow can read the schema
// through the same service; every operation opens its own connections and closes them on every path.
class ObscuronService {
public:
    // Throws ArgumentNullError for no service.
    explicit ObscuronService(std::shared_ptr<::Tarvelin::Sql::ISqlService> sql);

    // The SQL service the engine was made over.
    ::Tarvelin::Sql::ISqlService& Sql() const { return *sql_; }

    // The first `rows` rows (at least 1) of a ticked table, before and after; nothing is written
    // and no transaction is opened. No connection at all when nothing in the table changes.
    ScramblePreview PreviewAsync(const Sql::SqlTarget& target, const ScramblePlan& plan, const ScrambleOptions& options,
                                 const QString& table, std::int32_t rows, const DateTime& today,
                                 const std::stop_token& stop);
    // Backs the database up on its server and returns the backup file's path.
    QString BackUpAsync(const Sql::SqlTarget& target, const Sql::Schema::DatabaseSchema& schema,
                        const DateTimeOffset& stamp, const std::stop_token& stop);
    // Reads the schema afresh, plans, refuses a plan with problems or without changes, and runs it.
    ScrambleSummary ScrambleAsync(const Sql::SqlTarget& target, const ScrambleOptions& options, const DateTime& today,
                                  const ScrambleProgress& progress, const std::stop_token& stop);

    // Throws ObscuronException when there is no fake data in the options' language.
    static void Locale(const ScrambleOptions& options);
    // Throws ObscuronException for a plan with problems or one that changes nothing.
    static void Refuse(const ScramblePlan& plan);
    // The options' seed, or a cryptographically random one from 0 to 2147483646.
    static std::int32_t Seed(const ScrambleOptions& options);

    // The new values of a page's rows, a row of `columns` values for each row (key values first,
    // then the columns' old values). Throws ArgumentError for a row too short for its key and columns.
    static std::vector<std::vector<CellValue>> Scramble(const std::vector<std::vector<CellValue>>& rows,
                                                        const TablePlan& table, const std::vector<ColumnPlan>& columns,
                                                        ScrambleValues& values, std::int32_t page,
                                                        UniqueResults* unique);
    // The same over a flat page of rows `width` values wide, into `made` laid out flat, columns.size()
    // values a row. `made` keeps its room from page to page.
    static void Scramble(std::span<const CellValue> rows, std::size_t width, const TablePlan& table,
                         const std::vector<ColumnPlan>& columns, ScrambleValues& values, std::int32_t page,
                         UniqueResults* unique, std::vector<CellValue>& made);

private:
    std::shared_ptr<::Tarvelin::Sql::ISqlService> sql_;
};

}  // namespace Tarvelin::Obscuron
