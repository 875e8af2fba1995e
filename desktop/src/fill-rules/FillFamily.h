#pragma once

#include <QString>

#include <cstdint>

namespace Tarvelin::Vellicor {

// What kind of values a column holds.
enum class FillFamily : std::int32_t {
    Integer = 0,
    Decimal = 1,
    Float = 2,
    Bit = 3,
    Text = 4,
    Binary = 5,
    Date = 6,
    DateTime = 7,
    DateTimeOffset = 8,
    Time = 9,
    Guid = 10,
    Xml = 11,
    Variant = 12,
    RowVersion = 13,
    Unsupported = 14,
};

// The member's name, as text forms show it.
QString ToString(FillFamily family);

}  // namespace Tarvelin::Vellicor
