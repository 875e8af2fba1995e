/*
 * Converts TDS values between their wire form and CellValue, guided by a TypeInfo from
 * ReadTypeInfo or the Types factories. ReadValue handles null markers and lengths, then passes the
 * bytes to a helper for the type family; WriteValue mirrors it, first viewing the value as an
 * integer, decimal, double, text or tick count. Malformed input goes to ThrowProtocolError, while
 * an outgoing value of the wrong kind or range throws ArgumentError or OverflowError. Reads must
 * consume exact byte counts, since the next column starts where the last one stopped. The one
 * changing state is a cache of text decoders per thread.
 */
#include "tds/TypeCodec.h"

#include "base/Error.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace Tarvelin::Tds {

namespace {

using UInt128 = Decimal::UInt128;

// The order of the tests matters: 51 to 54 lie inside 40 to 61 and must be tested first. So 52
// gives 1252, while 49 and 55 give 850. Ids outside the listed ranges fall back to 1252. CodePage
// calls this for a nonzero sort id; with zero it goes by the locale instead.
int CodePageOfSortId(uint8_t id) {
    if (id >= 30 && id <= 34) return 437;
    if (id >= 51 && id <= 54) return 1252;
    if (id >= 40 && id <= 61) return 850;
    if (id >= 80 && id <= 96) return 1250;
    if (id >= 104 && id <= 108) return 1251;
    if (id >= 112 && id <= 124) return 1253;
    if (id >= 128 && id <= 130) return 1254;
    if (id >= 136 && id <= 138) return 1255;
    if (id >= 144 && id <= 146) return 1256;
    if (id >= 152 && id <= 160) return 1257;
    if (id == 192 || id == 193 || id == 200) return 932;
    if (id == 194 || id == 195) return 949;
    if (id == 196 || id == 197) return 950;
    if (id == 198 || id == 199) return 936;
    return 1252;
}

// Whole locale ids come first, for languages whose script or character set depends on the region;
// what is left is looked up by language alone. Serbian shows why: 0x0C1A is listed as Cyrillic and
// gives 1251, while 0x081A is not listed, falls through to language 0x1A and gives 1250.
int CodePageOfLcid(uint32_t lcid) {
    switch (lcid) {
    case 0x0404: case 0x0C04: case 0x1404: case 0x7C04: return 950;
    case 0x0804: case 0x1004: return 936;
    case 0x0C1A: case 0x1C1A: case 0x201A: case 0x281A: case 0x301A: return 1251;  // Cyrillic Serbian, Bosnian
    case 0x042C: case 0x0443: return 1254;  // Latin Azeri, Uzbek
    case 0x082C: case 0x0843: return 1251;  // Cyrillic Azeri, Uzbek
    default: break;
    }
    // The low ten bits are the primary language, without the region. 0x0409 becomes 0x09, which
    // has no case, and so gives 1252.
    switch (lcid & 0x3FF) {
    case 0x05: case 0x0E: case 0x15: case 0x18: case 0x1A: case 0x1B: case 0x1C: case 0x24: case 0x42:
        return 1250;
    case 0x02: case 0x19: case 0x22: case 0x23: case 0x2F: case 0x3F: case 0x40: case 0x44: case 0x50:
    case 0x6D: case 0x85:
        return 1251;
    case 0x08: return 1253;
    case 0x1F: return 1254;
    case 0x0D: return 1255;
    case 0x01: case 0x20: case 0x29: case 0x63: case 0x8C: case 0x92: return 1256;
    case 0x25: case 0x26: case 0x27: return 1257;
    case 0x2A: return 1258;
    case 0x1E: return 874;
    case 0x11: return 932;
    case 0x12: return 949;
    case 0x04: return 936;
    default: return 1252;
    }
}

// The names are those handed to Qt's converters. A null result makes the callers build an invalid
// converter, which DecodeText and EncodeText report as NotSupportedError; a new code page
// therefore needs an entry here as well as in the tables above.
const char* EncodingName(int codePage) {
    switch (codePage) {
    case 65001: return "UTF-8";
    case 437: return "IBM437";
    case 850: return "IBM850";
    case 874: return "windows-874";
    case 932: return "Shift_JIS";
    case 936: return "GBK";
    case 949: return "cp949";
    case 950: return "Big5";
    case 1250: return "windows-1250";
    case 1251: return "windows-1251";
    case 1252: return "windows-1252";
    case 1253: return "windows-1253";
    case 1254: return "windows-1254";
    case 1255: return "windows-1255";
    case 1256: return "windows-1256";
    case 1257: return "windows-1257";
    case 1258: return "windows-1258";
    default: return nullptr;
    }
}

[[noreturn]] void ThrowCannotSend(const CellValue& value, const TypeInfo& type) {
    // Indexed by the variant's alternative number, so the names must stand in the order of
    // CellValue's alternatives. An alternative added there needs a name here, or the lookup would
    // run past the array.
    static const char* const kinds[] = {"null", "text", "byte", "short", "int", "long", "decimal", "float",
                                        "double", "boolean", "bytes", "date-time", "date-time-offset",
                                        "time span", "guid", "other value"};
    throw ArgumentError(QStringLiteral("A %1 value cannot be sent as %2.")
                            .arg(QLatin1String(kinds[value.index()]), TypeDeclaration(type)));
}

[[noreturn]] void ThrowOutOfRange(const TypeInfo& type) {
    throw OverflowError(QStringLiteral("A value is out of the range of %1.").arg(TypeDeclaration(type)));
}

// One sign byte plus 4, 8, 12 or 16 bytes of magnitude. The limits are the digits that surely fit:
// 999,999,999 is below 2^32, so precision 9 takes 1 + 4 bytes, while precision 10 moves to 1 + 8.
int DecimalBytes(int precision) {
    if (precision <= 9) return 5;
    if (precision <= 19) return 9;
    if (precision <= 28) return 13;
    return 17;
}

// 10^n for the scales of time and money; a table, since values are read by the million.
constexpr std::array<int64_t, 19> PowersOf10 = [] {
    std::array<int64_t, 19> powers{};
    powers[0] = 1;
    for (size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
    return powers;
}();

// The table covers 0 to 18, and 10^18 is the largest power of ten an int64_t holds. A negative n
// skips both the table and the loop and gives 1.
int64_t Pow10(int n) {
    if (n >= 0 && n < static_cast<int>(PowersOf10.size())) return PowersOf10[static_cast<size_t>(n)];
    int64_t v = 1;
    while (n-- > 0) v *= 10;
    return v;
}

// Whole-number view of a value for the integer, bit and money types.
std::optional<int64_t> AsInt64(const CellValue& v) {
    switch (KindOf(v)) {
    case CellKind::UInt8: return std::get<uint8_t>(v);
    case CellKind::Int16: return std::get<int16_t>(v);
    case CellKind::Int32: return std::get<int32_t>(v);
    case CellKind::Int64: return std::get<int64_t>(v);
    case CellKind::Boolean: return std::get<bool>(v) ? 1 : 0;
    case CellKind::Decimal: {
        const auto& d = std::get<Tarvelin::Decimal>(v);
        // A decimal counts as an integer if cutting its fraction changes nothing: 3.00 passes, 3.5
        // gives no value. The result of ToInt64 is passed on, empty when it has none.
        if (d.Scale() != 0 && d != d.Truncate(0)) return std::nullopt;
        return d.ToInt64();
    }
    // Floats are refused here even when whole, so a double cannot be written to an integer column.
    default: return std::nullopt;
    }
}

std::optional<Tarvelin::Decimal> AsDecimal(const CellValue& v) {
    switch (KindOf(v)) {
    case CellKind::Decimal: return std::get<Tarvelin::Decimal>(v);
    case CellKind::Float32: return Tarvelin::Decimal::FromFloat(std::get<float>(v));
    case CellKind::Float64: return Tarvelin::Decimal::FromDouble(std::get<double>(v));
    // Integers and booleans go through AsInt64, so true becomes 1. Text is not parsed: it gives no
    // value and the writers throw.
    default: {
        auto i = AsInt64(v);
        if (i) return Tarvelin::Decimal(*i);
        return std::nullopt;
    }
    }
}

std::optional<double> AsDouble(const CellValue& v) {
    switch (KindOf(v)) {
    case CellKind::Float32: return std::get<float>(v);
    case CellKind::Float64: return std::get<double>(v);
    case CellKind::Decimal: return std::get<Tarvelin::Decimal>(v).ToDouble();
    default: {
        auto i = AsInt64(v);
        // A double holds 53 bits of mantissa, so an integer beyond 2^53 may lose its last digits.
        if (i) return static_cast<double>(*i);
        return std::nullopt;
    }
    }
}

// Numbers, dates and bytes give no text. A text column therefore refuses them instead of receiving
// them in some chosen format; the caller has to format them first.
std::optional<QString> AsText(const CellValue& v) {
    switch (KindOf(v)) {
    case CellKind::Text: return std::get<QString>(v);
    case CellKind::Other: return std::get<OtherValue>(v).Text;
    case CellKind::Guid: return std::get<Tarvelin::Guid>(v).ToString();
    default: return std::nullopt;
    }
}

// Clock ticks (from 0001-01-01) of a date-time value; a DateTimeOffset gives its UTC ticks
// when `utc` is set and its clock otherwise.
std::optional<int64_t> AsTicks(const CellValue& v, bool utc) {
    switch (KindOf(v)) {
    case CellKind::DateTime: return std::get<Tarvelin::DateTime>(v).Ticks();
    case CellKind::DateTimeOffset: {
        const auto& o = std::get<Tarvelin::DateTimeOffset>(v);
        int64_t clock = o.ClockDateTime().Ticks();
        // The clock runs ahead of UTC by the offset: 10:00 at +120 minutes is 08:00 UTC. The
        // result can fall below zero or past the last date near the ends of the range, which
        // SplitTicks checks.
        return utc ? clock - int64_t(o.OffsetMinutes()) * TimeSpan::TicksPerMinute : clock;
    }
    default: return std::nullopt;
    }
}

// A time of day in 10^-scale second units, rounded half up; may reach a whole day.
uint64_t TimeUnits(int64_t ticksOfDay, int scale) {
    // A tick is 10^-7 seconds, so scale 3 divides by 10^4. 12,345,678 ticks, or 1.2345678 seconds,
    // become (12,345,678 + 5,000) / 10,000 = 1,235 units. At scale 7 the divisor is 1 and nothing
    // is rounded.
    const int64_t div = Pow10(7 - scale);
    return static_cast<uint64_t>((ticksOfDay + div / 2) / div);
}

void WriteTimeUnits(ByteWriter& w, uint64_t units, int scale) { w.UIntN(units, TimeByteLength(scale)); }

// Splits ticks into days and the ticks of the day, rounded to the scale with the carry.
std::pair<int64_t, uint64_t> SplitTicks(int64_t ticks, int scale, const TypeInfo& type) {
    // Tested before dividing, because ticks shifted to UTC may be negative and would give a
    // negative day and remainder.
    if (ticks < 0 || ticks > Tarvelin::DateTime::MaxTicks) ThrowOutOfRange(type);
    int64_t days = ticks / TimeSpan::TicksPerDay;
    uint64_t units = TimeUnits(ticks % TimeSpan::TicksPerDay, scale);
    const uint64_t perDay = static_cast<uint64_t>(86400) * static_cast<uint64_t>(Pow10(scale));
    // Rounding can fill the day: 23:59:59.9999999 at scale 0 gives 86,400 units, which is no valid
    // time. It becomes 0 units on the next day.
    if (units >= perDay) {
        // Rounding up the last instant of 9999-12-31 would leave the range: keep the largest.
        if (days >= 3652058) units = perDay - 1;
        else { units -= perDay; ++days; }
    }
    return {days, units};
}

// The wire holds a sign byte and then len - 1 bytes of magnitude, lowest part first. For len 13
// the first 8 bytes are the low half and the other 4 are shifted up by 64 bits; for len 5 there
// are just 4 bytes and no high half.
CellValue ReadDecimal(WireReader& r, int len, int scale) {
    if (len < 5 || len > 17) ThrowProtocolError(QStringLiteral("a decimal of %1 bytes").arg(len));
    static const UInt128 Limit = Tarvelin::Decimal::Pow10(38);
    const uint8_t sign = r.U8();
    const int low = std::min(len - 1, 8);
    UInt128 mag = r.UIntN(low);
    if (len - 1 > 8) mag |= static_cast<UInt128>(r.UIntN(len - 1 - 8)) << 64;
    // ReadTypeInfo has checked a column's scale, but a sql_variant brings its own in the value, so
    // it is tested here too. A magnitude of 10^38 or more would need 39 digits.
    if (scale > 38 || mag >= Limit)
        ThrowProtocolError(QStringLiteral("a decimal out of range"));
    // A sign byte of 0 means negative. Zero is made positive whatever its sign byte says, so that
    // there is one form of it.
    return Tarvelin::Decimal::FromParts(sign == 0 && mag != 0, mag, scale);
}

CellValue MoneyValue(int64_t tenThousandths) {
    const bool neg = tenThousandths < 0;
    // The smallest int64_t has no positive counterpart, so negating it directly would overflow.
    // Adding 1 first and giving it back after the conversion avoids this: for -5 it is -(-4) + 1 =
    // 5. With scale 4, 12,345 becomes 1.2345.
    const UInt128 mag = neg ? static_cast<UInt128>(-(tenThousandths + 1)) + 1 : static_cast<UInt128>(tenThousandths);
    return Tarvelin::Decimal::FromParts(neg && mag != 0, mag, 4);
}

// Turns ticks into a date with a range test, which the readers below rely on for sums of days and
// time they have not tested themselves.
CellValue DateTimeFrom(int64_t ticks) {
    if (ticks < 0 || ticks > Tarvelin::DateTime::MaxTicks) ThrowProtocolError(QStringLiteral("a date out of range"));
    return Tarvelin::DateTime(ticks);
}

int64_t ReadTimeTicks(WireReader& r, int scale) {
    if (scale > 7) ThrowProtocolError(QStringLiteral("a time scale of %1").arg(scale));
    const uint64_t units = r.UIntN(TimeByteLength(scale));
    // The product cannot wrap: five bytes are multiplied by at most 100, and three bytes by at
    // most 10^7, both far below 2^64. At scale 3, 1,235 units give 12,350,000 ticks.
    const uint64_t ticks = units * static_cast<uint64_t>(Pow10(7 - scale));
    // The units may fill their bytes beyond a day: three bytes reach 16,777,215 seconds at scale
    // 0, but a day has 86,400.
    if (ticks >= static_cast<uint64_t>(TimeSpan::TicksPerDay)) ThrowProtocolError(QStringLiteral("a time past one day"));
    return static_cast<int64_t>(ticks);
}

CellValue ReadDateTime(WireReader& r) {
    const int32_t days = r.I32();
    // The time counts three-hundredths of a second, so a day has 25,920,000 of them.
    const uint32_t t300 = r.U32();
    if (t300 >= 300u * 86400u) ThrowProtocolError(QStringLiteral("a datetime time past one day"));
    // Days far outside 0001..9999 would overflow the tick count below.
    constexpr int64_t DaysBefore1900 = TicksAt1900 / TimeSpan::TicksPerDay;
    // Days are signed and count from 1900-01-01, so negative ones are valid down to 0001-01-01.
    if (days < -DaysBefore1900 || days > Tarvelin::DateTime::MaxTicks / TimeSpan::TicksPerDay - DaysBefore1900)
        ThrowProtocolError(QStringLiteral("a date out of range"));
    // One unit is 10/3 milliseconds; the result is rounded to whole milliseconds, in integers.
    // Units 1, 2 and 3 give 23/6 = 3, 43/6 = 7 and 63/6 = 10, the familiar .003, .007 and .010
    // endings of datetime.
    const int64_t ms = (20 * static_cast<int64_t>(t300) + 3) / 6;
    return DateTimeFrom(TicksAt1900 + days * TimeSpan::TicksPerDay + ms * TimeSpan::TicksPerMillisecond);
}

// Both fields are unsigned 16-bit numbers, days since 1900 and minutes of the day, so the date
// cannot lie before 1900 and the sum cannot overflow.
CellValue ReadSmallDateTime(WireReader& r) {
    const uint16_t days = r.U16();
    const uint16_t minutes = r.U16();
    if (minutes >= 1440) ThrowProtocolError(QStringLiteral("a smalldatetime past one day"));
    return DateTimeFrom(TicksAt1900 + days * TimeSpan::TicksPerDay + minutes * TimeSpan::TicksPerMinute);
}

CellValue ReadFloat(WireReader& r, int len) {
    if (len == 4) {
        uint32_t bits = r.U32();
        float f;
        // The bits are copied, not converted: the wire holds the IEEE pattern as an integer, and
        // memcpy moves it into the float without breaking the aliasing rules.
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

// The width decides which alternative the CellValue holds, and KindOfType must agree with it. One
// byte is unsigned, 0 to 255; the wider ones are signed.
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
        // The eight-byte form sends its high half first, although each half is read as an ordinary
        // U32. Reading it as one U64 would swap the halves. hi 1 and lo 0 give 4,294,967,296
        // units, which is 429,496.7296.
        const uint64_t hi = r.U32();
        const uint64_t lo = r.U32();
        return MoneyValue(static_cast<int64_t>((hi << 32) | lo));
    }
    ThrowProtocolError(QStringLiteral("a money value of %1 bytes").arg(len));
}

CellValue ReadDateTimeN(WireReader& r, int len) {
    if (len == 4) return ReadSmallDateTime(r);
    if (len == 8) return ReadDateTime(r);
    ThrowProtocolError(QStringLiteral("a datetime of %1 bytes").arg(len));
}

CellValue ReadGuid(WireReader& r, int len) {
    // The length is tested first because the result of FromBytes is dereferenced without a check.
    if (len != 16) ThrowProtocolError(QStringLiteral("a uniqueidentifier of %1 bytes").arg(len));
    return *Tarvelin::Guid::FromBytes(r.Bytes(16));
}

// A value of a date or time type whose byte length was already read.
CellValue ReadDateTimeFamily(WireReader& r, TdsType t, int scale, int len) {
    const int timeLen = t == TdsType::DateN ? 0 : TimeByteLength(scale);
    // The length has to match the type and scale exactly. At scale 7 a time takes 5 bytes, a
    // datetime2 8 and a datetimeoffset 10; a date takes 3 and has no scale.
    const int expected = t == TdsType::DateN ? 3 : t == TdsType::TimeN ? timeLen
                         : t == TdsType::DateTime2N ? timeLen + 3 : timeLen + 5;
    if (scale > 7 || len != expected) ThrowProtocolError(QStringLiteral("a date or time value of %1 bytes").arg(len));
    if (t == TdsType::TimeN) return TimeSpan(ReadTimeTicks(r, scale));
    int64_t timeTicks = 0;
    if (t != TdsType::DateN) timeTicks = ReadTimeTicks(r, scale);
    // The day number follows the time on the wire, so the time must be read first. It counts from
    // 0001-01-01, and 3,652,058 is 9999-12-31.
    const int64_t days = static_cast<int64_t>(r.UIntN(3));
    if (days > 3652058) ThrowProtocolError(QStringLiteral("a date past 9999-12-31"));
    const int64_t ticks = days * TimeSpan::TicksPerDay + timeTicks;
    if (t != TdsType::DateTimeOffsetN) return DateTimeFrom(ticks);
    const int16_t offset = r.I16();
    // 840 minutes are 14 hours, the widest offset accepted either way.
    if (offset < -840 || offset > 840) ThrowProtocolError(QStringLiteral("a time-zone offset of %1 minutes").arg(offset));
    // The date and time on the wire are UTC, so the offset is added to get the local clock: 08:00
    // with offset 120 gives 10:00. The sum is tested again, as the shift can cross either end of
    // the range.
    const int64_t clock = ticks + int64_t(offset) * TimeSpan::TicksPerMinute;
    if (clock < 0 || clock > Tarvelin::DateTime::MaxTicks) ThrowProtocolError(QStringLiteral("a date out of range"));
    return Tarvelin::DateTimeOffset(Tarvelin::DateTime(clock), offset);
}

// A sql_variant describes itself: base type, property length, properties, value. ReadValue has
// already taken a length of 0 as null, so at least the two header bytes are needed here. For four
// characters of nvarchar, len is 2 + 7 + 8 = 17, which leaves a valueLen of 8.
CellValue ReadVariant(WireReader& r, uint32_t len) {
    if (len < 2) ThrowProtocolError(QStringLiteral("a sql_variant of %1 bytes").arg(len));
    const auto base = static_cast<TdsType>(r.U8());
    const uint8_t propLen = r.U8();
    // Must come before the subtraction below, which is unsigned and would wrap.
    if (propLen + 2u > len) ThrowProtocolError(QStringLiteral("sql_variant properties past its end"));
    const int valueLen = static_cast<int>(len - 2 - propLen);
    switch (base) {
    case TdsType::Int1: case TdsType::Int2: case TdsType::Int4: case TdsType::Int8:
    case TdsType::Bit: case TdsType::Float4: case TdsType::Float8: case TdsType::Money: case TdsType::Money4:
    case TdsType::DateTime: case TdsType::DateTime4: case TdsType::Guid: case TdsType::DateN: {
        // These base types have a fixed layout and no properties. In the inner switch, a break
        // means the value has the wrong length and leads to the throw after it.
        if (propLen != 0) ThrowProtocolError(QStringLiteral("unexpected sql_variant properties"));
        switch (base) {
        case TdsType::Bit:
            if (valueLen != 1) break;
            return r.U8() != 0;
        case TdsType::Int1: case TdsType::Int2: case TdsType::Int4: case TdsType::Int8: {
            const int need = base == TdsType::Int1 ? 1 : base == TdsType::Int2 ? 2 : base == TdsType::Int4 ? 4 : 8;
            if (valueLen != need) break;
            return ReadInt(r, valueLen);
        }
        case TdsType::Float4: case TdsType::Float8: return ReadFloat(r, valueLen);
        // The helper takes both 4 and 8 bytes, but the base type allows just one of them. Passing
        // -1 for another length makes the helper throw, so four bytes are not read as money.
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
    case TdsType::TimeN: case TdsType::DateTime2N: case TdsType::DateTimeOffsetN: {
        if (propLen != 1) ThrowProtocolError(QStringLiteral("sql_variant time properties"));
        const uint8_t scale = r.U8();
        // The scale is a property byte here, not part of the column type, and valueLen does not
        // include it.
        return ReadDateTimeFamily(r, base, scale, valueLen);
    }
    case TdsType::DecimalN: case TdsType::NumericN: {
        if (propLen != 2) ThrowProtocolError(QStringLiteral("sql_variant decimal properties"));
        // The precision has to be consumed to reach the scale, but is not needed: ReadDecimal
        // limits the magnitude itself.
        r.U8();
        const uint8_t scale = r.U8();
        return ReadDecimal(r, valueLen, scale);
    }
    case TdsType::BigVarBinary: case TdsType::BigBinary: {
        if (propLen != 2) ThrowProtocolError(QStringLiteral("sql_variant binary properties"));
        // The declared maximum length is passed over; valueLen gives the real one.
        r.U16();
        return r.Bytes(valueLen);
    }
    case TdsType::BigVarChar: case TdsType::BigChar: case TdsType::NVarChar: case TdsType::NChar: {
        if (propLen != 7) ThrowProtocolError(QStringLiteral("sql_variant text properties"));
        // The seven property bytes are five of collation and two of maximum length. Unicode text
        // has them as well, so they are read before the two kinds part.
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

// Turns the complete bytes of a value into its cell: UTF-16 for the national types and xml, the
// collation's code page for the other text types, and the bytes unchanged for anything else, CLR
// types included.
CellValue TextOrBytes(const TypeInfo& type, const QByteArray& raw) {
    switch (type.Type) {
    case TdsType::NVarChar: case TdsType::NChar: case TdsType::NText: case TdsType::Xml: {
        if (raw.size() % 2) ThrowProtocolError(QStringLiteral("an odd UTF-16 length"));
        WireReader sub(raw);
        return sub.Utf16(raw.size() / 2);
    }
    case TdsType::BigVarChar: case TdsType::BigChar: case TdsType::Text: case TdsType::VarChar: case TdsType::Char:
        return DecodeText(raw, type.Coll);
    default: return raw;
    }
}

// Little-endian UTF-16 bytes onto the end of a text; an odd byte waits in `carry` for the next.
void AppendUtf16(QString& text, const QByteArray& bytes, int& carry) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    qsizetype i = 0;
    // carry is -1 when no byte waits, otherwise the low byte of a split character. If 0x41 ends
    // one piece and 00 42 00 is the next, the first byte completes 'A' and the rest gives 'B'. An
    // empty piece leaves carry as it was.
    if (carry >= 0 && !bytes.isEmpty()) {
        text.append(QChar(static_cast<char16_t>(carry | (p[0] << 8))));
        carry = -1;
        i = 1;
    }
    const qsizetype units = (bytes.size() - i) / 2;
    const qsizetype at = text.size();
    // The string grows once per piece and is then filled in place. The pointer is taken after the
    // resize, which may move the buffer.
    text.resize(at + units);
    QChar* out = text.data() + at;
    for (qsizetype k = 0; k < units; ++k, i += 2) out[k] = QChar(static_cast<char16_t>(p[i] | (p[i + 1] << 8)));
    if (i < bytes.size()) carry = p[i];
}

// A long (PLP) value after its total length, read chunk by chunk in slices so that it is never
// held twice: UTF-16 text goes straight into its string, other values into one byte array.
CellValue ReadPlp(WireReader& r, const TypeInfo& t, uint64_t total) {
    // 64 KiB at a time. A chunk can declare almost 4 GiB, and reading it in slices means that no
    // second buffer of that size is needed beside the result.
    constexpr qsizetype Slice = qsizetype(1) << 16;
    const bool utf16 = t.Type == TdsType::NVarChar || t.Type == TdsType::NChar || t.Type == TdsType::Xml;
    QString text;
    QByteArray raw;
    int carry = -1;
    qsizetype received = 0;
    for (;;) {
        const uint32_t chunk = r.U32();
        // A chunk length of zero ends the value; an empty value consists of this end alone.
        if (chunk == 0) break;
        // Tested before the chunk is read, and in 64 bits so that the sum cannot wrap.
        if (static_cast<uint64_t>(received) + chunk > static_cast<uint64_t>(WireReader::MaxValueBytes))
            ThrowProtocolError(QStringLiteral("a value larger than %1 bytes").arg(WireReader::MaxValueBytes));
        for (qsizetype left = chunk; left > 0;) {
            const qsizetype n = std::min(left, Slice);
            const QByteArray piece = r.Bytes(n);
            // Chunks may have odd lengths and split a character, so carry lives across both loops.
            if (utf16) AppendUtf16(text, piece, carry);
            else raw.append(piece);
            left -= n;
            received += n;
        }
    }
    // The second highest 64-bit number means that the sender did not know the total, so there is
    // nothing to compare. The highest is the null marker, which ReadValue has dealt with.
    if (total != ~uint64_t(0) - 1 && total != static_cast<uint64_t>(received))
        ThrowProtocolError(QStringLiteral("a long value whose chunks do not add up to its length"));
    if (!utf16) return TextOrBytes(t, raw);
    if (carry >= 0) ThrowProtocolError(QStringLiteral("an odd UTF-16 length"));
    if (text.isNull()) text = QStringLiteral("");  // empty, as the whole-value path gives it
    return text;
}

}  // namespace

// The smallest number of bytes that holds a day's units at the scale. Scale 2 has 8,640,000 units,
// below 2^24; scale 3 has 86,400,000 and needs a fourth byte. Scale 7 has 864,000,000,000, below
// 2^40.
int TimeByteLength(int scale) { return scale <= 2 ? 3 : scale <= 4 ? 4 : 5; }

// The UTF-8 flag wins over the sort id, and a nonzero sort id over the locale. Decoding and
// encoding both ask here, so they agree on the code page.
int Collation::CodePage() const {
    if (IsUtf8()) return 65001;
    if (SortId != 0) return CodePageOfSortId(SortId);
    return CodePageOfLcid(Lcid());
}

// Five bytes on the wire; Write must put them back in the same order.
Collation Collation::Read(WireReader& r) {
    Collation c;
    c.Info = r.U32();
    c.SortId = r.U8();
    return c;
}

void Collation::Write(ByteWriter& w) const {
    w.U32(Info);
    w.U8(SortId);
}

// Tells whether a value travels as a total and chunks instead of behind a short length. This also
// changes its null marker, so ReadValue, WriteNull and WriteLengthPrefixed all ask here. A length
// of 0xFFFF stands for (max); xml and CLR types have no short form.
bool TypeInfo::IsPlp() const {
    switch (Type) {
    case TdsType::Xml: case TdsType::Udt: return true;
    case TdsType::BigVarBinary: case TdsType::BigVarChar: case TdsType::NVarChar: return Length == 0xFFFF;
    default: return false;
    }
}

// Xml is left out here and in IsUnicode, although its values are read and written as UTF-16 text.
bool TypeInfo::IsCharType() const {
    switch (Type) {
    case TdsType::BigVarChar: case TdsType::BigChar: case TdsType::NVarChar: case TdsType::NChar:
    case TdsType::Text: case TdsType::NText: case TdsType::VarChar: case TdsType::Char: return true;
    default: return false;
    }
}

bool TypeInfo::IsUnicode() const {
    return Type == TdsType::NVarChar || Type == TdsType::NChar || Type == TdsType::NText;
}

namespace Types {
// The factories below give the nullable forms, such as IntN with a width. WriteNull refuses the
// fixed forms like Int4, which have no room for a null marker.
TypeInfo TinyInt() { return {TdsType::IntN, 1}; }
TypeInfo SmallInt() { return {TdsType::IntN, 2}; }
TypeInfo Int() { return {TdsType::IntN, 4}; }
TypeInfo BigInt() { return {TdsType::IntN, 8}; }
TypeInfo Bit() { return {TdsType::BitN, 1}; }
TypeInfo Real() { return {TdsType::FloatN, 4}; }
TypeInfo Float() { return {TdsType::FloatN, 8}; }
TypeInfo Decimal(int precision, int scale) {
    return {TdsType::DecimalN, static_cast<uint32_t>(DecimalBytes(precision)), static_cast<uint8_t>(precision),
            static_cast<uint8_t>(scale)};
}
TypeInfo Money() { return {TdsType::MoneyN, 8}; }
TypeInfo SmallMoney() { return {TdsType::MoneyN, 4}; }
TypeInfo NVarChar(int chars, Collation c) {
    // Length is in bytes, two per UTF-16 unit: 4,000 characters give 8,000. Zero, a negative
    // number or anything above 4,000 gives the (max) form.
    return {TdsType::NVarChar, chars <= 0 || chars > 4000 ? 0xFFFFu : static_cast<uint32_t>(chars * 2), 0, 0, c};
}
// Fixed-length types have no (max) form, so the length is taken as given and the caller must keep
// it in range.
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
// The time types leave Length at 0; their byte count follows from the scale, in
// DataLengthOfDateFamily.
TypeInfo Time(int scale) { return {TdsType::TimeN, 0, 0, static_cast<uint8_t>(scale)}; }
TypeInfo DateTime2(int scale) { return {TdsType::DateTime2N, 0, 0, static_cast<uint8_t>(scale)}; }
TypeInfo DateTimeOffset(int scale) { return {TdsType::DateTimeOffsetN, 0, 0, static_cast<uint8_t>(scale)}; }
TypeInfo DateTime() { return {TdsType::DateTimeN, 8}; }
TypeInfo SmallDateTime() { return {TdsType::DateTimeN, 4}; }
TypeInfo Xml() { return {TdsType::Xml, 0xFFFF}; }
// 8,009 is the longest body WriteVariant makes: 2 header bytes, 7 property bytes and 8,000 bytes
// of text.
TypeInfo Variant() { return {TdsType::Variant, 8009}; }
}  // namespace Types

// How many bytes follow the type byte depends on the type, so an unknown type cannot be skipped
// and has to throw. inColumnMetadata must be set for COLMETADATA, where text, ntext and image are
// followed by their table's name.
TypeInfo ReadTypeInfo(WireReader& r, bool inColumnMetadata) {
    TypeInfo t;
    t.Type = static_cast<TdsType>(r.U8());
    switch (t.Type) {
    case TdsType::Null: t.Length = 0; break;
    // Fixed types send no length. It is filled in here because ReadValue passes Length on to
    // ReadInt, ReadFloat and ReadMoney.
    case TdsType::Int1: case TdsType::Bit: t.Length = 1; break;
    case TdsType::Int2: t.Length = 2; break;
    case TdsType::Int4: case TdsType::DateTime4: case TdsType::Float4: case TdsType::Money4: t.Length = 4; break;
    case TdsType::Money: case TdsType::DateTime: case TdsType::Float8: case TdsType::Int8: t.Length = 8; break;
    case TdsType::Guid: case TdsType::IntN: case TdsType::BitN: case TdsType::FloatN: case TdsType::MoneyN:
    case TdsType::DateTimeN: case TdsType::Char: case TdsType::VarChar: case TdsType::Binary:
    case TdsType::VarBinary:
        t.Length = r.U8();
        // These one-byte-length text types bring no collation, yet TextOrBytes needs one to decode
        // them.
        if (t.Type == TdsType::Char || t.Type == TdsType::VarChar) t.Coll = DefaultCollation;
        break;
    case TdsType::Decimal: case TdsType::Numeric: case TdsType::DecimalN: case TdsType::NumericN:
        t.Length = r.U8();
        t.Precision = r.U8();
        t.Scale = r.U8();
        // Bounds the scale by the precision and the precision by 38, so a column's values can be
        // decoded without looking at the type again. A length of 5 is a sign and 4 bytes, 17 a
        // sign and 16.
        if (t.Precision < 1 || t.Precision > 38 || t.Scale > t.Precision || t.Length < 5 || t.Length > 17)
            ThrowProtocolError(QStringLiteral("a decimal type of precision %1 and scale %2").arg(t.Precision).arg(t.Scale));
        break;
    case TdsType::DateN: t.Length = 3; break;
    case TdsType::TimeN: case TdsType::DateTime2N: case TdsType::DateTimeOffsetN:
        t.Scale = r.U8();
        if (t.Scale > 7) ThrowProtocolError(QStringLiteral("a time scale of %1").arg(t.Scale));
        break;
    case TdsType::BigVarBinary: case TdsType::BigBinary: t.Length = r.U16(); break;
    case TdsType::BigVarChar: case TdsType::BigChar: case TdsType::NVarChar: case TdsType::NChar:
        t.Length = r.U16();
        t.Coll = Collation::Read(r);
        break;
    case TdsType::Text: case TdsType::NText: case TdsType::Image:
        t.Length = r.U32();
        if (t.Type != TdsType::Image) t.Coll = Collation::Read(r);
        if (inColumnMetadata) {
            // The name comes in parts, such as schema and table, each with its own length. They
            // are joined with dots into TypeName.
            const uint8_t parts = r.U8();
            QStringList names;
            for (int i = 0; i < parts; ++i) names << r.UsVarChar();
            t.TypeName = names.join(QLatin1Char('.'));
        }
        break;
    case TdsType::Variant: t.Length = r.U32(); break;
    case TdsType::Xml: {
        t.Length = 0xFFFF;
        // A nonzero byte says that a schema collection follows, with three names. They must be
        // read even if unused, or the next column would start inside them.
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
        // Of the four names the third, the type's own, is kept. The others are read just to move
        // past them.
        r.BVarChar();
        r.BVarChar();
        t.TypeName = r.BVarChar();
        r.UsVarChar();
        break;
    }
    default:
        ThrowProtocolError(QStringLiteral("an unknown data type 0x%1").arg(int(t.Type), 2, 16, QLatin1Char('0')));
    }
    return t;
}

// Writes what ReadTypeInfo reads, except for the table name of text, ntext and image, which the
// COLMETADATA writer adds.
void WriteTypeInfo(ByteWriter& w, const TypeInfo& t) {
    w.U8(static_cast<uint8_t>(t.Type));
    switch (t.Type) {
    case TdsType::Guid: case TdsType::IntN: case TdsType::BitN: case TdsType::FloatN: case TdsType::MoneyN:
    case TdsType::DateTimeN: case TdsType::Char: case TdsType::VarChar: case TdsType::Binary:
    case TdsType::VarBinary:
        w.U8(static_cast<uint8_t>(t.Length));
        break;
    case TdsType::Decimal: case TdsType::Numeric: case TdsType::DecimalN: case TdsType::NumericN:
        // Taken from the precision, not from t.Length, so that it agrees with the length
        // WriteDecimalBody puts before each value.
        w.U8(static_cast<uint8_t>(DecimalBytes(t.Precision)));
        w.U8(t.Precision);
        w.U8(t.Scale);
        break;
    case TdsType::TimeN: case TdsType::DateTime2N: case TdsType::DateTimeOffsetN: w.U8(t.Scale); break;
    case TdsType::BigVarBinary: case TdsType::BigBinary: w.U16(static_cast<uint16_t>(t.Length)); break;
    case TdsType::BigVarChar: case TdsType::BigChar: case TdsType::NVarChar: case TdsType::NChar:
        w.U16(static_cast<uint16_t>(t.Length));
        t.Coll.Write(w);
        break;
    case TdsType::Text: case TdsType::NText: case TdsType::Image:
        w.U32(t.Length);
        if (t.Type != TdsType::Image) t.Coll.Write(w);
        break;
    case TdsType::Variant: w.U32(t.Length); break;
    // Zero says that no schema collection follows.
    case TdsType::Xml: w.U8(0); break;
    case TdsType::Udt:
        throw NotSupportedError(QStringLiteral("Sending CLR user-defined type values is not supported."));
    default: break;  // fixed-length types carry no more
    }
}

// The type alone decides how a value is framed: no length for fixed types, one or two bytes for
// short ones, four for sql_variant, and chunks or a text pointer for long ones. The null marker
// differs with the framing, and WriteNull has to use the same ones.
CellValue ReadValue(WireReader& r, const TypeInfo& t) {
    switch (t.Type) {
    case TdsType::Null: return {};
    case TdsType::Int1: case TdsType::Int2: case TdsType::Int4: case TdsType::Int8: return ReadInt(r, int(t.Length));
    case TdsType::Bit: return r.U8() != 0;
    case TdsType::Float4: case TdsType::Float8: return ReadFloat(r, int(t.Length));
    case TdsType::Money: case TdsType::Money4: return ReadMoney(r, int(t.Length));
    case TdsType::DateTime: return ReadDateTime(r);
    case TdsType::DateTime4: return ReadSmallDateTime(r);
    case TdsType::Guid: case TdsType::IntN: case TdsType::BitN: case TdsType::FloatN: case TdsType::MoneyN:
    case TdsType::DateTimeN: case TdsType::Decimal: case TdsType::Numeric: case TdsType::DecimalN:
    case TdsType::NumericN: case TdsType::DateN: case TdsType::TimeN: case TdsType::DateTime2N:
    case TdsType::DateTimeOffsetN: {
        const uint8_t len = r.U8();
        // Zero can mean null here because none of these types has an empty value.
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
        case TdsType::DateN: case TdsType::TimeN: case TdsType::DateTime2N: case TdsType::DateTimeOffsetN:
            return ReadDateTimeFamily(r, t.Type, t.Scale, len);
        // What is left are the four decimal types. The scale comes from the column, as the value
        // does not repeat it.
        default: return ReadDecimal(r, len, t.Scale);
        }
    }
    case TdsType::Char: case TdsType::VarChar: case TdsType::Binary: case TdsType::VarBinary: {
        const uint8_t len = r.U8();
        // Text and bytes can be empty, so zero is a valid length and 0xFF is the null marker.
        if (len == 0xFF) return {};
        return TextOrBytes(t, r.Bytes(len));
    }
    case TdsType::BigVarBinary: case TdsType::BigBinary: case TdsType::BigVarChar: case TdsType::BigChar:
    case TdsType::NVarChar: case TdsType::NChar: case TdsType::Xml: case TdsType::Udt: {
        if (t.IsPlp()) {
            // Peek at the total length for the null marker without consuming the chunks.
            const uint64_t total = r.U64();
            if (total == ~uint64_t(0)) return {};
            return ReadPlp(r, t, total);
        }
        // 0xFFFF is null. Odd lengths of Unicode text miss the shortcut below and end in
        // TextOrBytes, which reports them.
        const uint16_t len = r.U16();
        if (len == 0xFFFF) return {};
        // Unicode text straight from the wire buffer, without an intermediate copy.
        if ((t.Type == TdsType::NVarChar || t.Type == TdsType::NChar) && len % 2 == 0) return r.Utf16(len / 2);
        return TextOrBytes(t, r.Bytes(len));
    }
    case TdsType::Text: case TdsType::NText: case TdsType::Image: {
        const uint8_t ptrLen = r.U8();
        // A text pointer of length zero means null, and nothing follows it. Otherwise the pointer
        // and timestamp are passed over, and an empty value shows as a length of 0.
        if (ptrLen == 0) return {};
        r.Skip(ptrLen);
        r.Skip(8);  // timestamp
        const uint32_t len = r.U32();
        return TextOrBytes(t, r.Bytes(static_cast<qsizetype>(len)));
    }
    case TdsType::Variant: {
        const uint32_t len = r.U32();
        if (len == 0) return {};
        // A declared length of 0 is taken as no limit.
        if (len > t.Length && t.Length != 0) ThrowProtocolError(QStringLiteral("a sql_variant longer than declared"));
        return ReadVariant(r, len);
    }
    }
    // Reached for a type code that is not in the switch, as when a TypeInfo did not come from
    // ReadTypeInfo.
    ThrowProtocolError(QStringLiteral("an unknown data type"));
}

void WriteNull(ByteWriter& w, const TypeInfo& t) {
    // Asked first, because nvarchar(max) has the same type code as nvarchar(50) but another
    // marker: eight bytes of 0xFF instead of two.
    if (t.IsPlp()) {
        w.U64(~uint64_t(0));
        return;
    }
    switch (t.Type) {
    case TdsType::BigVarBinary: case TdsType::BigBinary: case TdsType::BigVarChar: case TdsType::BigChar:
    case TdsType::NVarChar: case TdsType::NChar: w.U16(0xFFFF); break;
    case TdsType::Char: case TdsType::VarChar: case TdsType::Binary: case TdsType::VarBinary: w.U8(0xFF); break;
    case TdsType::Text: case TdsType::NText: case TdsType::Image: w.U8(0); break;
    case TdsType::Variant: w.U32(0); break;
    case TdsType::Null: break;
    // A fixed-length value has no length in front of it, so there is no place to say null.
    case TdsType::Int1: case TdsType::Bit: case TdsType::Int2: case TdsType::Int4: case TdsType::DateTime4:
    case TdsType::Float4: case TdsType::Money: case TdsType::DateTime: case TdsType::Float8: case TdsType::Money4:
    case TdsType::Int8:
        throw ArgumentError(QStringLiteral("A null cannot be sent as the fixed-length type %1.").arg(TypeDeclaration(t)));
    // The types with a one-byte length and no empty value, such as IntN, decimals and dates, for
    // which zero means null.
    default: w.U8(0); break;
    }
}

namespace {

void WriteLengthPrefixed(ByteWriter& w, const TypeInfo& t, const QByteArray& payload) {
    // The payload goes out as one chunk. Six bytes become the total 6, the chunk length 6, the
    // bytes and a closing 0: 8 + 4 + 6 + 4 = 22 bytes. An empty payload leaves the chunk out,
    // since a chunk length of zero is itself the end.
    if (t.IsPlp()) {
        w.U64(static_cast<uint64_t>(payload.size()));
        if (!payload.isEmpty()) {
            w.U32(static_cast<uint32_t>(payload.size()));
            w.Bytes(payload);
        }
        w.U32(0);
        return;
    }
    switch (t.Type) {
    case TdsType::Text: case TdsType::NText: case TdsType::Image:
        // A dummy text pointer and timestamp: the server ignores them on the way in.
        w.U8(16);
        w.Zeros(16);
        w.Zeros(8);
        w.U32(static_cast<uint32_t>(payload.size()));
        break;
    case TdsType::VarChar: case TdsType::Char: case TdsType::VarBinary: case TdsType::Binary:
        // The old short types: one length byte.
        if (payload.size() > 254 || static_cast<uint32_t>(payload.size()) > t.Length) ThrowOutOfRange(t);
        w.U8(static_cast<uint8_t>(payload.size()));
        break;
    default:
        // Both sides are bytes: nvarchar(10) has Length 20 and takes up to 20 bytes. The (max)
        // forms returned above, so Length is a real limit here. Text that is too long throws
        // instead of being cut.
        if (static_cast<uint32_t>(payload.size()) > t.Length) ThrowOutOfRange(t);
        w.U16(static_cast<uint16_t>(payload.size()));
        break;
    }
    w.Bytes(payload);
}

QByteArray Utf16Bytes(const QString& s) {
    ByteWriter b;
    b.Utf16(s);
    return b.Data();
}

void WriteMoneyUnits(ByteWriter& w, const TypeInfo& t, const CellValue& v, bool withLength) {
    auto d = AsDecimal(v);
    if (!d) ThrowCannotSend(v, t);
    // Rounded to four places and then counted in ten-thousandths: 1.23456 becomes 1.2346 and then
    // 12,346 units.
    const auto units = (d->Round(4) * Tarvelin::Decimal(10000)).ToInt64();
    // The width comes from the length for MoneyN and from the type code for the fixed form. Four
    // bytes reach up to 214,748.3647; more throws.
    const bool small = t.Length == 4 || t.Type == TdsType::Money4;
    if (!units || (small && (*units < std::numeric_limits<int32_t>::min() || *units > std::numeric_limits<int32_t>::max())))
        ThrowOutOfRange(t);
    if (withLength) w.U8(small ? 4 : 8);
    if (small) w.I32(static_cast<int32_t>(*units));
    else {
        // High half first, as ReadMoney expects.
        const auto u = static_cast<uint64_t>(*units);
        w.U32(static_cast<uint32_t>(u >> 32));
        w.U32(static_cast<uint32_t>(u));
    }
}

void WriteIntegerOfWidth(ByteWriter& w, const TypeInfo& t, const CellValue& v, int width) {
    auto i = AsInt64(v);
    if (!i) ThrowCannotSend(v, t);
    // Tested before the value is cut to its width, which would otherwise wrap without notice: 300
    // would go out as 44 in a tinyint. One byte is unsigned, so -1 is refused there too.
    const bool fits = width == 1   ? (*i >= 0 && *i <= 255)
                      : width == 2 ? (*i >= INT16_MIN && *i <= INT16_MAX)
                      : width == 4 ? (*i >= INT32_MIN && *i <= INT32_MAX)
                                   : true;
    if (!fits) ThrowOutOfRange(t);
    // The cast keeps the two's complement bits, so the low bytes of a negative number are right at
    // the smaller widths.
    w.UIntN(static_cast<uint64_t>(*i), width);
}

void WriteFloatOfWidth(ByteWriter& w, const TypeInfo& t, const CellValue& v, int width) {
    auto d = AsDouble(v);
    if (!d) ThrowCannotSend(v, t);
    if (width == 4) {
        // A float is taken from the value itself and keeps its exact bits; other kinds are rounded
        // from the double.
        const float f = KindOf(v) == CellKind::Float32 ? std::get<float>(v) : static_cast<float>(*d);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        w.U32(bits);
    } else {
        uint64_t bits;
        std::memcpy(&bits, &*d, 8);
        w.U64(bits);
    }
}

void WriteDateTimeLegacy(ByteWriter& w, const TypeInfo& t, const CellValue& v, bool small) {
    // A DateTimeOffset is written with its local clock, as these types have no place for an
    // offset.
    auto ticks = AsTicks(v, false);
    if (!ticks) ThrowCannotSend(v, t);
    int64_t rel = *ticks - TicksAt1900;
    if (small) {
        // Rounded to the nearest minute. Working on the total lets 23:59:30 move to 00:00 of the
        // next day without a special case.
        int64_t minutes = (rel + TimeSpan::TicksPerMinute / 2) / TimeSpan::TicksPerMinute;
        // The day number is an unsigned 16-bit count from 1900, so earlier dates and those more
        // than 65,535 days later do not fit.
        if (rel < 0 || minutes / 1440 > 65535) ThrowOutOfRange(t);
        w.U16(static_cast<uint16_t>(minutes / 1440));
        w.U16(static_cast<uint16_t>(minutes % 1440));
        return;
    }
    // Division in C++ rounds towards zero, so days before 1900 are rounded down by hand to keep
    // inDay from being negative. One tick before 1900 gives day -1 and an inDay of one tick less
    // than a day, not day 0 and -1.
    int64_t days = rel >= 0 ? rel / TimeSpan::TicksPerDay : -((-rel + TimeSpan::TicksPerDay - 1) / TimeSpan::TicksPerDay);
    int64_t inDay = rel - days * TimeSpan::TicksPerDay;
    // A unit is 10^7 / 300 ticks, so inDay * 3 / 100,000 with half added rounds to the nearest.
    // The tick before 1900 rounds to 25,920,000, a full day, which the next lines carry to day 0
    // at midnight.
    int64_t t300 = (inDay * 3 + 50000) / 100000;
    if (t300 >= 300LL * 86400) {
        t300 -= 300LL * 86400;
        ++days;
    }
    // From 1753-01-01 to 9999-12-31, the range of datetime. It is tested after the carry, which
    // can push the last day over the end.
    if (days < -53690 || days > 2958463) ThrowOutOfRange(t);
    w.I32(static_cast<int32_t>(days));
    w.U32(static_cast<uint32_t>(t300));
}

// Has to give the lengths ReadDateTimeFamily demands. At scale 7 these are 5 for time, 5 + 3 for
// datetime2 and 5 + 5 for datetimeoffset.
int DataLengthOfDateFamily(const TypeInfo& t) {
    const int tl = TimeByteLength(t.Scale);
    switch (t.Type) {
    case TdsType::DateN: return 3;
    case TdsType::TimeN: return tl;
    case TdsType::DateTime2N: return tl + 3;
    default: return tl + 5;
    }
}

void WriteDateFamilyBody(ByteWriter& w, const TypeInfo& t, const CellValue& v) {
    switch (t.Type) {
    case TdsType::TimeN: {
        int64_t ticks;
        // A TimeSpan is used whole and must lie within one day; a date-time gives its time of day
        // and loses its date.
        if (KindOf(v) == CellKind::TimeSpan) ticks = std::get<TimeSpan>(v).Ticks();
        else if (auto dt = AsTicks(v, false)) ticks = *dt % TimeSpan::TicksPerDay;
        else ThrowCannotSend(v, t);
        if (ticks < 0 || ticks >= TimeSpan::TicksPerDay) ThrowOutOfRange(t);
        uint64_t units = TimeUnits(ticks, t.Scale);
        const uint64_t perDay = 86400ull * static_cast<uint64_t>(Pow10(t.Scale));
        // Without a date there is no day to carry into, so a time that rounds up to midnight stays
        // at the last unit: 23:59:59.9999999 at scale 0 is sent as 86,399 seconds.
        if (units >= perDay) units = perDay - 1;
        WriteTimeUnits(w, units, t.Scale);
        return;
    }
    case TdsType::DateN: {
        auto ticks = AsTicks(v, false);
        if (!ticks) ThrowCannotSend(v, t);
        // The time of day is cut off, not rounded, so 23:59 stays on its own date.
        w.UIntN(static_cast<uint64_t>(*ticks / TimeSpan::TicksPerDay), 3);
        return;
    }
    case TdsType::DateTime2N: {
        auto ticks = AsTicks(v, false);
        if (!ticks) ThrowCannotSend(v, t);
        auto [days, units] = SplitTicks(*ticks, t.Scale, t);
        WriteTimeUnits(w, units, t.Scale);
        w.UIntN(static_cast<uint64_t>(days), 3);
        return;
    }
    default: {
        // The date and time go out in UTC with the offset beside them, the reverse of
        // ReadDateTimeFamily. A value without an offset is sent as it is, with offset 0.
        auto ticks = AsTicks(v, true);
        if (!ticks) ThrowCannotSend(v, t);
        const int offset = KindOf(v) == CellKind::DateTimeOffset ? std::get<Tarvelin::DateTimeOffset>(v).OffsetMinutes() : 0;
        auto [days, units] = SplitTicks(*ticks, t.Scale, t);
        WriteTimeUnits(w, units, t.Scale);
        w.UIntN(static_cast<uint64_t>(days), 3);
        // Going through int16_t keeps the sign bits of a negative offset: -120 is sent as 65,416,
        // which I16 reads back as -120.
        w.U16(static_cast<uint16_t>(static_cast<int16_t>(offset)));
        return;
    }
    }
}

void WriteDecimalBody(ByteWriter& w, const TypeInfo& t, const CellValue& v, bool withLength) {
    auto d = AsDecimal(v);
    if (!d) ThrowCannotSend(v, t);
    const Tarvelin::Decimal r = d->Round(t.Scale);
    // The rounded value must have exactly the type's scale, since the magnitude is sent without
    // one. For decimal(5,2), 123.456 becomes 12,346 and fits; 1234.56 gives 123,456, which is not
    // below 10^5, and throws.
    if (r.Scale() != t.Scale || r.Magnitude() >= Tarvelin::Decimal::Pow10(t.Precision)) ThrowOutOfRange(t);
    const int len = DecimalBytes(t.Precision);
    if (withLength) w.U8(static_cast<uint8_t>(len));
    // 1 is positive and 0 negative, as ReadDecimal takes it.
    w.U8(r.IsNegative() ? 0 : 1);
    UInt128 m = r.Magnitude();
    // Lowest byte first, padded with zero bytes to the length of the precision, even when the
    // number is small.
    for (int i = 0; i < len - 1; ++i) {
        w.U8(static_cast<uint8_t>(m));
        m >>= 8;
    }
}

QByteArray GuidBytes(const CellValue& v, const TypeInfo& t) {
    if (KindOf(v) == CellKind::Guid) return std::get<Tarvelin::Guid>(v).ToByteArray();
    // Text is accepted if it parses as a GUID. What does not parse falls through to the bytes test
    // and ends in the throw.
    if (auto s = AsText(v))
        if (auto g = Tarvelin::Guid::Parse(*s)) return g->ToByteArray();
    if (KindOf(v) == CellKind::Bytes && std::get<QByteArray>(v).size() == 16) return std::get<QByteArray>(v);
    // Bytes of another length than 16 end here as well.
    ThrowCannotSend(v, t);
}

void WriteVariant(ByteWriter& w, const TypeInfo& t, const CellValue& v) {
    // The inner type is chosen from the value, as the column does not give one; t serves for the
    // error messages. The body is collected apart because its length goes first.
    TypeInfo inner = TypeForValue(v);
    ByteWriter body;
    switch (inner.Type) {
    case TdsType::IntN:
        // A sql_variant names the fixed types, so the nullable IntN is turned into the code for
        // its width. The value then needs no length of its own, as the total length implies it.
        inner.Type = inner.Length == 1 ? TdsType::Int1 : inner.Length == 2 ? TdsType::Int2
                     : inner.Length == 4 ? TdsType::Int4 : TdsType::Int8;
        body.U8(static_cast<uint8_t>(inner.Type));
        body.U8(0);
        WriteIntegerOfWidth(body, inner, v, int(inner.Length));
        break;
    case TdsType::BitN:
        body.U8(static_cast<uint8_t>(TdsType::Bit));
        body.U8(0);
        body.U8(std::get<bool>(v) ? 1 : 0);
        break;
    case TdsType::FloatN:
        body.U8(static_cast<uint8_t>(inner.Length == 4 ? TdsType::Float4 : TdsType::Float8));
        body.U8(0);
        WriteFloatOfWidth(body, inner, v, int(inner.Length));
        break;
    case TdsType::Guid:
        body.U8(static_cast<uint8_t>(TdsType::Guid));
        body.U8(0);
        body.Bytes(GuidBytes(v, inner));
        break;
    case TdsType::DecimalN:
        body.U8(static_cast<uint8_t>(TdsType::DecimalN));
        body.U8(2);
        body.U8(inner.Precision);
        body.U8(inner.Scale);
        // Precision and scale stand in the properties, and the length byte is left out because the
        // variant's length covers the value.
        WriteDecimalBody(body, inner, v, false);
        break;
    case TdsType::TimeN: case TdsType::DateTime2N: case TdsType::DateTimeOffsetN:
        body.U8(static_cast<uint8_t>(inner.Type));
        body.U8(1);
        body.U8(inner.Scale);
        WriteDateFamilyBody(body, inner, v);
        break;
    case TdsType::BigVarBinary: {
        const QByteArray b = std::get<QByteArray>(v);
        // A sql_variant has no (max) form, so the limit is tested here although TypeForValue would
        // allow more.
        if (b.size() > 8000) ThrowOutOfRange(t);
        body.U8(static_cast<uint8_t>(TdsType::BigVarBinary));
        body.U8(2);
        body.U16(8000);
        body.Bytes(b);
        break;
    }
    default: {
        // The dereference holds because TypeForValue gives NVarChar to text, to other values and
        // to null, and WriteValue has already sent nulls elsewhere.
        const QString s = *AsText(v);
        // 4,000 UTF-16 units are the 8,000 bytes declared as the maximum below.
        if (s.size() > 4000) ThrowOutOfRange(t);
        body.U8(static_cast<uint8_t>(TdsType::NVarChar));
        body.U8(7);
        DefaultCollation.Write(body);
        body.U16(8000);
        body.Utf16(s);
        break;
    }
    }
    w.U32(static_cast<uint32_t>(body.Size()));
    w.Bytes(body.Data());
}

}  // namespace

void WriteValue(ByteWriter& w, const TypeInfo& t, const CellValue& v) {
    // Nulls leave first, so the helpers below can count on a value.
    if (IsNull(v)) {
        WriteNull(w, t);
        return;
    }
    switch (t.Type) {
    case TdsType::Null: ThrowCannotSend(v, t);
    // The fixed types go out without a length byte; the nullable forms, as IntN below, put it in
    // front and then share the same helper.
    case TdsType::Int1: WriteIntegerOfWidth(w, t, v, 1); return;
    case TdsType::Int2: WriteIntegerOfWidth(w, t, v, 2); return;
    case TdsType::Int4: WriteIntegerOfWidth(w, t, v, 4); return;
    case TdsType::Int8: WriteIntegerOfWidth(w, t, v, 8); return;
    case TdsType::IntN:
        w.U8(static_cast<uint8_t>(t.Length));
        WriteIntegerOfWidth(w, t, v, int(t.Length));
        return;
    case TdsType::Bit: case TdsType::BitN: {
        auto i = AsInt64(v);
        // AsInt64 would accept a whole decimal, so decimals are refused by name. Integers are
        // taken, and any nonzero one becomes 1.
        if (!i || KindOf(v) == CellKind::Decimal) ThrowCannotSend(v, t);
        if (t.Type == TdsType::BitN) w.U8(1);
        w.U8(*i != 0 ? 1 : 0);
        return;
    }
    case TdsType::Float4: WriteFloatOfWidth(w, t, v, 4); return;
    case TdsType::Float8: WriteFloatOfWidth(w, t, v, 8); return;
    case TdsType::FloatN:
        w.U8(static_cast<uint8_t>(t.Length));
        WriteFloatOfWidth(w, t, v, int(t.Length));
        return;
    case TdsType::Money: case TdsType::Money4: WriteMoneyUnits(w, t, v, false); return;
    case TdsType::MoneyN: WriteMoneyUnits(w, t, v, true); return;
    case TdsType::DateTime: WriteDateTimeLegacy(w, t, v, false); return;
    case TdsType::DateTime4: WriteDateTimeLegacy(w, t, v, true); return;
    case TdsType::DateTimeN:
        w.U8(static_cast<uint8_t>(t.Length));
        WriteDateTimeLegacy(w, t, v, t.Length == 4);
        return;
    case TdsType::Decimal: case TdsType::Numeric: case TdsType::DecimalN: case TdsType::NumericN:
        WriteDecimalBody(w, t, v, true);
        return;
    case TdsType::DateN: case TdsType::TimeN: case TdsType::DateTime2N: case TdsType::DateTimeOffsetN:
        w.U8(static_cast<uint8_t>(DataLengthOfDateFamily(t)));
        WriteDateFamilyBody(w, t, v);
        return;
    case TdsType::Guid:
        w.U8(16);
        w.Bytes(GuidBytes(v, t));
        return;
    case TdsType::NVarChar: case TdsType::NChar: case TdsType::NText: case TdsType::Xml: {
        auto s = AsText(v);
        if (!s) ThrowCannotSend(v, t);
        // Converted before the length is tested, since both Length and the prefix count bytes, not
        // characters.
        WriteLengthPrefixed(w, t, Utf16Bytes(*s));
        return;
    }
    case TdsType::BigVarChar: case TdsType::BigChar: case TdsType::Text: case TdsType::VarChar: case TdsType::Char: {
        auto s = AsText(v);
        if (!s) ThrowCannotSend(v, t);
        // The encoded size is what counts: in a UTF-8 collation "é" takes two bytes of a varchar's
        // length.
        WriteLengthPrefixed(w, t, EncodeText(*s, t.Coll));
        return;
    }
    case TdsType::BigVarBinary: case TdsType::BigBinary: case TdsType::Image: case TdsType::Binary:
    case TdsType::VarBinary: {
        // No conversion is tried, so text for a binary column throws instead of being encoded in
        // some way.
        if (KindOf(v) != CellKind::Bytes) ThrowCannotSend(v, t);
        WriteLengthPrefixed(w, t, std::get<QByteArray>(v));
        return;
    }
    case TdsType::Variant: WriteVariant(w, t, v); return;
    case TdsType::Udt: ThrowCannotSend(v, t);
    }
    ThrowCannotSend(v, t);
}

QString TypeDeclaration(const TypeInfo& t) {
    // Length is in bytes, and unit turns it into characters: an nvarchar of 8,000 bytes is
    // nvarchar(4000). A length of 0 is written as 1, because SQL has no type of size 0.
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
        return t.Length == 1 ? QStringLiteral("tinyint") : t.Length == 2 ? QStringLiteral("smallint")
               : t.Length == 8 ? QStringLiteral("bigint") : QStringLiteral("int");
    case TdsType::Bit: case TdsType::BitN: return QStringLiteral("bit");
    case TdsType::Float4: return QStringLiteral("real");
    case TdsType::Float8: return QStringLiteral("float");
    case TdsType::FloatN: return t.Length == 4 ? QStringLiteral("real") : QStringLiteral("float");
    case TdsType::Money: return QStringLiteral("money");
    case TdsType::Money4: return QStringLiteral("smallmoney");
    case TdsType::MoneyN: return t.Length == 4 ? QStringLiteral("smallmoney") : QStringLiteral("money");
    case TdsType::DateTime: return QStringLiteral("datetime");
    case TdsType::DateTime4: return QStringLiteral("smalldatetime");
    case TdsType::DateTimeN: return t.Length == 4 ? QStringLiteral("smalldatetime") : QStringLiteral("datetime");
    case TdsType::Decimal: case TdsType::DecimalN:
        return QStringLiteral("decimal(%1,%2)").arg(t.Precision).arg(t.Scale);
    case TdsType::Numeric: case TdsType::NumericN:
        return QStringLiteral("numeric(%1,%2)").arg(t.Precision).arg(t.Scale);
    case TdsType::DateN: return QStringLiteral("date");
    case TdsType::TimeN: return QStringLiteral("time(%1)").arg(t.Scale);
    case TdsType::DateTime2N: return QStringLiteral("datetime2(%1)").arg(t.Scale);
    case TdsType::DateTimeOffsetN: return QStringLiteral("datetimeoffset(%1)").arg(t.Scale);
    case TdsType::Guid: return QStringLiteral("uniqueidentifier");
    case TdsType::NVarChar: return sized("nvarchar", t.Length, 2);
    case TdsType::NChar: return sized("nchar", t.Length, 2);
    case TdsType::BigVarChar: case TdsType::VarChar: return sized("varchar", t.Length, 1);
    case TdsType::BigChar: case TdsType::Char: return sized("char", t.Length, 1);
    case TdsType::BigVarBinary: case TdsType::VarBinary: return sized("varbinary", t.Length, 1);
    case TdsType::BigBinary: case TdsType::Binary: return sized("binary", t.Length, 1);
    case TdsType::Text: return QStringLiteral("text");
    case TdsType::NText: return QStringLiteral("ntext");
    case TdsType::Image: return QStringLiteral("image");
    case TdsType::Xml: return QStringLiteral("xml");
    // Without a name, a CLR type is declared as the bytes it arrives in.
    case TdsType::Udt: return t.TypeName.isEmpty() ? QStringLiteral("varbinary(max)") : t.TypeName;
    case TdsType::Variant: return QStringLiteral("sql_variant");
    }
    return QStringLiteral("sql_variant");
}

// Gives the kind ReadValue returns for a non-null value of the type. The two switches must change
// together, or a column would be announced as one kind and hold another.
CellKind KindOfType(const TypeInfo& t) {
    switch (t.Type) {
    case TdsType::Int1: return CellKind::UInt8;
    case TdsType::Int2: return CellKind::Int16;
    case TdsType::Int4: return CellKind::Int32;
    case TdsType::Int8: return CellKind::Int64;
    case TdsType::IntN:
        return t.Length == 1 ? CellKind::UInt8 : t.Length == 2 ? CellKind::Int16
               : t.Length == 8 ? CellKind::Int64 : CellKind::Int32;
    case TdsType::Bit: case TdsType::BitN: return CellKind::Boolean;
    case TdsType::Float4: return CellKind::Float32;
    case TdsType::Float8: return CellKind::Float64;
    case TdsType::FloatN: return t.Length == 4 ? CellKind::Float32 : CellKind::Float64;
    case TdsType::Money: case TdsType::Money4: case TdsType::MoneyN: case TdsType::Decimal: case TdsType::Numeric:
    case TdsType::DecimalN: case TdsType::NumericN: return CellKind::Decimal;
    case TdsType::DateTime: case TdsType::DateTime4: case TdsType::DateTimeN: case TdsType::DateN:
    case TdsType::DateTime2N: return CellKind::DateTime;
    case TdsType::TimeN: return CellKind::TimeSpan;
    case TdsType::DateTimeOffsetN: return CellKind::DateTimeOffset;
    case TdsType::Guid: return CellKind::Guid;
    case TdsType::NVarChar: case TdsType::NChar: case TdsType::BigVarChar: case TdsType::BigChar: case TdsType::VarChar:
    case TdsType::Char: case TdsType::Text: case TdsType::NText: case TdsType::Xml: return CellKind::Text;
    case TdsType::BigVarBinary: case TdsType::BigBinary: case TdsType::VarBinary: case TdsType::Binary:
    case TdsType::Image: case TdsType::Udt: return CellKind::Bytes;
    // A sql_variant has no fixed kind: each value brings its own base type.
    case TdsType::Variant: case TdsType::Null: return CellKind::Other;
    }
    return CellKind::Other;
}

TypeInfo TypeForValue(const CellValue& v) {
    switch (KindOf(v)) {
    case CellKind::Null: return Types::NVarChar(4000);
    case CellKind::Text: {
        const auto& s = std::get<QString>(v);
        // The size declared is one of two, not the text's own: texts of 1 and of 4,000 characters
        // both give nvarchar(4000), and 4,001 gives nvarchar(max).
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
        // The digits of a small fraction can be fewer than its scale, but a precision must not be
        // below the scale. For 0.001 with one digit and scale 3 the result is decimal(3,3).
        const int precision = std::max({d.Precision(), d.Scale(), 1});
        return Types::Decimal(std::min(precision, 38), d.Scale());
    }
    case CellKind::Float32: return Types::Real();
    case CellKind::Float64: return Types::Float();
    case CellKind::Boolean: return Types::Bit();
    case CellKind::Bytes: return Types::VarBinary(std::get<QByteArray>(v).size() > 8000 ? 0 : 8000);
    // Scale 7 is one tick, so no digits are lost on the way out.
    case CellKind::DateTime: return Types::DateTime2(7);
    case CellKind::DateTimeOffset: return Types::DateTimeOffset(7);
    case CellKind::TimeSpan: return Types::Time(7);
    case CellKind::Guid: return Types::UniqueIdentifier();
    }
    return Types::NVarChar(4000);
}

namespace {
// Code pages whose bytes below 0x80 are ASCII, so that pure-ASCII text needs no converter.
bool IsAsciiCompatible(int codePage) {
    // The East Asian pages 932, 936, 949 and 950 are not listed, so their text goes through the
    // converter even when it is plain ASCII.
    return codePage == 65001 || codePage == 437 || codePage == 850 || codePage == 874 ||
           (codePage >= 1250 && codePage <= 1258);
}

bool IsAscii(const QByteArray& bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// One converter per code page and thread, made on first use: making one per value costs more
// than the conversion.
QStringDecoder& DecoderFor(int codePage) {
    // One map per thread, because a decoder has state and could not be shared without a lock. The
    // returned reference stays valid as the map grows, since unordered_map does not move its
    // elements.
    thread_local std::unordered_map<int, QStringDecoder> decoders;
    auto found = decoders.find(codePage);
    if (found == decoders.end()) {
        const char* name = EncodingName(codePage);
        // An unknown code page gets an invalid decoder, which is cached too; DecodeText tests for
        // it on each use.
        found = decoders.emplace(codePage, name ? QStringDecoder(name) : QStringDecoder()).first;
    }
    return found->second;
}
}  // namespace

QString DecodeText(const QByteArray& bytes, const Collation& c) {
    const int cp = c.CodePage();
    // Below 0x80 these pages agree with Latin-1, so the bytes can be widened directly. A single
    // byte of 0x80 or more sends the whole value to the converter.
    if (IsAsciiCompatible(cp) && IsAscii(bytes)) return QString::fromLatin1(bytes);
    QStringDecoder& decoder = DecoderFor(cp);
    if (!decoder.isValid())
        throw NotSupportedError(QStringLiteral("Text in code page %1 cannot be read on this machine.").arg(cp));
    // Each value is whole: no partial character of the one before may carry over.
    decoder.resetState();
    return decoder.decode(bytes);
}

QByteArray EncodeText(const QString& text, const Collation& c) {
    const int cp = c.CodePage();
    const char* name = EncodingName(cp);
    // Made anew for each call, so unlike the cached decoders it has no state to reset.
    QStringEncoder encoder = name ? QStringEncoder(name) : QStringEncoder();
    if (!encoder.isValid())
        throw NotSupportedError(QStringLiteral("Text in code page %1 cannot be written on this machine.").arg(cp));
    return encoder.encode(text);
}

}  // namespace Tarvelin::Tds
