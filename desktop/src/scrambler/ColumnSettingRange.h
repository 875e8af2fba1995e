#pragma once

#include <cstdint>

namespace Tarvelin::Obscuron {

// The whole numbers a rule's setting may be given, and the planner's value when none is chosen.
struct ColumnSettingRange {
    std::int32_t Least = 0;
    std::int32_t Most = 0;
    std::int32_t Default = 0;

    friend bool operator==(const ColumnSettingRange&, const ColumnSettingRange&) = default;
};

// Mask: the characters left at the end.
inline constexpr ColumnSettingRange MaskKeepRange{0, 100, 4};
// Noise: how far a number moves, in a hundred.
inline constexpr ColumnSettingRange NoisePercentRange{1, 100, 10};
// DateShift: how far a date moves, in days (a hundred years at most).
inline constexpr ColumnSettingRange DateShiftDaysRange{1, 36500, 365};

}  // namespace Tarvelin::Obscuron
