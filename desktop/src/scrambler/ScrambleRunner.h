#pragma once

#include "base/DateTime.h"
#include "fill-rules/ColumnFill.h"
#include "scrambler/ScrambleOptions.h"
#include "scrambler/ScramblePlan.h"
#include "scrambler/ScrambleProgress.h"
#include "scrambler/ScrambleValues.h"
#include "scrambler/ScrambledTable.h"
#include "sql/Schema/DatabaseSchema.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <stop_token>
#include <vector>

namespace Tarvelin::Tds {
class Connection;
class Transaction;
}  // namespace Tarvelin::Tds

namespace Tarvelin::Obscuron {

class RowReader;

// Carries out a plan on one open connection, table by table, each in a transaction of its own:
// triggers off (unless they fire), Null and Fixed columns set by one update, row-by-row values
// read a page at a time by key, staged in #scramble by bulk copy and applied by one joined
// update, triggers on, commit. A failing table is rolled back and the run stops with a sentence
// naming it and the tables already scrambled, which stay committed; a table whose commit was sent
// but never answered is named as one that may or may not have been scrambled, and carried as the
// failure's Uncertain. A failure of the connection options is told as a failure of the first table.
class ScrambleRunner {
public:
    static std::vector<ScrambledTable> RunAsync(Tds::Connection& connection, const Sql::Schema::DatabaseSchema& schema,
                                                const ScramblePlan& plan, const ScrambleOptions& options,
                                                std::int32_t seed, const DateTime& today,
                                                const ScrambleProgress& progress, const std::stop_token& stop);

    // " Nothing was changed." or " 2 tables were scrambled before it: dbo.A, dbo.B."
    static QString Before(const std::vector<ScrambledTable>& done);
    static QString Quote(QStringView name);
    // Cuts out the part of SQL Server's duplicate-key messages that quotes the row's values.
    static const QRegularExpression& DuplicateValue();
    // A server message without any row values it quotes (duplicate key, truncation and
    // conversion messages), trimmed.
    static QString WithoutValues(const QString& message);
    // A count as the user reads it, with group separators.
    static QString Count(std::int64_t count);

    // The staged columns: the key columns, then the row-by-row columns.
    static std::vector<Vellicor::ColumnFill> Fills(const TablePlan& table, const std::vector<ColumnPlan>& columns);

private:
    struct CommitLostError;
    // Called inside a catch block: turns the failure of table `t` into the sentence for the
    // user, naming the tables done, and throws it carrying their names (and `t` when its commit
    // went unanswered).
    [[noreturn]] static void Fail(const QString& t, const std::vector<ScrambledTable>& done);
    static ScrambledTable TableAsync(Tds::Connection& connection, const Sql::Schema::DatabaseSchema& schema,
                                     const TablePlan& table, const ScrambleOptions& options, ScrambleValues& values,
                                     const ScrambleProgress& progress, const std::stop_token& stop);
    static void TriggersAsync(Tds::Connection& connection, Tds::Transaction& transaction, const QStringList& triggers,
                              const QString& name, const QString& word, const std::stop_token& stop);
    static std::int64_t SetAsync(Tds::Connection& connection, Tds::Transaction& transaction, const TablePlan& table,
                                 const QString& name, const std::stop_token& stop);
    static std::int64_t RowsAsync(Tds::Connection& connection, Tds::Transaction& transaction, const TablePlan& table,
                                  const QString& name, const ScrambleOptions& options, ScrambleValues& values,
                                  const ScrambleProgress& progress, const std::stop_token& stop);
    static void CopyAsync(Tds::Connection& connection, Tds::Transaction& transaction, RowReader& rows,
                          const std::stop_token& stop);
    static void ExecuteAsync(Tds::Connection& connection, Tds::Transaction& transaction, const QString& sql,
                             const std::stop_token& stop);
    // Rolls the table back even after a stop, within the rollback's limit or the stop's
    // wind-down; a server that does not answer in time gets the connection reset, which rolls
    // the table back on the server.
    static void RollBackAsync(Tds::Connection& connection, Tds::Transaction& transaction, const std::stop_token& stop);
};

}  // namespace Tarvelin::Obscuron
