/*
 * Checks a decimal number type that holds up to 38 digits and remembers how many of them follow
 * the point. Nearly all inputs go through one small parsing helper, so a parser fault shows up
 * across the tests. Results are mostly compared as text, because equality ignores trailing zeros
 * and would miss a wrong scale. Two rounding rules are in play: half away from zero within
 * decimals, and half to even when a double or float comes in.
 */
#include "base/Decimal.h"
#include "base/Error.h"

#include "common/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Tarvelin;

namespace {
// A text that does not parse is reported as a failure and replaced by the default value, so the
// test runs on. ASSERT_TRUE cannot be used here because it returns without a value.
Decimal D(const char* s) {
    auto d = Decimal::Parse(QString::fromLatin1(s));
    EXPECT_TRUE(d.has_value()) << s;
    return d.value_or(Decimal());
}
}  // namespace

TEST(Decimal, ParseKeepsScaleAndPrintsIt) {
    struct Case {
        const char* in;
        const char* text;
    } cases[] = {
        {"12.50", "12.50"},
        {"-0.05", "-0.05"},
        {"  +7 ", "7"},
        {"0.000", "0.000"},
        {"-0", "0"},
        {"1e2", "100"},
        {"1.50e1", "15.0"},
        {"1.5E-3", "0.0015"},
        {".5", "0.5"},
        {"5.", "5"},
        {"99999999999999999999999999999999999999", "99999999999999999999999999999999999999"},
        {"-0.99999999999999999999999999999999999999", "-0.99999999999999999999999999999999999999"},
        {"12345678901234567890.123456789012345678", "12345678901234567890.123456789012345678"},
        // More than 38 digits: the fraction is rounded away, halves away from zero.
        {"1.2345678901234567890123456789012345678951", "1.2345678901234567890123456789012345679"},
        {"0.000000000000000000000000000000000000005", "0.00000000000000000000000000000000000001"},
    };
    // The exponent moves the point without losing digits: "1.50e1" has two decimals, one is used
    // up, and "15.0" remains. A plus sign and the sign of zero are not kept.
    for (const auto& c : cases) EXPECT_EQ(D(c.in).ToString(), c.text) << c.in;
    // Too many digits before the point cannot be rounded away as a long fraction can, so the last
    // text is refused.
    for (const char* bad : {"", "abc", "1.2.3", "--1", "1e", "1,000", "0x10", "100000000000000000000000000000000000000"})
        EXPECT_FALSE(Decimal::Parse(QString::fromLatin1(bad))) << bad;
}

TEST(Decimal, ComparesAsNumbers) {
    EXPECT_EQ(D("1.0"), D("1.00"));
    EXPECT_EQ(D("0"), D("-0.000"));
    EXPECT_LT(D("-1"), D("0.5"));
    EXPECT_LT(D("-2"), D("-1.99"));
    // Giving both sides the same scale would need 39 digits here, so the comparison has to work
    // beyond the 38 a value can hold.
    EXPECT_GT(D("99999999999999999999999999999999999999"), D("9999999999999999999999999999999999999.9"));
    EXPECT_LT(D("0.00000000000000000000000000000000000001"), D("0.0000000000000000000000000000000000001"));
    EXPECT_GT(D("1.5"), D("1.4999999999999999999999999999999999999"));
    EXPECT_EQ(D("-12345678901234567890.1234567"), D("-12345678901234567890.12345670000"));
}

TEST(Decimal, RoundsHalfAwayFromZeroAndTruncates) {
    struct Case {
        const char* in;
        int scale;
        const char* rounded;
        const char* truncated;
    } cases[] = {
        {"12.345", 2, "12.35", "12.34"},
        {"-12.345", 2, "-12.35", "-12.34"},
        {"2.5", 0, "3", "2"},
        {"-2.5", 0, "-3", "-2"},
        {"999.995", 2, "1000.00", "999.99"},
        {"1.5", 3, "1.500", "1.5"},
        {"0.4", 0, "0", "0"},
    };
    for (const auto& c : cases) {
        // Round also pads to the requested scale, turning 1.5 into "1.500", while Truncate leaves
        // a shorter fraction alone. A carry may add a digit in front: 999.995 gives "1000.00".
        EXPECT_EQ(D(c.in).Round(c.scale).ToString(), c.rounded) << c.in;
        EXPECT_EQ(D(c.in).Truncate(c.scale).ToString(), c.truncated) << c.in;
    }
    // Padding 38 nines with one decimal would make 39 digits, so even rounding can overflow.
    EXPECT_THROW(D("99999999999999999999999999999999999999").Round(1), OverflowError);
    EXPECT_EQ(D("12.5000").Normalize().ToString(), "12.5");
}

