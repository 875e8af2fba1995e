/*
 * Scrambles a database's tables in place over one connection. RunAsync sets the session options,
 * then gives each changed table to TableAsync, which runs SetAsync for the columns that take one
 * value and RowsAsync for those made row by row, between switching the triggers off and on.
 * RowsAsync collects its pages in a staging table and writes to the real one once, at the end. A
 * failure inside the transaction travels up as an exception: TableAsync rolls back, and RunAsync
 * has Fail put it into words.
 */
#include "scrambler/ScrambleRunner.h"

#include "base/Wording.h"
#include "base/Error.h"
#include "base/ServerMessageValues.h"
#include "base/Text.h"
#include "fake-data/Faker.h"
#include "scrambler/ObscuronException.h"
#include "scrambler/ObscuronService.h"
#include "scrambler/RowReader.h"
#include "scrambler/ScrambleReader.h"
#include "scrambler/UniqueResults.h"
#include "sql/Schema/TableScript.h"
#include "tds/BulkCopy.h"
#include "tds/Command.h"
#include "tds/Connection.h"
#include "tds/TdsErrors.h"
#include "tds/Transaction.h"

#include <QLocale>

#include <algorithm>
#include <memory>

namespace Tarvelin::Obscuron {

using Sql::Schema::ColumnInfo;
namespace TableScript = Sql::Schema::TableScript;

namespace {

// The # makes the table private to its session, so runs on other connections can use the same
// name.
const QString Staging = QStringLiteral("#scramble");
// How long a failed table's rollback may wait on the server; a stopped one has only the
// wind-down of the stop. Past it the connection is reset and the server rolls back by itself.
constexpr auto RollbackLimit = std::chrono::seconds(10);

}  // namespace

// A commit whose answer never came: the server may or may not have committed.
struct ScrambleRunner::CommitLostError {
    // True when a stop broke off the wait for the answer, false when a lost connection or a
    // timeout did; Fail picks its sentence by it.
    bool Cancelled = false;
};

namespace {

void Report(const ScrambleProgress& progress, const QString& line) {
    if (progress) progress(line);
}

// Takes the count in whichever whole-number or decimal type the server sends it; a null, a text or
// a bool is no count and throws.
std::int64_t ToCount(const CellValue& value) {
    return std::visit(
        [](const auto& v) -> std::int64_t {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::int16_t> ||
                          std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t>) {
                return static_cast<std::int64_t>(v);
            } else if constexpr (std::is_same_v<T, Decimal>) {
                return Text::ParseInt64(v.ToString()).value_or(0);
            } else {
                throw InvalidOperationError(QStringLiteral("The row count of the update is not a number."));
            }
        },
        value);
}

}  // namespace

QString ScrambleRunner::Quote(QStringView name) { return TableScript::Quote(name); }

const QRegularExpression& ScrambleRunner::DuplicateValue() { return ServerMessageValues::DuplicateKey(); }

QString ScrambleRunner::WithoutValues(const QString& message) { return Text::Trim(ServerMessageValues::Cut(message)); }

// Clears the omit flag because some locales, C among them, leave the separators out by default. In
// an English locale 1234567 reads 1,234,567.
QString ScrambleRunner::Count(std::int64_t count) {
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(static_cast<qlonglong>(count));
}

QString ScrambleRunner::Before(const std::vector<ScrambledTable>& done) {
    if (done.empty()) return QStringLiteral(" Nothing was changed.");
    QStringList names;
    for (const ScrambledTable& table : done) names << table.Table;
    return QLatin1Char(' ') + Count(static_cast<std::int64_t>(done.size())) + QLatin1Char(' ') +
           (done.size() == 1 ? QStringLiteral("table was") : QStringLiteral("tables were")) +
           QStringLiteral(" scrambled before it: ") + names.join(QStringLiteral(", ")) + QLatin1Char('.');
}

