/*
 * Converts between what a number box holds and the 32-bit whole number a setting keeps:
 * FromVariant reads the box, Whole rounds and limits through Held, and ToVariant goes back.
 */
#include "Tarvelin.Obscuron.Desktop/ViewModels/BoxNumbers.h"

#include "base/Text.h"

#include <algorithm>
#include <cmath>

namespace Tarvelin::Obscuron::Desktop::ViewModels::BoxNumbers {

std::optional<double> FromVariant(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    std::optional<double> number;
    if (value.typeId() == QMetaType::QString) {
        if (Text::IsNullOrWhiteSpace(value.toString())) return std::nullopt;
        number = Text::ParseDouble(value.toString());
    } else {
        bool ok = false;
        const double converted = value.toDouble(&ok);
        if (ok) number = converted;
    }
    // Stands after both branches, so NaN counts as empty however it was read.
    if (number && std::isnan(*number)) return std::nullopt;
    return number;
}

std::int32_t Held(double value, double low, double high) {
    // nearbyint rounds in the default mode, which takes a half to the even neighbour.
    const double rounded = std::nearbyint(value);
    if (std::isnan(rounded)) return static_cast<std::int32_t>(low);
    // Limits before the cast, since casting a double outside the 32-bit range is undefined. With
    // the default bounds 2.5 gives 2, 3.5 gives 4 and 3e9 gives 2147483647.
    return static_cast<std::int32_t>(std::clamp(rounded, low, high));
}

std::optional<std::int32_t> Whole(const std::optional<double>& number) {
    if (!number || std::isnan(*number)) return std::nullopt;
    return Held(*number);
}

QVariant ToVariant(const std::optional<std::int32_t>& whole) {
    return whole ? QVariant(static_cast<double>(*whole)) : QVariant();
}

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels::BoxNumbers
