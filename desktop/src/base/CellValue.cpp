/*
 * Renders a cell value as text by choosing a branch at compile time for the type the variant
 * holds. Types without a branch of their own, such as Decimal and Guid, must offer ToString.
 */
#include "CellValue.h"

#include "Text.h"

namespace Tarvelin {

QString DebugText(const CellValue& v) {
    return std::visit(
        [](const auto& x) -> QString {
            using T = std::decay_t<decltype(x)>;
            // The bool branch must precede the integral one, since bool is an integral type and
            // would print as 1 or 0.
            if constexpr (std::is_same_v<T, std::monostate>) return QStringLiteral("null");
            else if constexpr (std::is_same_v<T, QString>) return x;
            else if constexpr (std::is_same_v<T, bool>) return x ? QStringLiteral("True") : QStringLiteral("False");
            else if constexpr (std::is_same_v<T, double>) return Text::FormatDouble(x);
            else if constexpr (std::is_same_v<T, float>) return Text::FormatFloat(x);
            else if constexpr (std::is_integral_v<T>) return QString::number(x);
            else if constexpr (std::is_same_v<T, QByteArray>) return QStringLiteral("0x") + Text::HexUpper(x);
            else if constexpr (std::is_same_v<T, DateTime> || std::is_same_v<T, DateTimeOffset>) return x.ToRoundTripString();
            else if constexpr (std::is_same_v<T, OtherValue>) return x.Text;
            else return x.ToString();
        },
        v);
}

}  // namespace Tarvelin
