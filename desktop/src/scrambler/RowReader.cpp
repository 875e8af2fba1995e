/*
 * Presents a page of keys and a separate block of made values as one run of rows, without first
 * joining them. Read moves a cursor forward, and every value accessor goes through At, which needs
 * a current row. Names and types come from the column list instead, so they can be asked for
 * before the first Read and after Close.
 */
#include "scrambler/RowReader.h"

#include "base/Error.h"
#include "base/Text.h"
#include "fill-rules/FillValues.h"

#include <algorithm>

namespace Tarvelin::Obscuron {

// The min keeps the unsigned subtraction from wrapping when there are more keys than columns;
// madeWidth_ is then 0. A page width of 0 gives no rows instead of a division by zero, and a
// trailing part of a row is not counted: 11 values at width 4 make 2 rows.
RowReader::RowReader(std::vector<Vellicor::ColumnFill> columns, std::size_t keyCount, std::span<const CellValue> page,
                     std::size_t pageWidth, std::span<const CellValue> made)
    : columns_(std::move(columns)),
      keyCount_(keyCount),
      page_(page),
      pageWidth_(pageWidth),
      made_(made),
      madeWidth_(columns_.size() - std::min(keyCount, columns_.size())),
      rows_(pageWidth == 0 ? 0 : page.size() / pageWidth) {}

bool RowReader::Read() {
    // At the end next_ stays at rows_, so further calls keep returning false.
    onRow_ = !closed_ && next_ < rows_;
    if (onRow_) ++next_;
    return onRow_;
}

void RowReader::Close() {
    closed_ = true;
    onRow_ = false;
}

const CellValue& RowReader::At(int ordinal) const {
    if (!onRow_) throw InvalidOperationError(QStringLiteral("There is no row to read."));
    if (ordinal < 0 || ordinal >= FieldCount()) {
        throw ArgumentOutOfRangeError(QStringLiteral("Index was outside the bounds of the array."));
    }
    const std::size_t row = next_ - 1;
    const auto i = static_cast<std::size_t>(ordinal);
    // With 2 keys, a page width of 5 and 4 columns, row 3 reads ordinal 1 from page_[16] and
    // ordinal 3 from made_[7].
    return i < keyCount_ ? page_[row * pageWidth_ + i] : made_[row * madeWidth_ + (i - keyCount_)];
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

CellValue RowReader::GetValue(int ordinal) const { return At(ordinal); }

int RowReader::GetValues(std::span<CellValue> values) const {
    // Checked here as well as in At, so that an empty span also throws when there is no row.
    if (!onRow_) throw InvalidOperationError(QStringLiteral("There is no row to read."));
    const auto n = std::min(static_cast<std::size_t>(FieldCount()), values.size());
    for (std::size_t i = 0; i < n; ++i) values[i] = At(static_cast<int>(i));
    return static_cast<int>(n);
}

bool RowReader::IsDBNull(int ordinal) const { return IsNull(At(ordinal)); }

std::int64_t RowReader::GetBytes(int, std::int64_t, std::span<char>) const {
    throw NotSupportedError(QStringLiteral("The staged rows are read as whole values."));
}

std::int64_t RowReader::GetChars(int, std::int64_t, std::span<QChar>) const {
    throw NotSupportedError(QStringLiteral("The staged rows are read as whole values."));
}

}  // namespace Tarvelin::Obscuron