TEST(Decimal, Arithmetic) {
    EXPECT_EQ((D("1.25") + D("2.5")).ToString(), "3.75");
    EXPECT_EQ((D("1.25") - D("2.5")).ToString(), "-1.25");
    EXPECT_EQ((D("-3") * D("0.5")).ToString(), "-1.5");
    EXPECT_EQ((D("1.1") * D("1.1")).ToString(), "1.21");
    // A product beyond 38 digits loses fraction digits, rounded.
    EXPECT_EQ((D("0.33333333333333333333333333333333333333") * D("3")).ToString(),
              "0.99999999999999999999999999999999999999");
    // The exact product has 20 decimals after 37 whole digits; only one decimal fits within 38.
    EXPECT_EQ((D("1234567890123456789.0123456789") * D("1234567890123456789.0123456789")).ToString(),
              "1524157875323883675049535156253619878.8");
    EXPECT_THROW(D("99999999999999999999999999999999999999") + D("1"), OverflowError);
    // The product is 1 followed by 38 zeros, one digit too many, and it has no fraction to give
    // up.
    EXPECT_THROW(D("10000000000000000000") * D("10000000000000000000"), OverflowError);
    EXPECT_EQ(Decimal::Divide(D("10"), D("3"), 4).ToString(), "3.3333");
    EXPECT_EQ(Decimal::Divide(D("2"), D("3"), 2).ToString(), "0.67");
    // The third argument is the number of decimals in the result. -0.125 is an exact half and goes
    // away from zero, to -0.13.
    EXPECT_EQ(Decimal::Divide(D("-1"), D("8"), 2).ToString(), "-0.13");
    EXPECT_EQ(Decimal::Divide(D("1"), D("0.001"), 0).ToString(), "1000");
    EXPECT_THROW(Decimal::Divide(D("1"), D("0"), 2), ArgumentError);
}

TEST(Decimal, Conversions) {
    // The size of the smallest 64-bit integer does not fit the signed type, so simply negating it
    // would overflow.
    EXPECT_EQ(Decimal(std::int64_t{INT64_MIN}).ToString(), "-9223372036854775808");
    EXPECT_EQ((D("0.5") * D("0.5")).ToString(), "0.25");
    // The exact product is 5 at the 39th decimal, a half that rounds up to 1 at the 38th.
    EXPECT_EQ((D("0.0000000000000000001") * D("0.00000000000000000005")).ToString(),
              "0.00000000000000000000000000000000000001");
    EXPECT_EQ(Decimal::FromUInt64(UINT64_MAX).ToString(), "18446744073709551615");
    EXPECT_EQ(Decimal::FromDouble(0.1).ToString(), "0.1");
    // A double is taken at 15 significant digits, which hides its binary tail. Digits before the
    // point count too, so 123456789.123456789 keeps six decimals.
    EXPECT_EQ(Decimal::FromDouble(1.0 / 3.0).ToString(), "0.333333333333333");
    EXPECT_EQ(Decimal::FromDouble(123456789.123456789).ToString(), "123456789.123457");
    EXPECT_EQ(Decimal::FromFloat(0.1f).ToString(), "0.1");
    EXPECT_EQ(Decimal::FromDouble(-2.5).ToString(), "-2.5");
    EXPECT_EQ(Decimal::FromDouble(1e20).ToString(), "100000000000000000000");
    EXPECT_THROW(Decimal::FromDouble(1e40), OverflowError);
    EXPECT_THROW(Decimal::FromDouble(std::numeric_limits<double>::quiet_NaN()), OverflowError);
    EXPECT_DOUBLE_EQ(D("12.5").ToDouble(), 12.5);
    EXPECT_EQ(D("-12.9").ToInt64(), -12);
    // One above the largest 64-bit integer gives an empty result instead of an exception; the same
    // digits with a minus sign just fit.
    EXPECT_FALSE(D("9223372036854775808").ToInt64());
    EXPECT_EQ(D("-9223372036854775808").ToInt64(), INT64_MIN);
    EXPECT_EQ(D("123.45").Precision(), 5);
}

TEST(Decimal, DoublesAndFloatsRoundHalfToEvenAtTheirSignificantDigits) {
    struct Case {
        double in;
        bool single;  // through FromFloat, 7 digits
        const char* text;
    } cases[] = {
        {123456789012345.5, false, "123456789012346"},
        {123456789012344.5, false, "123456789012344"},
        {999999999999999.9, false, "1000000000000000"},
        {9.999999999999995, false, "9.99999999999999"},
        {-98765.4321, false, "-98765.4321"},
        {0.00001, false, "0.00001"},
        {0.0000099999999, false, "0.0000099999999"},
        {0.000123456789012345678, false, "0.000123456789012346"},
        {1e-38, false, "0.00000000000000000000000000000000000001"},
        {5e-324, false, "0"},
        {1234567.5, true, "1234568"},
        {1234568.5, true, "1234568"},
        {16777215.0, true, "16777220"},
    };
    // A tie goes to the even digit: 16777215 at seven digits lies between 1677721 and 1677722 tens
    // and becomes 16777220. What counts is the stored binary value: 9.999999999999995 is held
    // slightly below that half, so it rounds down.
    for (const auto& c : cases) {
        // The cases marked single are exactly representable as floats, so the cast does not
        // disturb their ties.
        const Decimal d = c.single ? Decimal::FromFloat(static_cast<float>(c.in)) : Decimal::FromDouble(c.in);
        EXPECT_EQ(d.ToString(), c.text) << c.in;
    }
}

TEST(Decimal, ToDoubleGivesTheNearestDoubleToTheText) {
    struct Case {
        const char* in;
        double out;
    } cases[] = {
        {"0.0000000000000006475427", 0.0000000000000006475427},
        {"-1234567.0000000000000000001", -1234567.0000000000000000001},
        {"9007199254740993", 9007199254740993.0},
        {"0.1", 0.1},
        {"-0.000", 0.0},
        {"12345678901234567890123.456789", 12345678901234567890123.456789},
    };
    // The match must be exact, with no tolerance, so an extra rounding step on the way would show.
    // 9007199254740993 lies halfway between two doubles and must go to the same one as the
    // literal.
    for (const auto& c : cases) EXPECT_EQ(D(c.in).ToDouble(), c.out) << c.in;
}