std::vector<Vellicor::ColumnFill> ScrambleRunner::Fills(const TablePlan& table, const std::vector<ColumnPlan>& columns) {
    std::vector<Vellicor::ColumnFill> fills;
    // The keys have to come first: RowReader is told how many there are, not which. A key with a
    // base type is parsed by that one.
    for (const ColumnInfo& key : ScrambleReader::Keys(table)) {
        Vellicor::ColumnFill fill;
        fill.Column = key;
        fill.Type = Vellicor::FillType::Parse(key.BaseType.value_or(key.Type));
        fill.Generator = QStringLiteral("default");
        fills.push_back(std::move(fill));
    }
    for (const ColumnPlan& column : columns) {
        Vellicor::ColumnFill fill;
        fill.Column = *column.Column;
        fill.Type = column.Type;
        fill.Generator = QStringLiteral("default");
        fills.push_back(std::move(fill));
    }
    return fills;
}

std::vector<ScrambledTable> ScrambleRunner::RunAsync(Tds::Connection& connection,
                                                     const Sql::Schema::DatabaseSchema& schema, const ScramblePlan& plan,
                                                     const ScrambleOptions& options, std::int32_t seed,
                                                     const DateTime& today, const ScrambleProgress& progress,
                                                     const std::stop_token& stop) {
    std::vector<ScrambledTable> done;
    const auto first = std::find_if(plan.Tables.begin(), plan.Tables.end(),
                                    [](const TablePlan& table) { return !table.Changed().empty(); });
    try {
        // XACT_ABORT makes a run-time error end the whole transaction, not just the statement.
        // NOCOUNT drops the row count messages, but @@ROWCOUNT, which SetAsync reads, still works
        // under it.
        Tds::Command command(connection, QStringLiteral("SET XACT_ABORT ON; SET NOCOUNT ON;"));
        command.ExecuteNonQuery(stop);
    } catch (...) {
        // Nothing was touched yet: told as a failure of the first table, with its values cut.
        if (first == plan.Tables.end()) throw;
        Fail(first->FullName(), done);
    }
    // Made once for the whole run. Its seeds come from the run seed, the generator and the old
    // value, so an equal old value under the same generator starts from the same seed in each
    // table.
    ScrambleValues values(FakeData::Faker(options.Locale), seed, today);

    for (const TablePlan& table : plan.Tables) {
        if (table.Changed().empty()) continue;
        try {
            done.push_back(TableAsync(connection, schema, table, options, values, progress, stop));
        } catch (...) {
            Fail(table.FullName(), done);
        }
    }
    return done;
}

namespace {

// The server's reason without the values it quotes; a message that was nothing but a value
// still says which error it was.
QString Reason(const Tds::SqlError& e) {
    const QString reason = ScrambleRunner::WithoutValues(e.Message());
    return reason.isEmpty() ? QStringLiteral("SQL Server error %1.").arg(e.Number()) : reason;
}

}  // namespace

