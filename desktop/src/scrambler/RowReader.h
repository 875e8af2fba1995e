#pragma once

#include "base/CellValue.h"
#include "fill-rules/ColumnFill.h"
#include "tds/BulkCopy.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Tarvelin::Obscuron {

// The row source a bulk copy reads the staged rows from: forward only, each row the key values
// that lead a row of a page followed by the values made for that row, read where they lie.
class RowReader : public Tds::BulkRowSource {
public:
    // `page` holds rows of `pageWidth` values whose first `keyCount` are the key; `made` holds as
    // many rows of columns.size() - keyCount values. Both must outlive the reader.
    RowReader(std::vector<Vellicor::ColumnFill> columns, std::size_t keyCount, std::span<const CellValue> page,
              std::size_t pageWidth, std::span<const CellValue> made);

    bool Read() override;
    int FieldCount() const override { return static_cast<int>(columns_.size()); }
    QString GetName(int ordinal) const override;
    // The first column named `name` in any case; ArgumentOutOfRangeError with the name otherwise.
    int GetOrdinal(const QString& name) const;
    CellKind GetFieldType(int ordinal) const override;
    QString GetDataTypeName(int ordinal) const;
    CellValue GetValue(int ordinal) const override;
    const CellValue* ValueAt(int ordinal) const override { return &At(ordinal); }
    // Copies as many values of the current row as fit; returns how many.
    int GetValues(std::span<CellValue> values) const;
    bool IsDBNull(int ordinal) const;
    void Close();

    // Not offered: the bulk copy reads whole values.
    [[noreturn]] std::int64_t GetBytes(int ordinal, std::int64_t offset, std::span<char> buffer) const;
    [[noreturn]] std::int64_t GetChars(int ordinal, std::int64_t offset, std::span<QChar> buffer) const;

private:
    // The current row's value; InvalidOperationError without a row, ArgumentOutOfRangeError for a
    // bad ordinal.
    const CellValue& At(int ordinal) const;
    const Vellicor::ColumnFill& Column(int ordinal) const;

    std::vector<Vellicor::ColumnFill> columns_;
    std::size_t keyCount_;
    std::span<const CellValue> page_;
    std::size_t pageWidth_;
    std::span<const CellValue> made_;
    std::size_t madeWidth_;
    std::size_t rows_;
    std::size_t next_ = 0;  // the row after the current one
    bool onRow_ = false;
    bool closed_ = false;
};

}  // namespace Tarvelin::Obscuron
