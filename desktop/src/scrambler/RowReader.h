#pragma once

#include "base/CellValue.h"
#include "fill-rules/ColumnFill.h"
#include "tds/BulkCopy.h"

#include <QString>

#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace Tarvelin::Obscuron {

// The row source a bulk copy reads the staged rows from: forward only, over a column list and a
// sequence of rows that the caller makes lazily, one row each time the bulk copy asks.
class RowReader : public Tds::BulkRowSource {
public:
    using Row = std::vector<CellValue>;
    // The next row, or none after the last.
    using RowSequence = std::function<std::optional<Row>()>;

    RowReader(std::vector<Vellicor::ColumnFill> columns, RowSequence rows);

    bool Read() override;
    int FieldCount() const override { return static_cast<int>(columns_.size()); }
    QString GetName(int ordinal) const override;
    // The first column named `name` in any case; ArgumentOutOfRangeError with the name otherwise.
    int GetOrdinal(const QString& name) const;
    CellKind GetFieldType(int ordinal) const override;
    QString GetDataTypeName(int ordinal) const;
    CellValue GetValue(int ordinal) const override;
    // Copies as many values of the current row as fit; returns how many.
    int GetValues(std::span<CellValue> values) const;
    bool IsDBNull(int ordinal) const;
    void Close();

    // Not offered: the bulk copy reads whole values.
    [[noreturn]] std::int64_t GetBytes(int ordinal, std::int64_t offset, std::span<char> buffer) const;
    [[noreturn]] std::int64_t GetChars(int ordinal, std::int64_t offset, std::span<QChar> buffer) const;

private:
    const Row& Current() const;
    const Vellicor::ColumnFill& Column(int ordinal) const;

    std::vector<Vellicor::ColumnFill> columns_;
    RowSequence rows_;
    std::optional<Row> row_;
    bool closed_ = false;
};

}  // namespace Tarvelin::Obscuron