// Rethrows the exception being handled to sort it by type; with none in flight the bare throw
// would end the program. The specific handlers stand before std::exception, which would otherwise
// take what derives from it. CommitLostError has no base class, so it needs its own handler.
void ScrambleRunner::Fail(const QString& t, const std::vector<ScrambledTable>& done) {
    const QString left = QLatin1Char(' ') + t + QStringLiteral(" was left as it was.");
    std::vector<QString> names;
    for (const ScrambledTable& table : done) names.push_back(table.Table);
    try {
        throw;
    } catch (const CommitLostError& e) {
        // The server may have committed before the answer was lost: the table is neither done
        // nor untouched.
        const QString unknown = QStringLiteral(" so it may or may not have been scrambled.") +
                                (done.empty() ? QStringLiteral(" No other table was changed.") : Before(done));
        // With dbo.A done and dbo.B unanswered: "Stopped while dbo.B was being committed, so it
        // may or may not have been scrambled. 1 table was scrambled before it: dbo.A." The
        // argument after the names marks the table as uncertain; the error handlers below leave it
        // empty and pass the table as the failed one.
        if (e.Cancelled) throw ObscuronException(QStringLiteral("Stopped while ") + t + QStringLiteral(" was being committed,") + unknown, names, t);
        throw ObscuronException(QStringLiteral("Scrambling ") + t + QStringLiteral(" failed: the connection was lost while it was being committed,") + unknown, names, t);
    } catch (const Tds::SqlError& e) {
        throw ObscuronException(QStringLiteral("Scrambling ") + t + QStringLiteral(" failed: ") +
                                    Reason(e) + left + Before(done),
                                names, std::nullopt, t, std::current_exception());
    } catch (const OperationCancelledError&) {
        throw ObscuronException(QStringLiteral("Stopped.") + left + Before(done), names);
    } catch (const ObscuronException& e) {
        throw ObscuronException(e.Message() + left + Before(done), names, std::nullopt, t, std::current_exception());
    } catch (const std::exception& e) {
        // A value that does not fit, a bulk-copy or connection failure: the user still
        // learns which tables were scrambled before it.
        throw ObscuronException(QStringLiteral("Scrambling ") + t + QStringLiteral(" failed: ") +
                                    WithoutValues(MessageOf(e)) + left + Before(done),
                                names, std::nullopt, t, std::current_exception());
    }
}

// The trigger switches, both updates and the staging table share one transaction, so a rollback
// undoes them together and the triggers come back as they were.
ScrambledTable ScrambleRunner::TableAsync(Tds::Connection& connection, const Sql::Schema::DatabaseSchema& schema,
                                          const TablePlan& table, const ScrambleOptions& options, ScrambleValues& values,
                                          const ScrambleProgress& progress, const std::stop_token& stop) {
    const QString fullName = table.Table.FullName();
    Report(progress, QStringLiteral("Scrambling ") + fullName);
    std::unique_ptr<Tds::Transaction> transaction = connection.BeginTransaction(stop);

    std::int64_t rows = 0;
    try {
        QStringList triggers;
        if (!options.FireTriggers) {
            // A trigger that is already disabled is left out, as the ENABLE at the end would
            // switch on one that was off before the run.
            for (const auto& trigger : schema.Triggers) {
                if (trigger.IsDisabled || !trigger.Parent || !Text::EqualsOrdinalIgnoreCase(*trigger.Parent, fullName)) {
                    continue;
                }
                triggers << TableScript::QuoteName(trigger.Schema.value_or(table.Table.Schema), trigger.Name);
            }
        }
        const QString name = TableScript::QuoteName(table.Table.Schema, table.Table.Name);
        TriggersAsync(connection, *transaction, triggers, name, QStringLiteral("DISABLE"), stop);
        rows = SetAsync(connection, *transaction, table, name, stop);
        if (table.ReadsRows()) {
            // Both counts are of the same table's rows, so the larger is taken, not the sum: 500
            // rows set and 500 read are 500 rows scrambled.
            rows = std::max(rows, RowsAsync(connection, *transaction, table, name, options, values, progress, stop));
        }
        TriggersAsync(connection, *transaction, triggers, name, QStringLiteral("ENABLE"), stop);
        try {
            // Once the commit is sent, a stop, a lost connection or a timeout leaves its outcome
            // open and becomes CommitLostError. Another failure, such as an error the server
            // reports, passes through unchanged.
            transaction->Commit(stop);
        } catch (const OperationCancelledError&) {
            throw CommitLostError{true};
        } catch (const Tds::ConnectionError&) {
            throw CommitLostError{false};
        } catch (const TimeoutError&) {
            throw CommitLostError{false};
        }
    } catch (...) {
        RollBackAsync(connection, *transaction, stop);
        throw;
    }

    std::vector<QString> columns;
    for (const ColumnPlan& column : table.Changed()) columns.push_back(column.Name());
    return ScrambledTable{fullName, rows, Sql::Schema::SharedList<QString>(std::move(columns)), table.Notes};
}

