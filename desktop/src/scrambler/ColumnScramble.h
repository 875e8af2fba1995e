#pragma once

#include "scrambler/ScrambleRule.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace Tarvelin::Obscuron {

// The user's choice for one column. A parameter that does not belong to the rule has no effect.
struct ColumnScramble {
    ScrambleRule Rule = ScrambleRule::Keep;  // Keep here overrides the proposed rule
    std::optional<QString> Generator;        // Fake: a catalogue key; absent lets the name decide
    std::optional<QString> Value;            // Fixed: the value as text
    std::optional<std::int32_t> Keep;        // Mask: characters kept at the end
    std::optional<std::int32_t> Percent;     // Noise: the largest change in per cent
    std::optional<std::int32_t> Days;        // DateShift: the largest shift in days

    QString ToString() const;

    friend bool operator==(const ColumnScramble&, const ColumnScramble&) = default;
};

}  // namespace Tarvelin::Obscuron
