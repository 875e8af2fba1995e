#pragma once

#include "DateTime.h"
#include "Decimal.h"
#include "Guid.h"
#include "TimeSpan.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <variant>

namespace Tarvelin {

// Any other value with a text form (for example a spatial value read as its text).
struct OtherValue {
    QString Text;
    friend bool operator==(const OtherValue&, const OtherValue&) = default;
};

// The one dynamically typed value that moves between the SQL Server client, the value
// transforms, bulk copy and the preview. std::monostate is null (SQL NULL alike).
using CellValue = std::variant<std::monostate, QString, std::uint8_t, std::int16_t, std::int32_t, std::int64_t,
                               Decimal, float, double, bool, QByteArray, DateTime, DateTimeOffset, TimeSpan, Guid,
                               OtherValue>;

// The kinds in the order of the variant, for the row source of bulk copy and the TDS layer.
enum class CellKind {
    Null = 0,
    Text,
    UInt8,
    Int16,
    Int32,
    Int64,
    Decimal,
    Float32,
    Float64,
    Boolean,
    Bytes,
    DateTime,
    DateTimeOffset,
    TimeSpan,
    Guid,
    Other
};

inline CellKind KindOf(const CellValue& v) { return static_cast<CellKind>(v.index()); }
inline bool IsNull(const CellValue& v) { return std::holds_alternative<std::monostate>(v); }

// A debugging and log-free text form: "null", or the invariant text of the value.
QString DebugText(const CellValue& v);

}  // namespace Tarvelin