void ScrambleRunner::TriggersAsync(Tds::Connection& connection, Tds::Transaction& transaction,
                                   const QStringList& triggers, const QString& name, const QString& word,
                                   const std::stop_token& stop) {
    for (const QString& trigger : triggers) {
        ExecuteAsync(connection, transaction, word + QStringLiteral(" TRIGGER ") + trigger + QStringLiteral(" ON ") + name + QLatin1Char(';'),
                     stop);
    }
}

std::int64_t ScrambleRunner::SetAsync(Tds::Connection& connection, Tds::Transaction& transaction, const TablePlan& table,
                                      const QString& name, const std::stop_token& stop) {
    std::vector<ColumnPlan> columns;
    for (const ColumnPlan& column : table.Changed()) {
        if (column.BySet()) columns.push_back(column);
    }
    if (columns.empty()) return 0;

    Tds::Command command(connection, QString(), &transaction);
    command.TimeoutSeconds = 0;
    QStringList items;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const ColumnPlan& column = columns[i];
        if (column.Rule == ScrambleRule::Null) {
            items << Quote(column.Name()) + QStringLiteral(" = NULL");
        } else {
            // Numbered by the column's place in the list, so the names are unique but can skip: a
            // Null column a before a Fixed column b gives "a = NULL, b = @v1".
            const QString parameter = QStringLiteral("@v") + QString::number(i);
            items << Quote(column.Name()) + QStringLiteral(" = ") + parameter;
            command.AddParameter(parameter, column.Value.value_or(CellValue{}));
        }
    }
    // Both statements go in one batch because @@ROWCOUNT has to be read right after the UPDATE,
    // before another statement resets it. Without a WHERE clause the UPDATE covers the whole
    // table.
    command.Text = QStringLiteral("UPDATE ") + name + QStringLiteral(" SET ") + items.join(QStringLiteral(", ")) +
                   QStringLiteral("; SELECT @@ROWCOUNT;");
    return ToCount(command.ExecuteScalar(stop));
}

