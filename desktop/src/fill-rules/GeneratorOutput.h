#pragma once

#include <QString>

#include <cstdint>

namespace Tarvelin::Vellicor {

// The kind of value a generator makes; Any marks the generators fed from the user's own source.
enum class GeneratorOutput : std::int32_t {
    Text = 0,
    Integer = 1,
    Decimal = 2,
    Boolean = 3,
    Date = 4,
    Time = 5,
    Guid = 6,
    Bytes = 7,
    Any = 8,
};

QString ToString(GeneratorOutput output);

}  // namespace Tarvelin::Vellicor
