#pragma once

#include <QVariant>

#include <cstdint>
#include <limits>
#include <optional>

// The numbers of the views' number boxes: what a box hands back, what it shows, and the whole
// number a setting keeps. A box gives a number, text, or null for empty.
namespace Tarvelin::Obscuron::Desktop::ViewModels::BoxNumbers {

// None for an invalid or null value, blank text, text that is no number (read by the invariant
// rules) or NaN; else the number, fraction and all.
std::optional<double> FromVariant(const QVariant& value);

// The whole number nearest the value, a half to the even neighbour, then held to [low, high];
// low for NaN.
std::int32_t Held(double value, double low = std::numeric_limits<std::int32_t>::min(),
                  double high = std::numeric_limits<std::int32_t>::max());

// Held to 32 bits; none for none or NaN.
std::optional<std::int32_t> Whole(const std::optional<double>& number);

// What a box shows for a whole number: null for none.
QVariant ToVariant(const std::optional<std::int32_t>& whole);

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels::BoxNumbers
