#include "tds/TypeCodecDetail.h"

#include "tds/TypeDeclarations.h"

#include "base/Error.h"

#include <array>
#include <cmath>
#include <limits>

namespace Tarvelin::Tds::Detail {

using UInt128 = Decimal::UInt128;

[[noreturn]] void ThrowCannotSend(const CellValue& value, const TypeInfo& type) {
    static const char* const kinds[] = {"null", "text", "byte", "short", "int", "long", "decimal", "float",
                                        "double", "boolean", "bytes", "date-time", "date-time-offset",
                                        "time span", "guid", "other value"};
    throw ArgumentError(QStringLiteral("A %1 value cannot be sent as %2.")
                            .arg(QLatin1String(kinds[value.index()]), TypeDeclaration(type)));
}

[[noreturn]] void ThrowOutOfRange(const TypeInfo& type) {
    throw OverflowError(QStringLiteral("A value is out of the range of %1.").arg(TypeDeclaration(type)));
}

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
            if (d.Scale() != 0 && d != d.Truncate(0)) return std::nullopt;
            return d.ToInt64();
        }
        default: return std::nullopt;
    }
}

std::optional<Tarvelin::Decimal> AsDecimal(const CellValue& v) {
    switch (KindOf(v)) {
        case CellKind::Decimal: return std::get<Tarvelin::Decimal>(v);
        case CellKind::Float32: return Tarvelin::Decimal::FromFloat(std::get<float>(v));
        case CellKind::Float64: return Tarvelin::Decimal::FromDouble(std::get<double>(v));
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
            if (i) return static_cast<double>(*i);
            return std::nullopt;
        }
    }
}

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
            return utc ? clock - int64_t(o.OffsetMinutes()) * TimeSpan::TicksPerMinute : clock;
        }
        default: return std::nullopt;
    }
}

// A time of day in 10^-scale second units, rounded half up; may reach a whole day.
uint64_t TimeUnits(int64_t ticksOfDay, int scale) {
    const int64_t div = Pow10(7 - scale);
    return static_cast<uint64_t>((ticksOfDay + div / 2) / div);
}

void WriteTimeUnits(ByteWriter& w, uint64_t units, int scale) { w.UIntN(units, TimeByteLength(scale)); }

// Splits ticks into days and the ticks of the day, rounded to the scale with the carry.
std::pair<int64_t, uint64_t> SplitTicks(int64_t ticks, int scale, const TypeInfo& type) {
    if (ticks < 0 || ticks > Tarvelin::DateTime::MaxTicks) ThrowOutOfRange(type);
    int64_t days = ticks / TimeSpan::TicksPerDay;
    uint64_t units = TimeUnits(ticks % TimeSpan::TicksPerDay, scale);
    const uint64_t perDay = static_cast<uint64_t>(86400) * static_cast<uint64_t>(Pow10(scale));
    if (units >= perDay) {
        // Rounding up the last instant of 9999-12-31 would leave the range: keep the largest.
        if (days >= 3652058) units = perDay - 1;
        else {
            units -= perDay;
            ++days;
        }
    }
    return {days, units};
}

}  // namespace Tarvelin::Tds::Detail
