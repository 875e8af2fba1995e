// The numbers of the number boxes: what a box hands back and the whole number a setting keeps.
#include "common/QtPrinters.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/BoxNumbers.h"

#include <gtest/gtest.h>

#include <limits>

namespace Tarvelin::Obscuron::Desktop::ViewModels {
namespace {

// A QVariant that holds something other than a number gives nullopt rather than 0, so a caller can
// tell an empty box from a typed zero. Text is parsed, so "12.5" gives 12.5, and a NaN counts as
// no number.
TEST(BoxNumbers, ABoxGivesANumberFractionAndAllAndNothingForBlankTextOrNoNumber) {
    const std::pair<QVariant, std::optional<double>> cases[] = {
        {QVariant(), std::nullopt},
        {QVariant::fromValue(nullptr), std::nullopt},
        {QVariant(2.5), 2.5},
        {QVariant(7), 7.0},
        {QVariant(QStringLiteral("  ")), std::nullopt},
        {QVariant(QStringLiteral("12.5")), 12.5},
        {QVariant(QStringLiteral("twelve")), std::nullopt},
        {QVariant(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
    };
    for (const auto& [value, number] : cases) EXPECT_EQ(BoxNumbers::FromVariant(value), number) << value.toString().toStdString();
}

TEST(BoxNumbers, WholeRoundsHalvesToEvenAndClampsTo32Bits) {
    // A tie goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4, while 2.4999 is no tie.
    // Numbers outside 32 bits stop at the nearer end instead of wrapping.
    const std::pair<std::optional<double>, std::optional<std::int32_t>> cases[] = {
        {std::nullopt, std::nullopt},
        {2.5, 2},
        {3.5, 4},
        {0.5, 0},
        {-2.5, -2},
        {2.4999, 2},
        {7.0, 7},
        {1e12, 2147483647},
        {-1e12, -2147483648},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const auto& [number, whole] : cases) EXPECT_EQ(BoxNumbers::Whole(number), whole);
}

TEST(BoxNumbers, HeldKeepsTheWholeNumberInsideTheRangeAndNaNAtItsLeast) {
    // Rounding comes before the lower bound: 0.5 rounds to 0 and is lifted to the least value 1,
    // while 1.5 rounds to 2 and stays.
    EXPECT_EQ(BoxNumbers::Held(0.5, 1), 1);
    EXPECT_EQ(BoxNumbers::Held(1.5, 1), 2);
    EXPECT_EQ(BoxNumbers::Held(std::numeric_limits<double>::infinity(), 1), 2147483647);
    EXPECT_EQ(BoxNumbers::Held(std::numeric_limits<double>::quiet_NaN(), 1), 1);
    EXPECT_EQ(BoxNumbers::ToVariant(std::nullopt), QVariant());
    EXPECT_EQ(BoxNumbers::ToVariant(3), QVariant(3.0));
}

}  // namespace
}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
