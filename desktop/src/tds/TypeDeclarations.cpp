/*
 * Translates between type records, T-SQL text, cell kinds and outgoing values. For a value to be
 * sent, TypeForValue picks the record and TypeDeclaration can spell it; for a received column,
 * KindOfType tells which kind of cell its record stands for. The functions share no state and each
 * turns on one switch, so a new type needs a case in both TypeDeclaration and KindOfType. Lengths
 * in a record count bytes, 0xFFFF stands for max, and nullable families such as IntN get their
 * width from Length alone.
 */
#include "tds/TypeDeclarations.h"
#include "tds/TypeCodecDetail.h"

#include "base/Error.h"

// The T-SQL declarations of types, the value kinds they read as, and the types values are sent as.

namespace Tarvelin::Tds {

using namespace Detail;

QString TypeDeclaration(const TypeInfo& t) {
    // Turns a byte length into the declared size; unit is the bytes per character, 2 for nvarchar
    // and nchar. A Length of 8000 gives nvarchar(4000) but varchar(8000), and 0xFFFF is caught as
    // max before any division. A length of 0 becomes 1, since T-SQL has no size 0.
    auto sized = [&](const char* name, uint32_t len, int unit) {
        if (len == 0xFFFF) return QStringLiteral("%1(max)").arg(QLatin1String(name));
        return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(std::max<uint32_t>(1, len / unit));
    };
    switch (t.Type) {
        case TdsType::Null: return QStringLiteral("sql_variant");
        case TdsType::Int1: return QStringLiteral("tinyint");
        case TdsType::Int2: return QStringLiteral("smallint");
        case TdsType::Int4: return QStringLiteral("int");
        case TdsType::Int8: return QStringLiteral("bigint");
        case TdsType::IntN:
            // One wire type covers four integer widths, so the byte length decides; a length other
            // than 1, 2 or 8 is declared as int.
            return t.Length == 1 ? QStringLiteral("tinyint") : t.Length == 2 ? QStringLiteral("smallint")
                                                           : t.Length == 8   ? QStringLiteral("bigint")
                                                                             : QStringLiteral("int");
        case TdsType::Bit:
        case TdsType::BitN: return QStringLiteral("bit");
        case TdsType::Float4: return QStringLiteral("real");
        case TdsType::Float8: return QStringLiteral("float");
        case TdsType::FloatN: return t.Length == 4 ? QStringLiteral("real") : QStringLiteral("float");
        case TdsType::Money: return QStringLiteral("money");
        case TdsType::Money4: return QStringLiteral("smallmoney");
        case TdsType::MoneyN: return t.Length == 4 ? QStringLiteral("smallmoney") : QStringLiteral("money");
        case TdsType::DateTime: return QStringLiteral("datetime");
        case TdsType::DateTime4: return QStringLiteral("smalldatetime");
        case TdsType::DateTimeN: return t.Length == 4 ? QStringLiteral("smalldatetime") : QStringLiteral("datetime");
        case TdsType::Decimal:
        case TdsType::DecimalN:
            return QStringLiteral("decimal(%1,%2)").arg(t.Precision).arg(t.Scale);
        case TdsType::Numeric:
        case TdsType::NumericN:
            return QStringLiteral("numeric(%1,%2)").arg(t.Precision).arg(t.Scale);
        case TdsType::DateN: return QStringLiteral("date");
        case TdsType::TimeN: return QStringLiteral("time(%1)").arg(t.Scale);
        case TdsType::DateTime2N: return QStringLiteral("datetime2(%1)").arg(t.Scale);
        case TdsType::DateTimeOffsetN: return QStringLiteral("datetimeoffset(%1)").arg(t.Scale);
        case TdsType::Guid: return QStringLiteral("uniqueidentifier");
        case TdsType::NVarChar: return sized("nvarchar", t.Length, 2);
        case TdsType::NChar: return sized("nchar", t.Length, 2);
        case TdsType::BigVarChar:
        case TdsType::VarChar: return sized("varchar", t.Length, 1);
        case TdsType::BigChar:
        case TdsType::Char: return sized("char", t.Length, 1);
        case TdsType::BigVarBinary:
        case TdsType::VarBinary: return sized("varbinary", t.Length, 1);
        case TdsType::BigBinary:
        case TdsType::Binary: return sized("binary", t.Length, 1);
        case TdsType::Text: return QStringLiteral("text");
        case TdsType::NText: return QStringLiteral("ntext");
        case TdsType::Image: return QStringLiteral("image");
        case TdsType::Xml: return QStringLiteral("xml");
        // ReadTypeInfo fills TypeName with the type's name alone, without database or schema. A
        // record lacking it falls back to a binary type, in line with the Bytes kind that
        // KindOfType gives.
        case TdsType::Udt: return t.TypeName.isEmpty() ? QStringLiteral("varbinary(max)") : t.TypeName;
        case TdsType::Variant: return QStringLiteral("sql_variant");
    }
    // Reached when t.Type matches none of the cases; with no default label, compilers can warn
    // about an enumerator left out.
    return QStringLiteral("sql_variant");
}

CellKind KindOfType(const TypeInfo& t) {
    switch (t.Type) {
        case TdsType::Int1: return CellKind::UInt8;
        case TdsType::Int2: return CellKind::Int16;
        case TdsType::Int4: return CellKind::Int32;
        case TdsType::Int8: return CellKind::Int64;
        case TdsType::IntN:
            // Has to split the lengths the same way as TypeDeclaration: 8 is bigint there and
            // Int64 here, and an odd length falls to int and Int32.
            return t.Length == 1 ? CellKind::UInt8 : t.Length == 2 ? CellKind::Int16
                                                 : t.Length == 8   ? CellKind::Int64
                                                                   : CellKind::Int32;
        case TdsType::Bit:
        case TdsType::BitN: return CellKind::Boolean;
        case TdsType::Float4: return CellKind::Float32;
        case TdsType::Float8: return CellKind::Float64;
        case TdsType::FloatN: return t.Length == 4 ? CellKind::Float32 : CellKind::Float64;
        case TdsType::Money:
        case TdsType::Money4:
        case TdsType::MoneyN:
        case TdsType::Decimal:
        case TdsType::Numeric:
        case TdsType::DecimalN:
        case TdsType::NumericN: return CellKind::Decimal;
        case TdsType::DateTime:
        case TdsType::DateTime4:
        case TdsType::DateTimeN:
        case TdsType::DateN:
        case TdsType::DateTime2N: return CellKind::DateTime;
        case TdsType::TimeN: return CellKind::TimeSpan;
        case TdsType::DateTimeOffsetN: return CellKind::DateTimeOffset;
        case TdsType::Guid: return CellKind::Guid;
        case TdsType::NVarChar:
        case TdsType::NChar:
        case TdsType::BigVarChar:
        case TdsType::BigChar:
        case TdsType::VarChar:
        case TdsType::Char:
        case TdsType::Text:
        case TdsType::NText:
        case TdsType::Xml: return CellKind::Text;
        case TdsType::BigVarBinary:
        case TdsType::BigBinary:
        case TdsType::VarBinary:
        case TdsType::Binary:
        case TdsType::Image:
        case TdsType::Udt: return CellKind::Bytes;
        case TdsType::Variant:
        case TdsType::Null: return CellKind::Other;
    }
    return CellKind::Other;
}

TypeInfo TypeForValue(const CellValue& v) {
    switch (KindOf(v)) {
        // A null tells nothing about its type, so it gets the same declaration as a short text.
        case CellKind::Null: return Types::NVarChar(4000);
        case CellKind::Text: {
            const auto& s = std::get<QString>(v);
            // Types::NVarChar takes 0 as max. A text of 4000 UTF-16 units still gets
            // nvarchar(4000), one of 4001 gets nvarchar(max), and shorter texts share one
            // declaration whatever their length.
            return Types::NVarChar(s.size() > 4000 ? 0 : 4000);
        }
        case CellKind::Other: {
            const auto& s = std::get<OtherValue>(v).Text;
            return Types::NVarChar(s.size() > 4000 ? 0 : 4000);
        }
        case CellKind::UInt8: return Types::TinyInt();
        case CellKind::Int16: return Types::SmallInt();
        case CellKind::Int32: return Types::Int();
        case CellKind::Int64: return Types::BigInt();
        case CellKind::Decimal: {
            const auto& d = std::get<Tarvelin::Decimal>(v);
            // The precision may be neither below the scale nor below 1: a Precision() of 1 with a
            // Scale() of 3 gives decimal(3,3). The cap of 38 is the largest precision T-SQL
            // allows.
            const int precision = std::max({d.Precision(), d.Scale(), 1});
            return Types::Decimal(std::min(precision, 38), d.Scale());
        }
        case CellKind::Float32: return Types::Real();
        case CellKind::Float64: return Types::Float();
        case CellKind::Boolean: return Types::Bit();
        case CellKind::Bytes: return Types::VarBinary(std::get<QByteArray>(v).size() > 8000 ? 0 : 8000);
        // Scale 7 is one tick of 100 ns, so TimeUnits divides by Pow10(0) = 1 and rounds nothing
        // off.
        case CellKind::DateTime: return Types::DateTime2(7);
        case CellKind::DateTimeOffset: return Types::DateTimeOffset(7);
        case CellKind::TimeSpan: return Types::Time(7);
        case CellKind::Guid: return Types::UniqueIdentifier();
    }
    return Types::NVarChar(4000);
}

}  // namespace Tarvelin::Tds
