#pragma once

// What the type codec's files share: value views, range checks and time arithmetic. Internal to
// the protocol client.

#include "base/CellValue.h"
#include "tds/TypeInfo.h"
#include "tds/Wire.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

namespace Tarvelin::Tds::Detail {

// ArgumentError: a value of its kind cannot be sent as the type.
[[noreturn]] void ThrowCannotSend(const CellValue& value, const TypeInfo& type);
// OverflowError: the value is outside the type's range.
[[noreturn]] void ThrowOutOfRange(const TypeInfo& type);

// Bytes of a decimal of the precision on the wire, sign included.
int DecimalBytes(int precision);
// 10^n for the scales of time and money.
int64_t Pow10(int n);

// Whole-number view of a value for the integer, bit and money types.
std::optional<int64_t> AsInt64(const CellValue& v);

// Exact decimal, floating-point and text views of a value; nullopt when it has none.
std::optional<Tarvelin::Decimal> AsDecimal(const CellValue& v);
std::optional<double> AsDouble(const CellValue& v);
std::optional<QString> AsText(const CellValue& v);

// Clock ticks (from 0001-01-01) of a date-time value; a DateTimeOffset gives its UTC ticks
// when `utc` is set and its clock otherwise.
std::optional<int64_t> AsTicks(const CellValue& v, bool utc);

// A time of day in 10^-scale second units, rounded half up; may reach a whole day.
uint64_t TimeUnits(int64_t ticksOfDay, int scale);

// The units in the byte length of the scale.
void WriteTimeUnits(ByteWriter& w, uint64_t units, int scale);

// Splits ticks into days and the ticks of the day, rounded to the scale with the carry.
std::pair<int64_t, uint64_t> SplitTicks(int64_t ticks, int scale, const TypeInfo& type);

}  // namespace Tarvelin::Tds::Detail
