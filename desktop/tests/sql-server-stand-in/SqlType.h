#pragma once

#include "base/CellValue.h"
#include "sql-server-stand-in/TdsWire.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace Tarvelin::StandIn {

// An error the stand-in answers with, in SQL Server's numbers and wording.
struct ServerError : std::runtime_error {
    ServerError(int number, int severity, int state, QString message)
        : std::runtime_error(message.toStdString()), Number(number), Class(severity), State(state), Message(std::move(message)) {}
    int Number;
    int Class;
    int State;
    QString Message;
};

enum class SqlTypeKind {
    TinyInt,
    SmallInt,
    Int,
    BigInt,
    Bit,
    Decimal,
    Numeric,
    Money,
    SmallMoney,
    Real,
    Float,
    Char,
    VarChar,
    NChar,
    NVarChar,
    Text,
    NText,
    Xml,
    Binary,
    VarBinary,
    Image,
    Date,
    Time,
    DateTime,
    SmallDateTime,
    DateTime2,
    DateTimeOffset,
    UniqueIdentifier,
};

// A column or parameter type as SQL Server declares it.
struct SqlType {
    SqlTypeKind Kind = SqlTypeKind::Int;
    int Length = 0;  // characters for the n-types, bytes for the others; -1 is max
    int Precision = 18;
    int Scale = 0;  // decimal scale, or the fractional-second digits of time types

    static SqlType Of(SqlTypeKind kind, int length = 0, int precision = 18, int scale = 0);
    // "int", "nvarchar(20)", "varbinary(max)", "decimal(18, 2)", "datetime2(3)", case-insensitive.
    static std::optional<SqlType> Parse(const QString& text);
    QString ToString() const;
    bool IsText() const;
    bool IsUnicode() const;
    bool IsBinary() const;
    bool IsMax() const { return Length == -1; }
    friend bool operator==(const SqlType&, const SqlType&) = default;
};

// The value kind the stand-in stores for a type (a CellValue alternative).
CellKind StoredKind(const SqlType& type);

// Converts a value to a column's or CONVERT's type, as SQL Server would (errors 245, 8114,
// 8115, 241 and the like). Strings are not cut here; the caller checks lengths with its own
// table and column names.
CellValue ConvertTo(const CellValue& value, const SqlType& type);
// The same, taking the value over where it needs no conversion.
CellValue ConvertTo(CellValue&& value, const SqlType& type);

// Length of a text or binary value in the unit the type counts (characters or bytes).
int ValueLength(const CellValue& value, const SqlType& type);

// Orders two stored values: null first, numbers by value, text ignoring case and trailing
// blanks (the default collation's rules for equality, an approximation of its order).
int CompareValues(const CellValue& a, const CellValue& b);

// The text SQL Server shows for a value inside a message ("<NULL>" for null).
QString MessageText(const CellValue& value);

// TYPE_INFO and value codecs for the token stream. The wire form of a type as the client
// described it (RPC parameters, bulk-load metadata).
struct WireType {
    uint8_t Code = 0;
    int MaxLength = 0;  // 0xFFFF for PLP
    int Precision = 0;
    int Scale = 0;
    QByteArray Collation;
    SqlType Type;
};
// A NOT NULL column of a fixed-length type goes out as SQL Server sends it: the fixed type
// (INT4, FLT8, ...) with bare values; everything else uses the nullable forms.
void WriteTypeInfo(Writer& w, const SqlType& type, bool nullable = true);
void WriteValue(Writer& w, const SqlType& type, const CellValue& value, bool nullable = true);
WireType ReadTypeInfo(Reader& r);
CellValue ReadValue(Reader& r, const WireType& type);

// The default collation of the stand-in (Latin1 General, case-insensitive, accent-sensitive).
QByteArray DefaultCollation();

}  // namespace Tarvelin::StandIn
