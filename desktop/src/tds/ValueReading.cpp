/*
 * Turns the bytes of a TDS stream into cell values, guided by the column's type record. ReadValue
 * reads one value of a given type from scratch, while ReadValueInto and ReadRowInto first try a
 * short path that reuses what the cell already holds and fall back to ReadValue when the type has
 * none. The reader's position is the shared state: a helper starts right after the length its
 * caller consumed, so prefix, properties and value must be read in wire order. Nulls become an
 * empty cell value, and malformed lengths or ranges end in a protocol error.
 */
#include "tds/ValueReading.h"
#include "tds/Collations.h"
#include "tds/TypeCodecDetail.h"

#include "base/Error.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

// Values read from the wire, every type and its null.

namespace Tarvelin::Tds {

using namespace Detail;

namespace {

using UInt128 = Decimal::UInt128;

// 10^38, the first magnitude a decimal cannot have.
constexpr UInt128 DecimalLimit = [] {
    // Built by multiplying because the language has no 128-bit literal. 10^38 still fits, as 2^128
    // is about 3.4 * 10^38.
    UInt128 v = 1;
    for (int i = 0; i < 38; ++i) v *= 10;
    return v;
}();

// The sign byte and the magnitude, taken from the buffer in one piece.
Tarvelin::Decimal ReadDecimal(WireReader& r, int len, int scale) {
    // The length counts the sign byte, so 5 to 17 bytes mean a magnitude of 4 to 16 bytes.
    if (len < 5 || len > 17) ThrowProtocolError(QStringLiteral("a decimal of %1 bytes").arg(len));
    const uint8_t* p = r.Take(len);
    // The low eight magnitude bytes come first and the rest goes into the upper half. With len 13
    // there are 12 magnitude bytes: 8 from p + 1, then 4 from p + 9 shifted up by 64 bits.
    UInt128 mag = WireReader::LittleEndian(p + 1, std::min(len - 1, 8));
    if (len - 1 > 8) mag |= static_cast<UInt128>(WireReader::LittleEndian(p + 9, len - 1 - 8)) << 64;
    // Sixteen bytes can hold more than 38 decimal digits, so the length check alone does not bound
    // the magnitude.
    if (scale > 38 || mag >= DecimalLimit)
        ThrowProtocolError(QStringLiteral("a decimal out of range"));
    // A sign byte of 0 means negative, and the test on the magnitude keeps a negative zero from
    // arising. Bytes 00 39 30 00 00 at scale 2 give magnitude 12345 and so -123.45.
    return Tarvelin::Decimal::FromParts(p[0] == 0 && mag != 0, mag, scale);
}

// Money is a signed count of ten-thousandths, which makes it a decimal of scale 4: -12345 becomes
// -1.2345.
CellValue MoneyValue(int64_t tenThousandths) {
    const bool neg = tenThousandths < 0;
    // Adding 1 before negating and again afterwards keeps the smallest int64_t from overflowing,
    // since its positive counterpart does not fit in that type.
    const UInt128 mag = neg ? static_cast<UInt128>(-(tenThousandths + 1)) + 1 : static_cast<UInt128>(tenThousandths);
    return Tarvelin::Decimal::FromParts(neg && mag != 0, mag, 4);
}

// The range is checked before the DateTime is made, so a tick count outside 0 to MaxTicks ends as
// a protocol error here.
CellValue DateTimeFrom(int64_t ticks) {
    if (ticks < 0 || ticks > Tarvelin::DateTime::MaxTicks) ThrowProtocolError(QStringLiteral("a date out of range"));
    return Tarvelin::DateTime(ticks);
}

// Ticks of the time of day in the `length` bytes at p, in units of 10^-scale seconds.
int64_t TimeTicksAt(const uint8_t* p, int length, int scale) {
    // Indexed by scale without a check, so callers must have refused scales above 7 first. At
    // scale 3 a unit is a millisecond: 45,296,789 * 10,000 ticks is 12:34:56.789.
    static constexpr uint64_t TicksPerUnit[8] = {10'000'000, 1'000'000, 100'000, 10'000, 1'000, 100, 10, 1};
    // The product cannot wrap: even five bytes, below 2^40, times the largest factor 10^7 stays
    // under 2^64.
    const uint64_t ticks = WireReader::LittleEndian(p, length) * TicksPerUnit[scale];
    // A full day is refused too, so the result can be added to a date without moving it to the
    // next day.
    if (ticks >= static_cast<uint64_t>(TimeSpan::TicksPerDay)) ThrowProtocolError(QStringLiteral("a time past one day"));
    return static_cast<int64_t>(ticks);
}

// The older datetime: signed days from 1900-01-01, then the time of day in units of 1/300 second.
// Negative day counts reach dates before 1900.
CellValue ReadDateTime(WireReader& r) {
    const int32_t days = r.I32();
    const uint32_t t300 = r.U32();
    if (t300 >= 300u * 86400u) ThrowProtocolError(QStringLiteral("a datetime time past one day"));
    // Days far outside 0001..9999 would overflow the tick count below.
    constexpr int64_t DaysBefore1900 = TicksAt1900 / TimeSpan::TicksPerDay;
    if (days < -DaysBefore1900 || days > Tarvelin::DateTime::MaxTicks / TimeSpan::TicksPerDay - DaysBefore1900)
        ThrowProtocolError(QStringLiteral("a date out of range"));
    // Converts 1/300 seconds to whole milliseconds, rounding to nearest: 1, 2 and 3 units give
    // 23/6 = 3, 43/6 = 7 and 63/6 = 10. The last unit of a day gives 86,399,997 ms, so rounding
    // never spills into the next day.
    const int64_t ms = (20 * static_cast<int64_t>(t300) + 3) / 6;
    return DateTimeFrom(TicksAt1900 + days * TimeSpan::TicksPerDay + ms * TimeSpan::TicksPerMillisecond);
}

// Days here are unsigned, so the type starts at 1900-01-01 and ends in 2079, and the time is whole
// minutes.
CellValue ReadSmallDateTime(WireReader& r) {
    const uint16_t days = r.U16();
    const uint16_t minutes = r.U16();
    if (minutes >= 1440) ThrowProtocolError(QStringLiteral("a smalldatetime past one day"));
    return DateTimeFrom(TicksAt1900 + days * TimeSpan::TicksPerDay + minutes * TimeSpan::TicksPerMinute);
}

// The length selects single or double precision, and the cell keeps that precision rather than
// widening a float to a double. The bits are copied with memcpy because reading an integer through
// a float pointer would be undefined behaviour.
CellValue ReadFloat(WireReader& r, int len) {
    if (len == 4) {
        uint32_t bits = r.U32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    if (len == 8) {
        uint64_t bits = r.U64();
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    ThrowProtocolError(QStringLiteral("a float of %1 bytes").arg(len));
}

// One byte is read unsigned, as tinyint runs from 0 to 255, while the wider integers are signed.
CellValue ReadInt(WireReader& r, int len) {
    switch (len) {
        case 1: return r.U8();
        case 2: return r.I16();
        case 4: return r.I32();
        case 8: return r.I64();
        default: ThrowProtocolError(QStringLiteral("an integer of %1 bytes").arg(len));
    }
}

CellValue ReadMoney(WireReader& r, int len) {
    if (len == 4) return MoneyValue(r.I32());
    if (len == 8) {
        // Eight-byte money is sent as two little-endian halves with the high half first, so a
        // plain 64-bit read would swap them. The amount 1.0000 arrives as 00 00 00 00 10 27 00 00:
        // hi 0, lo 10000.
        const uint64_t hi = r.U32();
        const uint64_t lo = r.U32();
        return MoneyValue(static_cast<int64_t>((hi << 32) | lo));
    }
    ThrowProtocolError(QStringLiteral("a money value of %1 bytes").arg(len));
}

// The nullable type covers both older formats and the length alone tells them apart: 4 bytes for
// smalldatetime, 8 for datetime.
CellValue ReadDateTimeN(WireReader& r, int len) {
    if (len == 4) return ReadSmallDateTime(r);
    if (len == 8) return ReadDateTime(r);
    ThrowProtocolError(QStringLiteral("a datetime of %1 bytes").arg(len));
}

CellValue ReadGuid(WireReader& r, int len) {
    if (len != 16) ThrowProtocolError(QStringLiteral("a uniqueidentifier of %1 bytes").arg(len));
    // The result is dereferenced without a test, which relies on the length check above.
    return *Tarvelin::Guid::FromBytes(r.Bytes(16));
}

// Ticks of a date (three bytes of days) after `timeLen` bytes of its time of day at p.
int64_t DateTicksAt(const uint8_t* p, int timeLen, int scale) {
    // A plain date passes timeLen 0 and has midnight as its time. Otherwise the time bytes come
    // first and the day count follows them.
    const int64_t timeTicks = timeLen == 0 ? 0 : TimeTicksAt(p, timeLen, scale);
    const int64_t days = static_cast<int64_t>(WireReader::LittleEndian(p + timeLen, 3));
    // Days count from 0001-01-01 as day 0, so 693595 is 1900-01-01. Three bytes can hold up to
    // 16,777,215, hence the limit.
    if (days > 3652058) ThrowProtocolError(QStringLiteral("a date past 9999-12-31"));
    return days * TimeSpan::TicksPerDay + timeTicks;
}

[[noreturn]] void ThrowDateTimeLength(int len) {
    ThrowProtocolError(QStringLiteral("a date or time value of %1 bytes").arg(len));
}

// The ticks of a datetime2 whose byte length was already read, checked to make a DateTime: the
// caller makes the value where it goes, as a row does over the value of the row before.
int64_t DateTime2Ticks(WireReader& r, int scale, int len) {
    const int timeLen = TimeByteLength(scale);
    // The scale needs its own test: TimeByteLength gives 5 for anything above 4, so a scale of 9
    // with 8 bytes would pass the length check and index past the tick table.
    if (scale > 7 || len != timeLen + 3) ThrowDateTimeLength(len);
    const int64_t ticks = DateTicksAt(r.Take(len), timeLen, scale);
    if (ticks > Tarvelin::DateTime::MaxTicks) ThrowProtocolError(QStringLiteral("a date out of range"));
    return ticks;
}

// A value of a date or time type whose byte length was already read; its time, date and
// offset parts are taken from the buffer in one piece.
CellValue ReadDateTimeFamily(WireReader& r, TdsType t, int scale, int len) {
    if (t == TdsType::DateTime2N) return Tarvelin::DateTime(DateTime2Ticks(r, scale, len));
    const int timeLen = t == TdsType::DateN ? 0 : TimeByteLength(scale);
    // A date takes 3 bytes, a time 3 to 5, and a datetimeoffset its time plus 3 bytes of date and
    // 2 of offset, so 10 bytes at scale 7.
    const int expected = t == TdsType::DateN ? 3 : t == TdsType::TimeN ? timeLen
                                                                       : timeLen + 5;
    if (scale > 7 || len != expected) ThrowDateTimeLength(len);
    const uint8_t* p = r.Take(len);
    if (t == TdsType::TimeN) return TimeSpan(TimeTicksAt(p, timeLen, scale));
    const int64_t ticks = DateTicksAt(p, timeLen, scale);
    if (t != TdsType::DateTimeOffsetN) return DateTimeFrom(ticks);
    // The cast to 16 bits restores the sign: 0xFF88 is -120 minutes. The limit of 840 minutes is
    // 14 hours either way.
    const auto offset = static_cast<int16_t>(WireReader::LittleEndian(p + timeLen + 3, 2));
    if (offset < -840 || offset > 840) ThrowProtocolError(QStringLiteral("a time-zone offset of %1 minutes").arg(offset));
    // The wire carries the time in UTC, and the local clock is obtained by adding the offset:
    // 23:00 with an offset of 120 becomes 01:00 on the next day. The shift can cross either end of
    // the calendar, so the range is tested again.
    const int64_t clock = ticks + int64_t(offset) * TimeSpan::TicksPerMinute;
    if (clock < 0 || clock > Tarvelin::DateTime::MaxTicks) ThrowProtocolError(QStringLiteral("a date out of range"));
    return Tarvelin::DateTimeOffset(Tarvelin::DateTime(clock), offset);
}

// Reads the base type id, the property length, the properties and then the value; len covers all
// four. An int has len 6: two header bytes, no properties and four bytes of value.
CellValue ReadVariant(WireReader& r, uint32_t len) {
    if (len < 2) ThrowProtocolError(QStringLiteral("a sql_variant of %1 bytes").arg(len));
    const auto base = static_cast<TdsType>(r.U8());
    const uint8_t propLen = r.U8();
    // Must come before the subtraction below, which is unsigned and would wrap to a huge length.
    if (propLen + 2u > len) ThrowProtocolError(QStringLiteral("sql_variant properties past its end"));
    const int valueLen = static_cast<int>(len - 2 - propLen);
    switch (base) {
        case TdsType::Int1:
        case TdsType::Int2:
        case TdsType::Int4:
        case TdsType::Int8:
        case TdsType::Bit:
        case TdsType::Float4:
        case TdsType::Float8:
        case TdsType::Money:
        case TdsType::Money4:
        case TdsType::DateTime:
        case TdsType::DateTime4:
        case TdsType::Guid:
        case TdsType::DateN: {
            if (propLen != 0) ThrowProtocolError(QStringLiteral("unexpected sql_variant properties"));
            // A break inside this inner switch means the length does not suit the base type and
            // leads to the throw right after it.
            switch (base) {
                case TdsType::Bit:
                    if (valueLen != 1) break;
                    return r.U8() != 0;
                case TdsType::Int1:
                case TdsType::Int2:
                case TdsType::Int4:
                case TdsType::Int8: {
                    const int need = base == TdsType::Int1 ? 1 : base == TdsType::Int2 ? 2
                                                             : base == TdsType::Int4   ? 4
                                                                                       : 8;
                    if (valueLen != need) break;
                    return ReadInt(r, valueLen);
                }
                case TdsType::Float4:
                case TdsType::Float8: return ReadFloat(r, valueLen);
                // Each of these base types has one width, but the shared readers accept two.
                // Passing -1 for a wrong length makes them throw instead of reading the other
                // format.
                case TdsType::Money: return ReadMoney(r, valueLen == 8 ? 8 : -1);
                case TdsType::Money4: return ReadMoney(r, valueLen == 4 ? 4 : -1);
                case TdsType::DateTime: return ReadDateTimeN(r, valueLen == 8 ? 8 : -1);
                case TdsType::DateTime4: return ReadDateTimeN(r, valueLen == 4 ? 4 : -1);
                case TdsType::Guid: return ReadGuid(r, valueLen);
                case TdsType::DateN: return ReadDateTimeFamily(r, base, 0, valueLen);
                default: break;
            }
            ThrowProtocolError(QStringLiteral("a sql_variant value of the wrong length"));
        }
        case TdsType::TimeN:
        case TdsType::DateTime2N:
        case TdsType::DateTimeOffsetN: {
            if (propLen != 1) ThrowProtocolError(QStringLiteral("sql_variant time properties"));
            // The scale is taken from the properties as it is; ReadDateTimeFamily checks it before
            // using it.
            const uint8_t scale = r.U8();
            return ReadDateTimeFamily(r, base, scale, valueLen);
        }
        case TdsType::DecimalN:
        case TdsType::NumericN: {
            if (propLen != 2) ThrowProtocolError(QStringLiteral("sql_variant decimal properties"));
            // The precision is consumed to reach the scale, but the value does not depend on it.
            r.U8();
            const uint8_t scale = r.U8();
            return ReadDecimal(r, valueLen, scale);
        }
        case TdsType::BigVarBinary:
        case TdsType::BigBinary: {
            if (propLen != 2) ThrowProtocolError(QStringLiteral("sql_variant binary properties"));
            // The declared maximum length is skipped, since the actual length comes from the
            // variant's total.
            r.U16();
            return r.Bytes(valueLen);
        }
        case TdsType::BigVarChar:
        case TdsType::BigChar:
        case TdsType::NVarChar:
        case TdsType::NChar: {
            // Seven bytes are a five-byte collation and a two-byte maximum length. The collation
            // matters for the single-byte types, whose code page it names.
            if (propLen != 7) ThrowProtocolError(QStringLiteral("sql_variant text properties"));
            const Collation c = Collation::Read(r);
            r.U16();
            if (base == TdsType::NVarChar || base == TdsType::NChar) {
                if (valueLen % 2) ThrowProtocolError(QStringLiteral("an odd UTF-16 length"));
                return r.Utf16(valueLen / 2);
            }
            return DecodeText(r.Bytes(valueLen), c);
        }
        default: ThrowProtocolError(QStringLiteral("a sql_variant of base type 0x%1").arg(int(base), 2, 16, QLatin1Char('0')));
    }
}

// Makes the final value from bytes already gathered: UTF-16 types become text, single-byte types
// are decoded by the column's collation, and the rest, such as binary and image, stay bytes.
CellValue TextOrBytes(const TypeInfo& type, const QByteArray& raw) {
    switch (type.Type) {
        case TdsType::NVarChar:
        case TdsType::NChar:
        case TdsType::NText:
        case TdsType::Xml: {
            if (raw.size() % 2) ThrowProtocolError(QStringLiteral("an odd UTF-16 length"));
            WireReader sub(raw);
            return sub.Utf16(raw.size() / 2);
        }
        case TdsType::BigVarChar:
        case TdsType::BigChar:
        case TdsType::Text:
        case TdsType::VarChar:
        case TdsType::Char:
            return DecodeText(raw, type.Coll);
        default: return raw;
    }
}

// Little-endian UTF-16 bytes onto the end of a text; an odd byte waits in `carry` for the next.
void AppendUtf16(QString& text, const QByteArray& bytes, int& carry) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    qsizetype i = 0;
    // A carry of -1 means none is waiting; otherwise it is the low byte of a split character.
    // Pieces 41 and 00 42 00 give A from the carried 0x41 with 00, then B.
    if (carry >= 0 && !bytes.isEmpty()) {
        text.append(QChar(static_cast<char16_t>(carry | (p[0] << 8))));
        carry = -1;
        i = 1;
    }
    const qsizetype units = (bytes.size() - i) / 2;
    const qsizetype at = text.size();
    // Growing the text first matters because it may move the buffer, so the write pointer is taken
    // afterwards.
    text.resize(at + units);
    QChar* out = text.data() + at;
    for (qsizetype k = 0; k < units; ++k, i += 2) out[k] = QChar(static_cast<char16_t>(p[i] | (p[i + 1] << 8)));
    if (i < bytes.size()) carry = p[i];
}

// A long (PLP) value after its total length, read chunk by chunk in slices so that it is never
// held twice: UTF-16 text goes straight into its string, other values into one byte array.
CellValue ReadPlp(WireReader& r, const TypeInfo& t, uint64_t total) {
    constexpr qsizetype Slice = qsizetype(1) << 16;
    // Chunk boundaries need not fall between characters, so UTF-16 goes through the carry, while
    // single-byte text is collected whole and decoded once at the end.
    const bool utf16 = t.Type == TdsType::NVarChar || t.Type == TdsType::NChar || t.Type == TdsType::Xml;
    QString text;
    QByteArray raw;
    int carry = -1;
    qsizetype received = 0;
    for (;;) {
        const uint32_t chunk = r.U32();
        if (chunk == 0) break;
        // Checked before any of the chunk is read, and in 64 bits so that the sum cannot wrap. The
        // announced total is not used to reserve memory.
        if (static_cast<uint64_t>(received) + chunk > static_cast<uint64_t>(WireReader::MaxValueBytes))
            ThrowProtocolError(QStringLiteral("a value larger than %1 bytes").arg(WireReader::MaxValueBytes));
        for (qsizetype left = chunk; left > 0;) {
            const qsizetype n = std::min(left, Slice);
            const QByteArray piece = r.Bytes(n);
            if (utf16) AppendUtf16(text, piece, carry);
            else raw.append(piece);
            left -= n;
            received += n;
        }
    }
    // All ones but the last bit, 0xFFFFFFFFFFFFFFFE, announces a length unknown in advance and is
    // exempt; any other total must equal the bytes received.
    if (total != ~uint64_t(0) - 1 && total != static_cast<uint64_t>(received))
        ThrowProtocolError(QStringLiteral("a long value whose chunks do not add up to its length"));
    if (!utf16) return TextOrBytes(t, raw);
    if (carry >= 0) ThrowProtocolError(QStringLiteral("an odd UTF-16 length"));
    if (text.isNull()) text = QStringLiteral("");  // empty, as the whole-value path gives it
    return text;
}

}  // namespace

// Fixed-length types have no prefix and take their width from the type record. The others start
// with a length whose size and null marker depend on the type family, so the type must be the one
// the server declared or the reader loses its place.
CellValue ReadValue(WireReader& r, const TypeInfo& t) {
    switch (t.Type) {
        case TdsType::Null: return {};
        case TdsType::Int1:
        case TdsType::Int2:
        case TdsType::Int4:
        case TdsType::Int8: return ReadInt(r, int(t.Length));
        case TdsType::Bit: return r.U8() != 0;
        case TdsType::Float4:
        case TdsType::Float8: return ReadFloat(r, int(t.Length));
        case TdsType::Money:
        case TdsType::Money4: return ReadMoney(r, int(t.Length));
        case TdsType::DateTime: return ReadDateTime(r);
        case TdsType::DateTime4: return ReadSmallDateTime(r);
        case TdsType::Guid:
        case TdsType::IntN:
        case TdsType::BitN:
        case TdsType::FloatN:
        case TdsType::MoneyN:
        case TdsType::DateTimeN:
        case TdsType::Decimal:
        case TdsType::Numeric:
        case TdsType::DecimalN:
        case TdsType::NumericN:
        case TdsType::DateN:
        case TdsType::TimeN:
        case TdsType::DateTime2N:
        case TdsType::DateTimeOffsetN: {
            const uint8_t len = r.U8();
            // In this family zero length is the null marker, which works because none of these
            // types has an empty value.
            if (len == 0) return {};
            switch (t.Type) {
                case TdsType::Guid: return ReadGuid(r, len);
                case TdsType::IntN: return ReadInt(r, len);
                case TdsType::BitN:
                    if (len != 1) ThrowProtocolError(QStringLiteral("a bit of %1 bytes").arg(len));
                    return r.U8() != 0;
                case TdsType::FloatN: return ReadFloat(r, len);
                case TdsType::MoneyN: return ReadMoney(r, len);
                case TdsType::DateTimeN: return ReadDateTimeN(r, len);
                case TdsType::DateN:
                case TdsType::TimeN:
                case TdsType::DateTime2N:
                case TdsType::DateTimeOffsetN:
                    return ReadDateTimeFamily(r, t.Type, t.Scale, len);
                default: return ReadDecimal(r, len, t.Scale);
            }
        }
        case TdsType::Char:
        case TdsType::VarChar:
        case TdsType::Binary:
        case TdsType::VarBinary: {
            const uint8_t len = r.U8();
            // Here null is 0xFF, since a length of 0 is a valid empty text or binary value.
            if (len == 0xFF) return {};
            return TextOrBytes(t, r.Bytes(len));
        }
        case TdsType::BigVarBinary:
        case TdsType::BigBinary:
        case TdsType::BigVarChar:
        case TdsType::BigChar:
        case TdsType::NVarChar:
        case TdsType::NChar:
        case TdsType::Xml:
        case TdsType::Udt: {
            if (t.IsPlp()) {
                // Peek at the total length for the null marker without consuming the chunks.
                const uint64_t total = r.U64();
                // All ones is null for chunked values; it differs by one from the unknown-length
                // marker that ReadPlp accepts.
                if (total == ~uint64_t(0)) return {};
                return ReadPlp(r, t, total);
            }
            const uint16_t len = r.U16();
            if (len == 0xFFFF) return {};
            // Unicode text straight from the wire buffer, without an intermediate copy.
            if ((t.Type == TdsType::NVarChar || t.Type == TdsType::NChar) && len % 2 == 0) return r.Utf16(len / 2);
            return TextOrBytes(t, r.Bytes(len));
        }
        case TdsType::Text:
        case TdsType::NText:
        case TdsType::Image: {
            const uint8_t ptrLen = r.U8();
            // These types start with a text pointer, and a zero-length pointer means null.
            // Otherwise the pointer and timestamp are stepped over to reach the data length.
            if (ptrLen == 0) return {};
            r.Skip(ptrLen);
            r.Skip(8);  // timestamp
            const uint32_t len = r.U32();
            return TextOrBytes(t, r.Bytes(static_cast<qsizetype>(len)));
        }
        case TdsType::Variant: {
            const uint32_t len = r.U32();
            if (len == 0) return {};
            // A declared length of 0 means no limit is known, so the comparison is left out.
            if (len > t.Length && t.Length != 0) ThrowProtocolError(QStringLiteral("a sql_variant longer than declared"));
            return ReadVariant(r, len);
        }
    }
    // Reached when the type holds a number outside the enumerators, as each of those returns or
    // throws above.
    ThrowProtocolError(QStringLiteral("an unknown data type"));
}

namespace {

// A value of a kind that may already be held: assigned in place when it is.
template <class T>
void Put(CellValue& value, T v) {
    if (auto* held = std::get_if<T>(&value)) *held = v;
    else value = v;
}

// A value that `make` gives, made right in the place of the one held when that is of its kind,
// with no copy through a temporary; `make` checks all before it makes the value.
template <class T, class Make>
void PutMade(CellValue& value, Make make) {
    // The new object is built over the old one without running a destructor, which is only allowed
    // for such types. If make throws, the cell still holds its former value.
    static_assert(std::is_trivially_destructible_v<T>);
    if (auto* held = std::get_if<T>(&value)) ::new (static_cast<void*>(held)) T(make());
    else value.template emplace<T>(make());
}

// Single-byte text of a collation that keeps ASCII as it is: pure ASCII is widened straight into
// the text held, and anything else goes through the code page's converter.
void ReadAnsiInto(WireReader& r, const TypeInfo& t, uint16_t len, CellValue& value) {
    const uint8_t* p = r.Take(len);
    // Empty text counts as not ASCII here, so it takes the DecodeText route.
    bool ascii = len > 0;
    for (uint16_t i = 0; i < len && ascii; ++i) ascii = p[i] < 0x80;
    if (!ascii) {
        value = DecodeText(QByteArray(reinterpret_cast<const char*>(p), len), t.Coll);
        return;
    }
    auto* text = std::get_if<QString>(&value);
    // The held text is reused only when nothing else shares its buffer and the new text fits.
    // Writing to a shared one would force Qt to copy old characters that are about to be
    // overwritten.
    if (!text || !text->isDetached() || text->capacity() < len) {
        value = QString::fromLatin1(reinterpret_cast<const char*>(p), len);
        return;
    }
    if (text->size() != len) text->resize(len);
    QChar* out = text->data();
    for (uint16_t i = 0; i < len; ++i) out[i] = QChar(static_cast<char16_t>(p[i]));
}

// The paths of the common types, inline in the row's loop; false when the value is not one
// the path reads (read as a whole value by the caller instead).
inline bool ReadCommonInto(WireReader& r, const TypeInfo& t, RowColumn::Path way, CellValue& value) {
    switch (way) {
        case RowColumn::Path::Int4:
            Put(value, r.I32());
            return true;
        case RowColumn::Path::Int8:
            Put(value, r.I64());
            return true;
        case RowColumn::Path::IntN: {
            const uint8_t len = r.U8();
            // The two widths with their own branch are assigned in place; lengths 1 and 2, and the
            // error for invalid ones, are left to ReadInt.
            if (len == 4) Put(value, r.I32());
            else if (len == 8) Put(value, r.I64());
            else if (len == 0) value = std::monostate{};
            else value = ReadInt(r, len);
            return true;
        }
        case RowColumn::Path::Decimal: {
            const uint8_t len = r.U8();
            if (len == 0) value = std::monostate{};
            else PutMade<Tarvelin::Decimal>(value, [&] { return ReadDecimal(r, len, t.Scale); });
            return true;
        }
        case RowColumn::Path::DateTime2: {
            const uint8_t len = r.U8();
            if (len == 0) value = std::monostate{};
            else PutMade<Tarvelin::DateTime>(value, [&] { return Tarvelin::DateTime(DateTime2Ticks(r, t.Scale, len)); });
            return true;
        }
        case RowColumn::Path::UnicodeText: {
            const uint16_t len = r.U16();
            if (len == 0xFFFF) {
                value = std::monostate{};
            } else if (len % 2 == 0) {
                // Text from the row before is handed over to be refilled; a cell holding null or
                // another kind gets a new string.
                if (auto* text = std::get_if<QString>(&value)) r.Utf16Into(*text, len / 2);
                else value = r.Utf16(len / 2);
            } else {
                value = TextOrBytes(t, r.Bytes(len));
            }
            return true;
        }
        case RowColumn::Path::AnsiText: {
            const uint16_t len = r.U16();
            if (len == 0xFFFF) value = std::monostate{};
            else ReadAnsiInto(r, t, len, value);
            return true;
        }
        // Must return without having read a byte, because the caller then runs ReadValue from the
        // same position.
        case RowColumn::Path::Other: break;
    }
    return false;
}

RowColumn::Path PathOf(const TypeInfo& t) {
    using Path = RowColumn::Path;
    switch (t.Type) {
        // The short path reads four bytes whatever the record says, so a record with another
        // length is sent to ReadValue, which honours it.
        case TdsType::Int4: return t.Length == 4 ? Path::Int4 : Path::Other;
        case TdsType::Int8: return t.Length == 8 ? Path::Int8 : Path::Other;
        case TdsType::IntN: return Path::IntN;
        case TdsType::DecimalN:
        case TdsType::NumericN: return Path::Decimal;
        case TdsType::DateTime2N: return Path::DateTime2;
        case TdsType::NVarChar:
        // Max types have an eight-byte total and chunks instead of a two-byte length, so the short
        // text path would misread them.
        case TdsType::NChar: return t.IsPlp() ? Path::Other : Path::UnicodeText;
        case TdsType::BigVarChar:
        case TdsType::BigChar:
            // Widening bytes directly is right only where values below 0x80 mean ASCII in the
            // collation's code page; others need the converter for each value.
            return !t.IsPlp() && DecodesAscii(t.Coll) ? Path::AnsiText : Path::Other;
        default: return Path::Other;
    }
}

}  // namespace

// Fixes the path once per column, so that ReadRowInto need not work it out again for each row.
RowColumn RowColumnOf(const TypeInfo& t) { return RowColumn{t, PathOf(t)}; }

void ReadValueInto(WireReader& r, const TypeInfo& t, CellValue& value) {
    if (!ReadCommonInto(r, t, PathOf(t), value)) value = ReadValue(r, t);
}

// Fills n cells in column order and may be given the previous row's values to reuse. A protocol
// error part way leaves the earlier cells new and the later ones old.
void ReadRowInto(WireReader& r, const RowColumn* columns, qsizetype n, const uint8_t* nulls, CellValue* values) {
    for (qsizetype i = 0; i < n; ++i) {
        // With a null bitmap, a marked column has no bytes in the row, so nothing is read for it.
        // Bits run from the lowest up: column 10 is byte 1, mask 0x04. Without a bitmap, nulls are
        // found from each value's own marker.
        if (nulls && (nulls[i / 8] & (1u << (i % 8)))) values[i] = std::monostate{};
        else if (!ReadCommonInto(r, columns[i].Type, columns[i].Way, values[i])) values[i] = ReadValue(r, columns[i].Type);
    }
}

}  // namespace Tarvelin::Tds
