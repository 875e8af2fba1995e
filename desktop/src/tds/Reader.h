#pragma once

#include "base/CellValue.h"
#include "tds/TokenReader.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <stop_token>
#include <utility>

namespace Tarvelin::Tds {

class Connection;

// Forward-only reader over the result sets of one command. A row is held whole, so its
// columns may be read in any order and more than once. Errors of the server surface as
// SqlError from Read or NextResult, after the rest of the response has been read.
class Reader {
public:
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Moves to the next row of the current result set; false at its end.
    bool Read(const std::stop_token& stop = {});
    // Moves to the next result set (skipping the rest of this one); false when none is left.
    bool NextResult(const std::stop_token& stop = {});

    int FieldCount() const { return static_cast<int>(columns_.size()); }
    QString GetName(int ordinal) const;
    // The first column whose name equals `name`, exactly or else ignoring case; throws
    // ArgumentOutOfRangeError when none does.
    int GetOrdinal(const QString& name) const;
    const TypeInfo& GetColumnType(int ordinal) const;
    QString GetDataTypeName(int ordinal) const;
    CellKind GetFieldType(int ordinal) const;
    const QList<ColumnInfo>& Columns() const { return columns_; }

    // Throw InvalidOperationError without a current row, ArgumentOutOfRangeError for a bad ordinal.
    // The reference holds until the next Read; a copy of the value holds for good.
    const CellValue& GetValue(int ordinal) const {
        if (!hasRow_ || ordinal < 0 || ordinal >= row_.size()) ThrowNoValue(ordinal);
        return row_[ordinal];
    }
    bool IsDBNull(int ordinal) const { return IsNull(GetValue(ordinal)); }
    // Swaps the current row's value with `value`: the caller takes it without a copy, and the
    // next Read decodes over what the caller gave, reusing its room. Throws as GetValue does.
    void ExchangeValue(int ordinal, CellValue& value) {
        if (!hasRow_ || ordinal < 0 || ordinal >= row_.size()) ThrowNoValue(ordinal);
        std::swap(row_[ordinal], value);
    }

    // Rows changed by the statements so far (-1 when none reported a count).
    int64_t RecordsAffected() const { return recordsAffected_; }
    std::optional<int32_t> ReturnStatus() const { return returnStatus_; }
    const QList<ReturnValueToken>& ReturnValues() const { return returnValues_; }
    bool IsClosed() const { return closed_; }
    // Reads the rest of the response so the connection is free again.
    void Close(const std::stop_token& stop = {});

private:
    friend class Command;
    Reader(Connection& connection, int timeoutSeconds);
    // Reads tokens until the first result set or the end.
    void Start(const std::stop_token& stop);
    // Reads tokens until the metadata of a result set with columns, which it enters; false at the end.
    bool EnterNextResultSet(const std::stop_token& stop);
    // Handles one non-row token; returns true when it ends the current result set.
    std::optional<Token> Next(const std::stop_token& stop);
    void ThrowErrors(const std::stop_token& stop);
    // Why GetValue has no value to give: no row, or no such column.
    [[noreturn]] void ThrowNoValue(int ordinal) const;

    Connection& connection_;
    int timeout_;
    QList<ColumnInfo> columns_;
    std::optional<QList<ColumnInfo>> pending_;  // metadata of a result set not yet entered
    bool inResultSet_ = false;
    bool hasRow_ = false;
    bool ended_ = false;
    bool closed_ = false;
    QList<CellValue> row_;
    int64_t recordsAffected_ = -1;
    std::optional<int32_t> returnStatus_;
    QList<ReturnValueToken> returnValues_;
    QList<SqlErrorInfo> errors_;
};

}  // namespace Tarvelin::Tds
