#include "scrambler/RowReader.h"

#include "base/Error.h"
#include "base/Text.h"
#include "fill-rules/FillValues.h"

namespace Tarvelin::Obscuron {

RowReader::RowReader(std::vector<Vellicor::ColumnFill> columns, RowSequence rows)
    : columns_(std::move(columns)), rows_(std::move(rows)) {}

bool RowReader::Read() {
    row_.reset();
    if (closed_ || !rows_) return false;
    row_ = rows_();
    return row_.has_value();
}

void RowReader::Close() {
    closed_ = true;
    row_.reset();
    rows_ = nullptr;  // lets go of whatever the sequence holds
}

const RowReader::Row& RowReader::Current() const {
    if (!row_) throw InvalidOperationError(QStringLiteral("There is no row to read."));
    return *row_;
}

const Vellicor::ColumnFill& RowReader::Column(int ordinal) const {
    if (ordinal < 0 || ordinal >= FieldCount()) {
        throw ArgumentOutOfRangeError(QStringLiteral("Index was outside the bounds of the array."));
    }
    return columns_[static_cast<std::size_t>(ordinal)];
}

QString RowReader::GetName(int ordinal) const { return Column(ordinal).Name(); }

int RowReader::GetOrdinal(const QString& name) const {
    for (int i = 0; i < FieldCount(); ++i) {
        if (Text::EqualsOrdinalIgnoreCase(columns_[static_cast<std::size_t>(i)].Name(), name)) return i;
    }
    throw ArgumentOutOfRangeError(name);
}

CellKind RowReader::GetFieldType(int ordinal) const { return Vellicor::FillValues::ValueKind(Column(ordinal).Type); }

QString RowReader::GetDataTypeName(int ordinal) const { return Column(ordinal).Type.Name; }

CellValue RowReader::GetValue(int ordinal) const {
    const Row& row = Current();
    if (ordinal < 0 || static_cast<std::size_t>(ordinal) >= row.size()) {
        throw ArgumentOutOfRangeError(QStringLiteral("Index was outside the bounds of the array."));
    }
    return row[static_cast<std::size_t>(ordinal)];
}

int RowReader::GetValues(std::span<CellValue> values) const {
    const Row& row = Current();
    const std::size_t n = std::min({static_cast<std::size_t>(FieldCount()), values.size(), row.size()});
    for (std::size_t i = 0; i < n; ++i) values[i] = row[i];
    return static_cast<int>(n);
}

bool RowReader::IsDBNull(int ordinal) const { return IsNull(GetValue(ordinal)); }

std::int64_t RowReader::GetBytes(int, std::int64_t, std::span<char>) const {
    throw NotSupportedError(QStringLiteral("The staged rows are read as whole values."));
}

std::int64_t RowReader::GetChars(int, std::int64_t, std::span<QChar>) const {
    throw NotSupportedError(QStringLiteral("The staged rows are read as whole values."));
}

}  // namespace Tarvelin::Obscuron
