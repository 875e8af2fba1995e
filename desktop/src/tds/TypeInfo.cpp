/*
 * Builds, reads and writes the records that describe a value's type on the wire. The short
 * constructors make records for values to be sent; ReadTypeInfo fills one from the type byte and
 * the fields after it, and WriteTypeInfo puts one out again. The fields differ by type, so both
 * switches have to match the protocol to the byte, or whatever follows the record is read out of
 * place. Sizes are in bytes, and 0xFFFF marks max.
 */
#include "tds/TypeInfo.h"
#include "tds/TypeCodecDetail.h"

#include "base/Error.h"

#include <algorithm>

// TYPE_INFO: the type records, their short constructors, and their wire form.

namespace Tarvelin::Tds {

using namespace Detail;

// Xml is left out although KindOfType reads it as text: its record is read and written without a
// collation.
bool TypeInfo::IsCharType() const {
    switch (Type) {
        case TdsType::BigVarChar:
        case TdsType::BigChar:
        case TdsType::NVarChar:
        case TdsType::NChar:
        case TdsType::Text:
        case TdsType::NText:
        case TdsType::VarChar:
        case TdsType::Char: return true;
        default: return false;
    }
}

bool TypeInfo::IsUnicode() const {
    return Type == TdsType::NVarChar || Type == TdsType::NChar || Type == TdsType::NText;
}

namespace Types {
// The number types are built in their nullable wire form, where Length picks the width: IntN with
// 1 is tinyint, with 8 bigint.
TypeInfo TinyInt() { return {TdsType::IntN, 1}; }
TypeInfo SmallInt() { return {TdsType::IntN, 2}; }
TypeInfo Int() { return {TdsType::IntN, 4}; }
TypeInfo BigInt() { return {TdsType::IntN, 8}; }
TypeInfo Bit() { return {TdsType::BitN, 1}; }
TypeInfo Real() { return {TdsType::FloatN, 4}; }
TypeInfo Float() { return {TdsType::FloatN, 8}; }
TypeInfo Decimal(int precision, int scale) {
    // The byte length follows from the precision: 18 gives 9, a sign byte and 8 bytes of digits.
    // Nothing is checked here; TypeForValue caps the precision at 38 before it calls.
    return {TdsType::DecimalN, static_cast<uint32_t>(DecimalBytes(precision)), static_cast<uint8_t>(precision),
            static_cast<uint8_t>(scale)};
}
TypeInfo Money() { return {TdsType::MoneyN, 8}; }
TypeInfo SmallMoney() { return {TdsType::MoneyN, 4}; }
TypeInfo NVarChar(int chars, Collation c) {
    // Length counts bytes, two per UTF-16 unit, so 4000 becomes 8000. Zero, negative and larger
    // counts select max, which is how TypeForValue asks for it.
    return {TdsType::NVarChar, chars <= 0 || chars > 4000 ? 0xFFFFu : static_cast<uint32_t>(chars * 2), 0, 0, c};
}
TypeInfo NChar(int chars, Collation c) { return {TdsType::NChar, static_cast<uint32_t>(chars * 2), 0, 0, c}; }
TypeInfo VarChar(int bytes, Collation c) {
    return {TdsType::BigVarChar, bytes <= 0 || bytes > 8000 ? 0xFFFFu : static_cast<uint32_t>(bytes), 0, 0, c};
}
TypeInfo Char(int bytes, Collation c) { return {TdsType::BigChar, static_cast<uint32_t>(bytes), 0, 0, c}; }
TypeInfo VarBinary(int bytes) {
    return {TdsType::BigVarBinary, bytes <= 0 || bytes > 8000 ? 0xFFFFu : static_cast<uint32_t>(bytes)};
}
TypeInfo Binary(int bytes) { return {TdsType::BigBinary, static_cast<uint32_t>(bytes)}; }
TypeInfo UniqueIdentifier() { return {TdsType::Guid, 16}; }
TypeInfo Date() { return {TdsType::DateN, 3}; }
// Length stays 0 because the byte count follows from the scale, as in WriteTimeUnits; the scale is
// the one field sent after the type byte.
TypeInfo Time(int scale) { return {TdsType::TimeN, 0, 0, static_cast<uint8_t>(scale)}; }
TypeInfo DateTime2(int scale) { return {TdsType::DateTime2N, 0, 0, static_cast<uint8_t>(scale)}; }
TypeInfo DateTimeOffset(int scale) { return {TdsType::DateTimeOffsetN, 0, 0, static_cast<uint8_t>(scale)}; }
TypeInfo DateTime() { return {TdsType::DateTimeN, 8}; }
TypeInfo SmallDateTime() { return {TdsType::DateTimeN, 4}; }
TypeInfo Xml() { return {TdsType::Xml, 0xFFFF}; }
TypeInfo Variant() { return {TdsType::Variant, 8009}; }
}  // namespace Types

// Each field must be consumed even when its value is dropped, so that r ends at the byte after the
// record. Fixed-length types send just the type byte, and their Length is filled in here.
TypeInfo ReadTypeInfo(WireReader& r, bool inColumnMetadata) {
    TypeInfo t;
    t.Type = static_cast<TdsType>(r.U8());
    switch (t.Type) {
        case TdsType::Null: t.Length = 0; break;
        case TdsType::Int1:
        case TdsType::Bit: t.Length = 1; break;
        case TdsType::Int2: t.Length = 2; break;
        case TdsType::Int4:
        case TdsType::DateTime4:
        case TdsType::Float4:
        case TdsType::Money4: t.Length = 4; break;
        case TdsType::Money:
        case TdsType::DateTime:
        case TdsType::Float8:
        case TdsType::Int8: t.Length = 8; break;
        case TdsType::Guid:
        case TdsType::IntN:
        case TdsType::BitN:
        case TdsType::FloatN:
        case TdsType::MoneyN:
        case TdsType::DateTimeN:
        case TdsType::Char:
        case TdsType::VarChar:
        case TdsType::Binary:
        case TdsType::VarBinary:
            t.Length = r.U8();
            // These older types come without a collation of their own, so the default one is
            // filled in.
            if (t.Type == TdsType::Char || t.Type == TdsType::VarChar) t.Coll = DefaultCollation;
            break;
        case TdsType::Decimal:
        case TdsType::Numeric:
        case TdsType::DecimalN:
        case TdsType::NumericN:
            t.Length = r.U8();
            t.Precision = r.U8();
            t.Scale = r.U8();
            // Lengths 5 and 17 are the smallest and largest that DecimalBytes gives. A precision
            // of 5 with a scale of 7 is refused, as the scale may not exceed the precision.
            if (t.Precision < 1 || t.Precision > 38 || t.Scale > t.Precision || t.Length < 5 || t.Length > 17)
                ThrowProtocolError(QStringLiteral("a decimal type of precision %1 and scale %2").arg(t.Precision).arg(t.Scale));
            break;
        case TdsType::DateN: t.Length = 3; break;
        case TdsType::TimeN:
        case TdsType::DateTime2N:
        case TdsType::DateTimeOffsetN:
            t.Scale = r.U8();
            // Scale 7 is the 100 ns tick. TimeUnits divides by Pow10(7 - scale), and for scale 8
            // Pow10(-1) would return 1, quietly treating it as scale 7.
            if (t.Scale > 7) ThrowProtocolError(QStringLiteral("a time scale of %1").arg(t.Scale));
            break;
        case TdsType::BigVarBinary:
        case TdsType::BigBinary: t.Length = r.U16(); break;
        case TdsType::BigVarChar:
        case TdsType::BigChar:
        case TdsType::NVarChar:
        case TdsType::NChar:
            t.Length = r.U16();
            t.Coll = Collation::Read(r);
            break;
        case TdsType::Text:
        case TdsType::NText:
        case TdsType::Image:
            t.Length = r.U32();
            if (t.Type != TdsType::Image) t.Coll = Collation::Read(r);
            // Column metadata adds the table name, as a count and that many parts; dbo and Notes
            // become dbo.Notes. With the flag set wrongly, bytes of the next item would be taken
            // for names, or names left unread.
            if (inColumnMetadata) {
                const uint8_t parts = r.U8();
                QStringList names;
                for (int i = 0; i < parts; ++i) names << r.UsVarChar();
                t.TypeName = names.join(QLatin1Char('.'));
            }
            break;
        case TdsType::Variant: t.Length = r.U32(); break;
        case TdsType::Xml: {
            t.Length = 0xFFFF;
            // A nonzero byte announces an XML schema collection, named by the three strings that
            // follow; zero ends the record.
            if (r.U8() != 0) {
                const QString db = r.BVarChar();
                const QString schema = r.BVarChar();
                const QString collection = r.UsVarChar();
                t.TypeName = db + QLatin1Char('.') + schema + QLatin1Char('.') + collection;
            }
            break;
        }
        case TdsType::Udt: {
            t.Length = r.U16();
            // The database and schema names are read past, as is the string after the type name;
            // only the type name is kept.
            r.BVarChar();
            r.BVarChar();
            t.TypeName = r.BVarChar();
            r.UsVarChar();
            break;
        }
        default:
            // How many bytes an unknown type's fields take cannot be told, so reading cannot go on
            // past it.
            ThrowProtocolError(QStringLiteral("an unknown data type 0x%1").arg(int(t.Type), 2, 16, QLatin1Char('0')));
    }
    return t;
}

void WriteTypeInfo(ByteWriter& w, const TypeInfo& t) {
    w.U8(static_cast<uint8_t>(t.Type));
    switch (t.Type) {
        case TdsType::Guid:
        case TdsType::IntN:
        case TdsType::BitN:
        case TdsType::FloatN:
        case TdsType::MoneyN:
        case TdsType::DateTimeN:
        case TdsType::Char:
        case TdsType::VarChar:
        case TdsType::Binary:
        case TdsType::VarBinary:
            w.U8(static_cast<uint8_t>(t.Length));
            break;
        case TdsType::Decimal:
        case TdsType::Numeric:
        case TdsType::DecimalN:
        case TdsType::NumericN:
            // Computed from the precision, not taken from t.Length: a record received with
            // precision 9 and length 17 goes out with 5.
            w.U8(static_cast<uint8_t>(DecimalBytes(t.Precision)));
            w.U8(t.Precision);
            w.U8(t.Scale);
            break;
        case TdsType::TimeN:
        case TdsType::DateTime2N:
        case TdsType::DateTimeOffsetN: w.U8(t.Scale); break;
        case TdsType::BigVarBinary:
        case TdsType::BigBinary: w.U16(static_cast<uint16_t>(t.Length)); break;
        case TdsType::BigVarChar:
        case TdsType::BigChar:
        case TdsType::NVarChar:
        case TdsType::NChar:
            w.U16(static_cast<uint16_t>(t.Length));
            t.Coll.Write(w);
            break;
        case TdsType::Text:
        case TdsType::NText:
        case TdsType::Image:
            w.U32(t.Length);
            if (t.Type != TdsType::Image) t.Coll.Write(w);
            break;
        case TdsType::Variant: w.U32(t.Length); break;
        // Zero says that no schema collection follows, so a collection name held in TypeName is
        // not sent.
        case TdsType::Xml: w.U8(0); break;
        case TdsType::Udt:
            throw NotSupportedError(QStringLiteral("Sending CLR user-defined type values is not supported."));
        default: break;  // fixed-length types carry no more
    }
}

}  // namespace Tarvelin::Tds
