#pragma once

// TYPE_INFO: the data type ids, the type record of a column, parameter or sql_variant value,
// short constructors for the types a client declares, and the record's wire form.

#include "tds/Collations.h"
#include "tds/Wire.h"

#include <QString>

#include <cstdint>

namespace Tarvelin::Tds {

// Data type ids of TYPE_INFO.
enum class TdsType : uint8_t {
    Null = 0x1F,
    Int1 = 0x30,
    Bit = 0x32,
    Int2 = 0x34,
    Int4 = 0x38,
    DateTime4 = 0x3A,
    Float4 = 0x3B,
    Money = 0x3C,
    DateTime = 0x3D,
    Float8 = 0x3E,
    Money4 = 0x7A,
    Int8 = 0x7F,
    Guid = 0x24,
    IntN = 0x26,
    Decimal = 0x37,
    Numeric = 0x3F,
    BitN = 0x68,
    DecimalN = 0x6A,
    NumericN = 0x6C,
    FloatN = 0x6D,
    MoneyN = 0x6E,
    DateTimeN = 0x6F,
    DateN = 0x28,
    TimeN = 0x29,
    DateTime2N = 0x2A,
    DateTimeOffsetN = 0x2B,
    Char = 0x2F,
    VarChar = 0x27,
    Binary = 0x2D,
    VarBinary = 0x25,
    BigVarBinary = 0xA5,
    BigVarChar = 0xA7,
    BigBinary = 0xAD,
    BigChar = 0xAF,
    NVarChar = 0xE7,
    NChar = 0xEF,
    Xml = 0xF1,
    Udt = 0xF0,
    Text = 0x23,
    Image = 0x22,
    NText = 0x63,
    Variant = 0x62,
};

// A column's, parameter's or sql_variant value's TYPE_INFO.
struct TypeInfo {
    TdsType Type = TdsType::Null;
    // Declared length in bytes for sized types (0xFFFF for a max type); the fixed size for
    // fixed-length types; 8 for the value-less length of datetime2 and friends is not used.
    uint32_t Length = 0;
    uint8_t Precision = 0;
    uint8_t Scale = 0;
    Collation Coll;
    // UDT type name or XML schema collection, as far as it was sent.
    QString TypeName;

    // True for the long types whose values come in chunks (the max types, xml, CLR types).
    bool IsPlp() const {
        switch (Type) {
            case TdsType::Xml:
            case TdsType::Udt: return true;
            case TdsType::BigVarBinary:
            case TdsType::BigVarChar:
            case TdsType::NVarChar: return Length == 0xFFFF;
            default: return false;
        }
    }
    bool IsCharType() const;
    bool IsUnicode() const;
    bool operator==(const TypeInfo&) const = default;
};

// Short constructors for the types a client declares.
namespace Types {
TypeInfo TinyInt();
TypeInfo SmallInt();
TypeInfo Int();
TypeInfo BigInt();
TypeInfo Bit();
TypeInfo Real();
TypeInfo Float();
TypeInfo Decimal(int precision, int scale);
TypeInfo Money();
TypeInfo SmallMoney();
TypeInfo NVarChar(int chars, Collation collation = DefaultCollation);  // chars <= 0 or > 4000: max
TypeInfo NChar(int chars, Collation collation = DefaultCollation);
TypeInfo VarChar(int bytes, Collation collation = DefaultCollation);  // bytes <= 0 or > 8000: max
TypeInfo Char(int bytes, Collation collation = DefaultCollation);
TypeInfo VarBinary(int bytes);  // bytes <= 0 or > 8000: max
TypeInfo Binary(int bytes);
TypeInfo UniqueIdentifier();
TypeInfo Date();
TypeInfo Time(int scale = 7);
TypeInfo DateTime2(int scale = 7);
TypeInfo DateTimeOffset(int scale = 7);
TypeInfo DateTime();
TypeInfo SmallDateTime();
TypeInfo Xml();
TypeInfo Variant();
}  // namespace Types

// Reads TYPE_INFO. `inColumnMetadata` also reads the table name that text, ntext and image
// columns carry in COLMETADATA. An unknown type id or an impossible precision or scale is a
// protocol error.
TypeInfo ReadTypeInfo(WireReader& r, bool inColumnMetadata = false);
// Writes TYPE_INFO; throws NotSupportedError for a CLR type, which a client cannot send.
void WriteTypeInfo(ByteWriter& w, const TypeInfo& type);

// Date and time pieces of the wire formats, exposed for tests and the stand-in.
constexpr int64_t TicksAt1900 = 599'266'080'000'000'000LL;  // 1900-01-01 in 100 ns ticks from 0001-01-01
// Bytes of the time part of time, datetime2 and datetimeoffset at the scale (3, 4 or 5).
inline int TimeByteLength(int scale) { return scale <= 2 ? 3 : scale <= 4 ? 4
                                                                          : 5; }

}  // namespace Tarvelin::Tds
