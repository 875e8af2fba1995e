#pragma once

#include "base/CellValue.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <stop_token>
#include <utility>

namespace Tarvelin::Tds {

class Connection;
class Transaction;
struct ColumnInfo;

// The rows a bulk copy streams to the server: forward only, read one at a time.
class BulkRowSource {
public:
    virtual ~BulkRowSource() = default;
    virtual int FieldCount() const = 0;
    virtual QString GetName(int ordinal) const = 0;
    // The kind of the column's values (for messages; values are converted to the destination).
    virtual CellKind GetFieldType(int ordinal) const = 0;
    // Moves to the next row; false after the last.
    virtual bool Read() = 0;
    // A value of the current row; std::monostate for null.
    virtual CellValue GetValue(int ordinal) const = 0;
    // The same value where the source keeps it, valid until the next Read, so it is written
    // without a copy; null when the source keeps none (GetValue is asked then).
    virtual const CellValue* ValueAt(int ordinal) const {
        (void)ordinal;
        return nullptr;
    }
};

namespace BulkCopyOptions {
constexpr int Default = 0;
// Values for identity columns are written as given.
constexpr int KeepIdentity = 0x01;
// A null is written as NULL, not replaced by the column's default.
constexpr int KeepNulls = 0x02;
constexpr int CheckConstraints = 0x04;
constexpr int FireTriggers = 0x08;
constexpr int TableLock = 0x10;
}  // namespace BulkCopyOptions

struct BulkCopyColumnMapping {
    QString SourceColumn;
    QString DestinationColumn;
    bool operator==(const BulkCopyColumnMapping&) const = default;
};

// INSERT BULK followed by a BULK LOAD message built row by row from a row source, so rows
// are sent while the source makes them.
class BulkCopy {
public:
    BulkCopy(Connection& connection, int options, Transaction* transaction);

    // A table name, optionally schema-qualified, in brackets or not ("#staging", "[dbo].[T]").
    QString DestinationTableName;
    // Seconds the server may take to take and answer each request, counted from when it began
    // to go out; the rows' load, whose rows are made while it goes, gives each of its sends
    // these seconds and its answer these seconds from the start of its last send. 0 waits
    // forever.
    int TimeoutSeconds = 30;
    // Columns matched by name (ignoring case) on both sides; none maps by position.
    QList<BulkCopyColumnMapping> ColumnMappings;

    // Returns the number of rows the server took. Throws SqlError, InvalidOperationError for
    // a mapping that matches no column, ArgumentError/OverflowError for a value that does not
    // fit its column, OperationCancelledError.
    int64_t WriteToServer(BulkRowSource& rows, const std::stop_token& stop = {});

    // "[a].[b]" from "a.b", "[a].[b]", "#t" ... : every part bracket-quoted with "]" doubled.
    static QString QuoteTableName(const QString& name);

private:
    // (source ordinal, destination column index), in destination order.
    using ColumnPair = std::pair<int, int>;

    // The destination's columns as the server describes them.
    QList<ColumnInfo> ReadDestinationColumns(const QString& table, const std::stop_token& stop);
    // The source columns paired with the destination's, by the mappings or by position.
    QList<ColumnPair> PairColumns(const QList<ColumnInfo>& destination, const BulkRowSource& rows,
                                  const QString& table) const;
    QString InsertBulkStatement(const QString& table, const QList<ColumnInfo>& columns) const;
    // Runs a statement in the copy's transaction with its time-out.
    void Execute(const QString& statement, const std::stop_token& stop);
    // The BULK LOAD message: COLMETADATA, one ROW per source row, DONE. Returns the rows sent.
    int64_t StreamRows(BulkRowSource& rows, const QList<ColumnInfo>& columns, const QList<ColumnPair>& pairs,
                       const std::stop_token& stop);

    Connection& connection_;
    int options_;
    Transaction* transaction_;
};

}  // namespace Tarvelin::Tds
