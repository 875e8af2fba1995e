/*
 * Turns a CellValue into the bytes of one declared TDS type. WriteValue sends a null to WriteNull
 * and otherwise picks a helper by the declared type; the helper converts the value, checks its
 * range and appends it to the writer. The body helpers are shared by the fixed-length types, which
 * have no length, by the nullable ones, whose length byte goes first, and by WriteVariant, which
 * puts its own header before the body. The type chosen here must be the one announced to the
 * server, since the value's bytes do not name it, except inside a variant.
 */
#include "tds/ValueWriting.h"
#include "tds/Collations.h"
#include "tds/TypeDeclarations.h"
#include "tds/TypeCodecDetail.h"

#include "base/Error.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

// Values written to the wire as a declared type, converted where nothing is lost.

namespace Tarvelin::Tds {

using namespace Detail;

namespace {

using UInt128 = Decimal::UInt128;

// The payload from where it lies: a long value goes on to a writer that streams it uncopied.
void WriteLengthPrefixed(ByteWriter& w, const TypeInfo& t, const char* data, qsizetype size) {
    // A PLP value is its total length, its chunks and a zero chunk length as the end. Five bytes
    // go out as 8 + 4 + 5 + 4 = 21 bytes. An empty value has no chunk at all, because a chunk of
    // length 0 would already be the end mark.
    if (t.IsPlp()) {
        w.U64(static_cast<uint64_t>(size));
        if (size > 0) {
            w.U32(static_cast<uint32_t>(size));
            w.Bytes(data, size);
        }
        w.U32(0);
        return;
    }
    switch (t.Type) {
        case TdsType::Text:
        case TdsType::NText:
        case TdsType::Image:
            // A dummy text pointer and timestamp: the server ignores them on the way in.
            w.U8(16);
            w.Zeros(16);
            w.Zeros(8);
            w.U32(static_cast<uint32_t>(size));
            break;
        // The limit of 254 keeps the length byte clear of 0xFF, which WriteNull writes as the null
        // of these types.
        case TdsType::VarChar:
        case TdsType::Char:
        case TdsType::VarBinary:
        case TdsType::Binary:
            // The old short types: one length byte.
            if (size > 254 || static_cast<uint32_t>(size) > t.Length) ThrowOutOfRange(t);
            w.U8(static_cast<uint8_t>(size));
            break;
        default:
            // The check against the declared length, in bytes, comes before the cast to two bytes,
            // which would otherwise cut a long size to a wrong short one.
            if (static_cast<uint32_t>(size) > t.Length) ThrowOutOfRange(t);
            w.U16(static_cast<uint16_t>(size));
            break;
    }
    w.Bytes(data, size);
}

void WriteLengthPrefixed(ByteWriter& w, const TypeInfo& t, const QByteArray& payload) {
    WriteLengthPrefixed(w, t, payload.constData(), payload.size());
}

// The text of a value: a text value where it lies, any other converted into `converted`; null for
// a value that has no text.
const QString* TextOf(const CellValue& v, std::optional<QString>& converted) {
    if (const auto* text = std::get_if<QString>(&v)) return text;
    // The pointer returned may lead into `converted`, so the caller's optional has to live as long
    // as the pointer is used.
    converted = AsText(v);
    return converted ? &*converted : nullptr;
}

// Text as UTF-16 with its length prefix; on a little-endian machine from where it lies.
void WriteLengthPrefixedUtf16(ByteWriter& w, const TypeInfo& t, const QString& s) {
    if constexpr (std::endian::native == std::endian::little) {
        WriteLengthPrefixed(w, t, reinterpret_cast<const char*>(s.constData()), s.size() * 2);
    } else {
        // Here the units need their bytes swapped, so they are built in a buffer first and its
        // size gives the length prefix.
        ByteWriter b;
        b.Utf16(s);
        WriteLengthPrefixed(w, t, b.Data());
    }
}

// Money travels as a whole number of ten-thousandths: 12.5 becomes 125000. Rounding to four places
// comes before the multiplication, so that the product has no fraction left.
void WriteMoneyUnits(ByteWriter& w, const TypeInfo& t, const CellValue& v, bool withLength) {
    auto d = AsDecimal(v);
    if (!d) ThrowCannotSend(v, t);
    const auto units = (d->Round(4) * Tarvelin::Decimal(10000)).ToInt64();
    // The four-byte form holds at most 2147483647 units, which is 214748.3647. An empty `units`
    // means the number did not fit in 64 bits either, and both cases are out of range.
    const bool small = t.Length == 4 || t.Type == TdsType::Money4;
    if (!units || (small && (*units < std::numeric_limits<int32_t>::min() || *units > std::numeric_limits<int32_t>::max())))
        ThrowOutOfRange(t);
    if (withLength) w.U8(small ? 4 : 8);
    if (small) w.I32(static_cast<int32_t>(*units));
    else {
        // The eight-byte form is two little-endian halves with the high half first, so one U64
        // would put them in the wrong order. 125000 is written as the halves 0 and 125000.
        const auto u = static_cast<uint64_t>(*units);
        w.U32(static_cast<uint32_t>(u >> 32));
        w.U32(static_cast<uint32_t>(u));
    }
}

// One byte is unsigned on the wire and the wider forms are signed, so -1 fits in two bytes but not
// in one, and 200 fits in one.
void WriteIntegerOfWidth(ByteWriter& w, const TypeInfo& t, const CellValue& v, int width) {
    auto i = AsInt64(v);
    if (!i) ThrowCannotSend(v, t);
    const bool fits = width == 1   ? (*i >= 0 && *i <= 255)
                      : width == 2 ? (*i >= INT16_MIN && *i <= INT16_MAX)
                      : width == 4 ? (*i >= INT32_MIN && *i <= INT32_MAX)
                                   : true;
    if (!fits) ThrowOutOfRange(t);
    // UIntN keeps the low bytes of the two's complement number, which are the narrow form once the
    // range is checked: -2 in two bytes is FE FF.
    w.UIntN(static_cast<uint64_t>(*i), width);
}

void WriteFloatOfWidth(ByteWriter& w, const TypeInfo& t, const CellValue& v, int width) {
    auto d = AsDouble(v);
    if (!d) ThrowCannotSend(v, t);
    if (width == 4) {
        // A Float32 is taken from the value itself; the other kinds come through double and are
        // narrowed to the nearest float here.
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
    auto ticks = AsTicks(v, false);
    if (!ticks) ThrowCannotSend(v, t);
    // Both legacy forms count from 1900-01-01, so the ticks are made relative to it and are
    // negative for earlier dates.
    int64_t rel = *ticks - TicksAt1900;
    if (small) {
        // Half a minute is added so that the division rounds to the nearest minute. The split into
        // days and minutes follows the rounding, so 23:59:30 becomes minute 0 of the next day
        // without a separate carry.
        int64_t minutes = (rel + TimeSpan::TicksPerMinute / 2) / TimeSpan::TicksPerMinute;
        if (rel < 0 || minutes / 1440 > 65535) ThrowOutOfRange(t);
        w.U16(static_cast<uint16_t>(minutes / 1440));
        w.U16(static_cast<uint16_t>(minutes % 1440));
        return;
    }
    // Days round down, also before 1900, because the time of day must not be negative. One hour
    // before the base gives day -1 and 23 hours, where plain division would give day 0 and -1
    // hour.
    int64_t days = rel >= 0 ? rel / TimeSpan::TicksPerDay : -((-rel + TimeSpan::TicksPerDay - 1) / TimeSpan::TicksPerDay);
    int64_t inDay = rel - days * TimeSpan::TicksPerDay;
    // The time of day is in units of 1/300 second, rounded to the nearest: one second is 10000000
    // ticks, and (30000000 + 50000) / 100000 gives 300.
    int64_t t300 = (inDay * 3 + 50000) / 100000;
    // The last moments of a day can round up to a full day of units. 23:59:59.999 gives 25920000,
    // which is 300 * 86400, and so becomes midnight of the next day.
    if (t300 >= 300LL * 86400) {
        t300 -= 300LL * 86400;
        ++days;
    }
    // The range is 1753-01-01 to 9999-12-31. It is checked after the carry, so a time that rounds
    // past the last day is refused too.
    if (days < -53690 || days > 2958463) ThrowOutOfRange(t);
    w.I32(static_cast<int32_t>(days));
    w.U32(static_cast<uint32_t>(t300));
}

// This length must equal what WriteDateFamilyBody writes for the same type: the time, three bytes
// for the day and two for the offset. At scale 7 the time takes 5 bytes, so the four cases give 3,
// 5, 8 and 10.
int DataLengthOfDateFamily(const TypeInfo& t) {
    const int tl = TimeByteLength(t.Scale);
    switch (t.Type) {
        case TdsType::DateN: return 3;
        case TdsType::TimeN: return tl;
        case TdsType::DateTime2N: return tl + 3;
        default: return tl + 5;
    }
}

// Writes no length itself: WriteValue puts one before it, while a variant takes the length of the
// data from its total.
void WriteDateFamilyBody(ByteWriter& w, const TypeInfo& t, const CellValue& v) {
    switch (t.Type) {
        case TdsType::TimeN: {
            int64_t ticks;
            if (KindOf(v) == CellKind::TimeSpan) ticks = std::get<TimeSpan>(v).Ticks();
            else if (auto dt = AsTicks(v, false)) ticks = *dt % TimeSpan::TicksPerDay;
            else ThrowCannotSend(v, t);
            // A TimeSpan may be negative or last a day or longer, and neither is a time of day.
            if (ticks < 0 || ticks >= TimeSpan::TicksPerDay) ThrowOutOfRange(t);
            uint64_t units = TimeUnits(ticks, t.Scale);
            const uint64_t perDay = 86400ull * static_cast<uint64_t>(Pow10(t.Scale));
            // A time has no day to carry into, so a count that reaches the full day is held at the
            // last unit: at scale 0, 86400 becomes 86399.
            if (units >= perDay) units = perDay - 1;
            WriteTimeUnits(w, units, t.Scale);
            return;
        }
        case TdsType::DateN: {
            auto ticks = AsTicks(v, false);
            if (!ticks) ThrowCannotSend(v, t);
            // The division drops the time of day, and the day number goes out in three bytes.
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
            auto ticks = AsTicks(v, true);
            if (!ticks) ThrowCannotSend(v, t);
            // Kinds without an offset of their own are sent with offset 0. The offset is in signed
            // minutes, so -300 is written as the two-byte pattern 0xFED4.
            const int offset = KindOf(v) == CellKind::DateTimeOffset ? std::get<Tarvelin::DateTimeOffset>(v).OffsetMinutes() : 0;
            auto [days, units] = SplitTicks(*ticks, t.Scale, t);
            WriteTimeUnits(w, units, t.Scale);
            w.UIntN(static_cast<uint64_t>(days), 3);
            w.U16(static_cast<uint16_t>(static_cast<int16_t>(offset)));
            return;
        }
    }
}

void WriteDecimalBody(ByteWriter& w, const TypeInfo& t, const CellValue& v, bool withLength) {
    auto d = AsDecimal(v);
    if (!d) ThrowCannotSend(v, t);
    const Tarvelin::Decimal r = d->Round(t.Scale);
    // Digits past the scale are rounded away, but digits before the point never are. For precision
    // 5 and scale 2, 999.99 has magnitude 99999 and passes, while 1000.00 has 100000 and is
    // refused.
    if (r.Scale() != t.Scale || r.Magnitude() >= Tarvelin::Decimal::Pow10(t.Precision)) ThrowOutOfRange(t);
    // The length counts the sign byte too, which is why the magnitude below takes len - 1 bytes.
    const int len = DecimalBytes(t.Precision);
    if (withLength) w.U8(static_cast<uint8_t>(len));
    w.U8(r.IsNegative() ? 0 : 1);
    // The magnitude little-endian, in at most two appends.
    const UInt128 m = r.Magnitude();
    // Precision 38 has length 17, so 8 low and 8 high bytes follow the sign; precision 9 has
    // length 5 and needs just the first append, of 4 bytes.
    w.UIntN(static_cast<uint64_t>(m), std::min(len - 1, 8));
    if (len - 1 > 8) w.UIntN(static_cast<uint64_t>(m >> 64), len - 1 - 8);
}

// Text that is not a GUID falls through to the error. Raw bytes are accepted when there are
// exactly 16, and are sent in the order they have.
QByteArray GuidBytes(const CellValue& v, const TypeInfo& t) {
    if (KindOf(v) == CellKind::Guid) return std::get<Tarvelin::Guid>(v).ToByteArray();
    if (auto s = AsText(v))
        if (auto g = Tarvelin::Guid::Parse(*s)) return g->ToByteArray();
    if (KindOf(v) == CellKind::Bytes && std::get<QByteArray>(v).size() == 16) return std::get<QByteArray>(v);
    ThrowCannotSend(v, t);
}

void WriteVariant(ByteWriter& w, const TypeInfo& t, const CellValue& v) {
    // The inner type comes from the value; the declared type `t` serves for the range errors only.
    // The inner value is built in `body`, because its total length must stand before it.
    TypeInfo inner = TypeForValue(v);
    ByteWriter body;
    switch (inner.Type) {
        case TdsType::IntN:
            // The inner value carries no length byte, so the nullable integer type is replaced by
            // the fixed one of the same width. A four-byte integer then has a body of 6 bytes: the
            // type, a property count of 0 and the number.
            inner.Type = inner.Length == 1 ? TdsType::Int1 : inner.Length == 2 ? TdsType::Int2
                                                         : inner.Length == 4   ? TdsType::Int4
                                                                               : TdsType::Int8;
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
            // Two property bytes follow, precision and scale. The body is asked for without its
            // length byte, as the variant's total already gives it.
            body.U8(2);
            body.U8(inner.Precision);
            body.U8(inner.Scale);
            WriteDecimalBody(body, inner, v, false);
            break;
        case TdsType::TimeN:
        case TdsType::DateTime2N:
        case TdsType::DateTimeOffsetN:
            body.U8(static_cast<uint8_t>(inner.Type));
            body.U8(1);
            body.U8(inner.Scale);
            WriteDateFamilyBody(body, inner, v);
            break;
        case TdsType::BigVarBinary: {
            const QByteArray b = std::get<QByteArray>(v);
            if (b.size() > 8000) ThrowOutOfRange(t);
            body.U8(static_cast<uint8_t>(TdsType::BigVarBinary));
            body.U8(2);
            body.U16(8000);
            body.Bytes(b);
            break;
        }
        default: {
            const QString s = *AsText(v);
            // The 4000 UTF-16 units are the 8000 bytes declared below. The 7 property bytes are
            // the collation and that two-byte maximum length.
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

void WriteNull(ByteWriter& w, const TypeInfo& t) {
    if (t.IsPlp()) {
        // A total length of all ones is the null. No chunk and no end mark follow it, unlike an
        // empty value.
        w.U64(~uint64_t(0));
        return;
    }
    switch (t.Type) {
        case TdsType::BigVarBinary:
        case TdsType::BigBinary:
        case TdsType::BigVarChar:
        case TdsType::BigChar:
        case TdsType::NVarChar:
        // Length 0 would be an empty value, so null has a mark of its own.
        case TdsType::NChar: w.U16(0xFFFF); break;
        case TdsType::Char:
        case TdsType::VarChar:
        case TdsType::Binary:
        case TdsType::VarBinary: w.U8(0xFF); break;
        case TdsType::Text:
        case TdsType::NText:
        case TdsType::Image: w.U8(0); break;
        case TdsType::Variant: w.U32(0); break;
        case TdsType::Null: break;
        // These types have no length on the wire and so no way to mark a null; the caller needs
        // the nullable form, such as IntN.
        case TdsType::Int1:
        case TdsType::Bit:
        case TdsType::Int2:
        case TdsType::Int4:
        case TdsType::DateTime4:
        case TdsType::Float4:
        case TdsType::Money:
        case TdsType::DateTime:
        case TdsType::Float8:
        case TdsType::Money4:
        case TdsType::Int8:
            throw ArgumentError(QStringLiteral("A null cannot be sent as the fixed-length type %1.").arg(TypeDeclaration(t)));
        // The nullable types left over here mark a null by a length of 0, which none of their
        // values has.
        default: w.U8(0); break;
    }
}

void WriteValue(ByteWriter& w, const TypeInfo& t, const CellValue& v) {
    if (IsNull(v)) {
        WriteNull(w, t);
        return;
    }
    switch (t.Type) {
        case TdsType::Null: ThrowCannotSend(v, t);
        case TdsType::Int1: WriteIntegerOfWidth(w, t, v, 1); return;
        case TdsType::Int2: WriteIntegerOfWidth(w, t, v, 2); return;
        case TdsType::Int4: WriteIntegerOfWidth(w, t, v, 4); return;
        case TdsType::Int8: WriteIntegerOfWidth(w, t, v, 8); return;
        case TdsType::IntN:
            // The length byte is in the writer before the value is converted, so after a throw the
            // writer already holds part of the field.
            w.U8(static_cast<uint8_t>(t.Length));
            WriteIntegerOfWidth(w, t, v, int(t.Length));
            return;
        case TdsType::Bit:
        case TdsType::BitN: {
            auto i = AsInt64(v);
            // Any nonzero integer becomes 1, but a decimal is refused even when it converts to an
            // integer.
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
        case TdsType::Money:
        case TdsType::Money4: WriteMoneyUnits(w, t, v, false); return;
        case TdsType::MoneyN: WriteMoneyUnits(w, t, v, true); return;
        case TdsType::DateTime: WriteDateTimeLegacy(w, t, v, false); return;
        case TdsType::DateTime4: WriteDateTimeLegacy(w, t, v, true); return;
        case TdsType::DateTimeN:
            w.U8(static_cast<uint8_t>(t.Length));
            // A length of 4 selects the form with two-byte days and minutes; otherwise days and
            // 1/300 seconds take four bytes each.
            WriteDateTimeLegacy(w, t, v, t.Length == 4);
            return;
        case TdsType::Decimal:
        case TdsType::Numeric:
        case TdsType::DecimalN:
        case TdsType::NumericN:
            WriteDecimalBody(w, t, v, true);
            return;
        case TdsType::DateN:
        case TdsType::TimeN:
        case TdsType::DateTime2N:
        case TdsType::DateTimeOffsetN:
            w.U8(static_cast<uint8_t>(DataLengthOfDateFamily(t)));
            WriteDateFamilyBody(w, t, v);
            return;
        case TdsType::Guid:
            w.U8(16);
            w.Bytes(GuidBytes(v, t));
            return;
        case TdsType::NVarChar:
        case TdsType::NChar:
        case TdsType::NText:
        case TdsType::Xml: {
            std::optional<QString> converted;
            const QString* s = TextOf(v, converted);
            if (!s) ThrowCannotSend(v, t);
            if ((t.Type == TdsType::NVarChar || t.Type == TdsType::NChar) && !t.IsPlp()) {
                // As WriteLengthPrefixed writes it, without the text's bytes made apart first.
                const qsizetype bytes = s->size() * 2;
                // The declared length is in bytes, two for each UTF-16 unit: a length of 20 takes
                // 10 units.
                if (static_cast<uint32_t>(bytes) > t.Length) ThrowOutOfRange(t);
                w.U16(static_cast<uint16_t>(bytes));
                w.Utf16(*s);
                return;
            }
            WriteLengthPrefixedUtf16(w, t, *s);
            return;
        }
        case TdsType::BigVarChar:
        case TdsType::BigChar:
        case TdsType::Text:
        case TdsType::VarChar:
        case TdsType::Char: {
            std::optional<QString> converted;
            const QString* s = TextOf(v, converted);
            if (!s) ThrowCannotSend(v, t);
            if ((t.Type == TdsType::BigVarChar || t.Type == TdsType::BigChar) && !t.IsPlp() && KeepsAscii(t.Coll) && IsAscii(*s)) {
                // ASCII in a code page that keeps it: one byte a character, written in place, as
                // WriteLengthPrefixed writes it.
                if (static_cast<uint32_t>(s->size()) > t.Length) ThrowOutOfRange(t);
                w.U16(static_cast<uint16_t>(s->size()));
                // The pointer is good only until the next write, which may move or flush the
                // buffer. Each byte reserved is filled by the loop, and the cast loses nothing
                // because IsAscii has passed the text.
                char* out = w.Extend(s->size());
                const QChar* in = s->constData();
                for (qsizetype i = 0; i < s->size(); ++i) out[i] = static_cast<char>(in[i].unicode());
                return;
            }
            // Encoding comes before the length check, since a code page may need more than one
            // byte for a character.
            WriteLengthPrefixed(w, t, EncodeText(*s, t.Coll));
            return;
        }
        case TdsType::BigVarBinary:
        case TdsType::BigBinary:
        case TdsType::Image:
        case TdsType::Binary:
        case TdsType::VarBinary: {
            // Text is not turned into bytes here, because no encoding is given for it.
            if (KindOf(v) != CellKind::Bytes) ThrowCannotSend(v, t);
            WriteLengthPrefixed(w, t, std::get<QByteArray>(v));
            return;
        }
        case TdsType::Variant: WriteVariant(w, t, v); return;
        case TdsType::Udt: ThrowCannotSend(v, t);
    }
    ThrowCannotSend(v, t);
}

}  // namespace Tarvelin::Tds