// Stages all pages before it updates the table, so the row-by-row columns still hold their old
// values for as long as pages are being read.
std::int64_t ScrambleRunner::RowsAsync(Tds::Connection& connection, Tds::Transaction& transaction, const TablePlan& table,
                                       const QString& name, const ScrambleOptions& options, ScrambleValues& values,
                                       const ScrambleProgress& progress, const std::stop_token& stop) {
    std::vector<ColumnPlan> columns;
    for (const ColumnPlan& column : table.Changed()) {
        if (column.ByRow()) columns.push_back(column);
    }
    const std::vector<ColumnInfo> keys = ScrambleReader::Keys(table);
    const std::vector<Vellicor::ColumnFill> fills = Fills(table, columns);
    const std::size_t keyCount = keys.size();

    QStringList staged;
    for (const auto& fill : fills) staged << Quote(fill.Name());
    ExecuteAsync(connection, transaction,
                 QStringLiteral("SELECT TOP (0) ") + staged.join(QStringLiteral(", ")) + QStringLiteral(" INTO ") + Staging +
                     QStringLiteral(" FROM ") + name + QLatin1Char(';'),
                 stop);

    // Lives outside the loop, so one object follows the results of the whole table and not of a
    // single page.
    UniqueResults unique;
    std::optional<ScrambleReader::Row> after;
    std::int64_t total = 0;
    std::int32_t page = 0;
    // Kept from page to page: the values read and made take the room of those before them.
    std::vector<CellValue> read;
    std::vector<CellValue> made;
    for (;;) {
        const std::size_t count =
            ScrambleReader::ReadAsync(connection, &transaction, table, columns, after, options.BatchSize, read, stop);
        // Just an empty page ends the loop, so a short one is followed by one more read: 2500 rows
        // at a batch size of 1000 come as 1000, 1000, 500 and 0. The break also keeps the division
        // below from meeting a zero.
        if (count == 0) break;
        const std::size_t width = read.size() / count;  // as many values as the server sent a row
        ObscuronService::Scramble(read, width, table, columns, values, page, &unique, made);
        RowReader staged(fills, keyCount, read, width, made);
        CopyAsync(connection, transaction, staged, stop);

        total += static_cast<std::int64_t>(count);
        // Start of the last row in the flat list: with 3 rows of 4 values it is index 8. The key
        // is that row's first keyCount values, so keys must lead each row. It is copied out now
        // because the next read reuses the list.
        const auto last = read.begin() + static_cast<std::ptrdiff_t>((count - 1) * width);
        after = ScrambleReader::Row(last, last + static_cast<std::ptrdiff_t>(keyCount));
        Report(progress, Wording::Fill(Wording::kRowsRead, {table.Table.FullName(), Count(total)}));
        ++page;
    }

    Report(progress, QStringLiteral("Writing ") + table.Table.FullName());
    QStringList sets;
    for (const ColumnPlan& column : columns) sets << Quote(column.Name()) + QStringLiteral(" = s.") + Quote(column.Name());
    QStringList on;
    // All key columns take part: with a compound key, one of them alone could match several rows.
    for (const ColumnInfo& key : keys) on << QStringLiteral("t.") + Quote(key.Name) + QStringLiteral(" = s.") + Quote(key.Name);
    ExecuteAsync(connection, transaction,
                 QStringLiteral("UPDATE t SET ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + name +
                     QStringLiteral(" AS t INNER JOIN ") + Staging + QStringLiteral(" AS s ON ") +
                     on.join(QStringLiteral(" AND ")) + QLatin1Char(';'),
                 stop);
    // The next table creates #scramble again on this connection, which would fail if it still
    // existed. After a failure the rollback removes it, as it was created inside the transaction.
    ExecuteAsync(connection, transaction, QStringLiteral("DROP TABLE #scramble;"), stop);
    return total;
}

void ScrambleRunner::CopyAsync(Tds::Connection& connection, Tds::Transaction& transaction, RowReader& rows,
                               const std::stop_token& stop) {
    // SELECT INTO can carry a key's identity property over to the staging table. KeepIdentity
    // stores such keys as sent; numbered afresh, they would join to the wrong rows. KeepNulls
    // keeps a null from turning into a column default.
    Tds::BulkCopy bulk(connection, Tds::BulkCopyOptions::KeepIdentity | Tds::BulkCopyOptions::KeepNulls, &transaction);
    bulk.DestinationTableName = Staging;
    bulk.TimeoutSeconds = 0;
    for (int i = 0; i < rows.FieldCount(); ++i) bulk.ColumnMappings.append({rows.GetName(i), rows.GetName(i)});
    bulk.WriteToServer(rows, stop);
    rows.Close();
}

void ScrambleRunner::ExecuteAsync(Tds::Connection& connection, Tds::Transaction& transaction, const QString& sql,
                                  const std::stop_token& stop) {
    Tds::Command command(connection, sql, &transaction);
    command.TimeoutSeconds = 0;
    command.ExecuteNonQuery(stop);
}

void ScrambleRunner::RollBackAsync(Tds::Connection& connection, Tds::Transaction& transaction,
                                   const std::stop_token& stop) {
    // A server error during the rollback is dropped so that it does not hide the one that ended
    // the table. Other errors are passed on while the connection is open, as the transaction may
    // then be open too.
    try {
        transaction.RollbackWithin(RollbackLimit, stop);
    } catch (const InvalidOperationError&) {
        // Already over, for instance rolled back by the server under XACT_ABORT.
    } catch (const Tds::SqlError&) {
    } catch (const Error&) {
        // A connection that is gone took the transaction with it; the failure that ended the
        // table is the one to report.
        if (connection.IsOpen()) throw;
    }
}

}  // namespace Tarvelin::Obscuron
