#pragma once

#include <QString>

#include <cstdint>

namespace Tarvelin::Obscuron {

// How a column's values change.
enum class ScrambleRule : std::int32_t {
    Keep = 0,       // nothing
    Fake = 1,       // made-up values from a generator
    Shuffle = 2,    // values exchanged between the rows read together
    Mask = 3,       // letters and digits replaced, the last few characters kept
    Null = 4,       // every value null
    Fixed = 5,      // every value one given value
    Noise = 6,      // numbers moved up or down by at most a per cent
    DateShift = 7,  // dates moved by one day up to a number of days
};

// The member's name ("DateShift").
QString ToString(ScrambleRule rule);

}  // namespace Tarvelin::Obscuron
