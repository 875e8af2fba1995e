/*
 * Checks the rules that turn a cell value into a comparison key, a display text or a value fit for
 * a column. Key and Display are run over tables of values. Convert takes a value, a parsed type
 * and a column name; its successes run through one parameterized fixture, and its refusals through
 * FailureOf, which returns the exception's message. ValueKind names the kind of value a type
 * takes, and the last test ties that answer to what Convert really returns. Short helpers build
 * the inputs from literals.
 */
#include "fill-rules/FillValues.h"

#include "fill-rules/VellicorException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Tarvelin::Vellicor {
namespace {

QString S(const char16_t* s) { return QString::fromUtf16(s); }
FillType T(const char16_t* s) { return FillType::Parse(QString::fromUtf16(s)); }
// Dereferences the parse result without a check, so pass it only literals that are known to parse.
Decimal D(const char* s) { return *Decimal::Parse(QString::fromUtf8(s)); }
// The fraction counts ten-millionths of a second: 1234567 is .1234567 and 5000000 is half a
// second.
DateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, std::int64_t fraction = 0,
            DateTimeKind kind = DateTimeKind::Unspecified) {
    return DateTime::FromParts(y, mo, d, h, mi, s, fraction, kind);
}

// The message Convert fails with, or an empty text when it does not fail.
QString FailureOf(const CellValue& value, const char16_t* type, const char16_t* column) {
    // Catches VellicorException alone. Another kind of exception leaves this helper and fails the
    // test, instead of passing as an expected refusal.
    try {
        FillValues::Convert(value, T(type), S(column));
    } catch (const VellicorException& e) {
        return e.Message();
    }
    return QString();
}

TEST(FillValuesKey, Table) {
    const Guid guid = *Guid::Parse(u"0f8fad5b-d9cb-469f-a165-70867728950e");
    struct Case {
        CellValue value;
        QString key;
    };
    // Text loses trailing blanks but keeps leading ones and is upper-cased, so texts that differ
    // only in case or trailing blanks share a key. Dates keep all seven fractional digits, with a
    // Z for Utc, and offsets are given in minutes: -330 is -05:30. A float is written from its own
    // precision, giving 0.1 and not the longer digits it has as a double. The lowest 64-bit
    // integer is written as a subtraction because its positive literal would not fit the type.
    const Case cases[] = {
        {std::monostate{}, QString(QChar(u'\0'))},
        {S(u""), S(u"")},
        {S(u" abc  "), S(u" ABC")},
        {S(u"straße\t"), S(u"STRAßE")},  // simple case mapping: ß has no one-unit upper case
        {QByteArray::fromHex("01ab"), S(u"01AB")},
        {At(2024, 5, 1, 8, 30), S(u"2024-05-01T08:30:00.0000000")},
        {At(2024, 5, 1, 8, 30, 0, 1234567, DateTimeKind::Utc), S(u"2024-05-01T08:30:00.1234567Z")},
        {DateTimeOffset(At(2024, 5, 1, 10), 120), S(u"2024-05-01T10:00:00.0000000+02:00")},
        {DateTimeOffset(At(2024, 5, 1, 10), -330), S(u"2024-05-01T10:00:00.0000000-05:30")},
        {true, S(u"True")},
        {false, S(u"False")},
        {D("12.50"), S(u"12.50")},
        {D("-0.001"), S(u"-0.001")},
        {std::uint8_t{255}, S(u"255")},
        {std::int16_t{-5}, S(u"-5")},
        {std::int32_t{42}, S(u"42")},
        {std::int64_t{-9223372036854775807LL - 1}, S(u"-9223372036854775808")},
        {0.1, S(u"0.1")},
        {1e15, S(u"1E+15")},
        {0.00001, S(u"1E-05")},
        {0.1f, S(u"0.1")},
        {guid, S(u"0f8fad5b-d9cb-469f-a165-70867728950e")},
        {TimeSpan(TimeSpan::TicksPerDay + 2 * TimeSpan::TicksPerHour + 5000000), S(u"1.02:00:00.5000000")},
        {TimeSpan::FromHms(8, 30, 0), S(u"08:30:00")},
        {OtherValue{S(u"POINT (1 2)")}, S(u"POINT (1 2)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(DebugText(c.value).toStdString());
        EXPECT_EQ(FillValues::Key(c.value), c.key);
    }
    // A null has a key of one zero character, so it is never matched with an empty text, whose key
    // is empty.
    EXPECT_NE(FillValues::Key(std::monostate{}), FillValues::Key(S(u"")));
}

TEST(FillValuesDisplay, Table) {
    struct Case {
        CellValue value;
        QString display;
    };
    // Unlike a key, this form is shortened for reading. A DateTime at midnight shows its date
    // alone, but a DateTimeOffset keeps its time, since the offset follows it. A fraction loses
    // its trailing zeros: 1200000 ticks show as .12, and a single tick as .0000001. Bytes get a 0x
    // prefix even when there are none, booleans become 1 or 0, and text keeps its blanks and case.
    const Case cases[] = {
        {At(2024, 5, 1), S(u"2024-05-01")},
        {At(2024, 5, 1, 8, 30), S(u"2024-05-01 08:30:00")},
        {At(2024, 5, 1, 8, 30, 0, 1200000), S(u"2024-05-01 08:30:00.12")},
        {At(2024, 5, 1, 8, 30, 0, 1), S(u"2024-05-01 08:30:00.0000001")},
        {DateTimeOffset(At(2024, 5, 1), 120), S(u"2024-05-01 00:00:00 +02:00")},
        {DateTimeOffset(At(2024, 5, 1, 9, 5, 7, 5000000), -330), S(u"2024-05-01 09:05:07.5 -05:30")},
        {TimeSpan::FromHms(8, 30, 0), S(u"08:30:00")},
        {TimeSpan::FromHms(8, 30, 0, 1500000), S(u"08:30:00.15")},
        {QByteArray::fromHex("01ab"), S(u"0x01AB")},
        {QByteArray(), S(u"0x")},
        {true, S(u"1")},
        {false, S(u"0")},
        {S(u" as is "), S(u" as is ")},
        {D("12.50"), S(u"12.50")},
        {std::int32_t{-7}, S(u"-7")},
        {2.5, S(u"2.5")},
        {*Guid::Parse(u"{0F8FAD5B-D9CB-469F-A165-70867728950E}"), S(u"0f8fad5b-d9cb-469f-a165-70867728950e")},
        {OtherValue{S(u"POINT (1 2)")}, S(u"POINT (1 2)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(DebugText(c.value).toStdString());
        const auto shown = FillValues::Display(c.value);
        // Stops the case on an empty result, because the next line dereferences it.
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(*shown, c.display);
    }
    // Null has no display text at all, so the caller has to choose how to show it; an empty text
    // would hide the difference.
    EXPECT_FALSE(FillValues::Display(std::monostate{}).has_value());
}

// One conversion and the value it must give.
struct ConvertCase {
    // Becomes part of the test's name through the lambda that closes each suite, so it must hold
    // no blanks or punctuation and be unique within its suite.
    const char* name;
    CellValue value;
    const char16_t* type;
    CellValue expected;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print a parameter. Without it,
// a case would be printed as raw bytes.
void PrintTo(const ConvertCase& c, std::ostream* os) { *os << c.name; }

class FillValuesConvert : public ::testing::TestWithParam<ConvertCase> {};

// Runs a case once from a constant value and once from a value that may be moved from, and expects
// the same kind and content both times.
TEST_P(FillValuesConvert, GivesTheColumnsOwnKind) {
    const ConvertCase& c = GetParam();
    const CellValue got = FillValues::Convert(c.value, T(c.type), S(u"Col"));
    // Checked apart from the value, so a result such as a 64-bit integer in an int column is
    // reported as the wrong kind and not just as unequal.
    EXPECT_EQ(got.index(), c.expected.index()) << DebugText(got).toStdString();
    // A value handed over to be moved through converts the same.
    CellValue handed = c.value;
    // The parameter is const, so moving from it directly would only copy. The separate copy is
    // what lets Convert take the value over; it is not read again after this call.
    const CellValue moved = FillValues::Convert(std::move(handed), T(c.type), S(u"Col"));
    EXPECT_EQ(moved.index(), got.index());
    EXPECT_EQ(moved, got) << DebugText(moved).toStdString();
    EXPECT_EQ(got, c.expected) << DebugText(got).toStdString() << " vs " << DebugText(c.expected).toStdString();
    // Decimals compare as numbers; the scale they carry must match too.
    if (const auto* d = std::get_if<Decimal>(&got)) {
        // 12.5 and 12.50 are equal as numbers, so this text comparison is what notices a scale
        // that was padded or cut.
        EXPECT_EQ(d->ToString(), std::get<Decimal>(c.expected).ToString());
    }
}

// The three spellings in the cases below, braced upper case, plain digits and the usual dashed
// form, stand for this one value.
const Guid kGuid = *Guid::Parse(u"0f8fad5b-d9cb-469f-a165-70867728950e");

// Rounding comes before clamping: 999.995 in decimal(5,2) rounds to 1000.00 and is then held to
// 999.99. In the other order, the rounded result could lie outside the column. Halves go away from
// zero, so 2.5 gives 3 and -2.5 gives -3. A double becomes a decimal at 15 significant digits and
// a float at 7, which turns 0.30000000000000004 into 0.3. Float columns are not held to the 10^12
// bound that FillType reports for them. For bit, a nonzero number is true and a zero decimal is
// false.
INSTANTIATE_TEST_SUITE_P(
    Numbers, FillValuesConvert,
    ::testing::Values(
        ConvertCase{"RoundsDecimalHalfAwayFromZero", S(u"12.345"), u"decimal(5,2)", D("12.35")},
        ConvertCase{"RoundsUpThenClampsToMax", S(u"999.995"), u"decimal(5,2)", D("999.99")},
        ConvertCase{"ClampsToMin", S(u"-5000"), u"decimal(5,2)", D("-999.99")},
        ConvertCase{"KeepsFewerPlacesAsGiven", S(u"12.5"), u"decimal(5,2)", D("12.5")},
        ConvertCase{"ParsesExponentAndBlanks", S(u"  1.5E2 "), u"decimal(10,2)", D("150")},
        ConvertCase{"DoubleToDecimalAt15Digits", 0.1 + 0.2, u"decimal(38,20)", D("0.3")},
        ConvertCase{"BooleanToDecimal", true, u"decimal(5,2)", D("1")},
        ConvertCase{"FloatToDecimalAt7Digits", 0.1f, u"decimal(12,10)", D("0.1")},
        ConvertCase{"WholeNumberToDecimal", std::int16_t{-12}, u"decimal(5,2)", D("-12")},
        ConvertCase{"MoneyClamps", S(u"1e20"), u"money", D("922337203685477.5807")},
        ConvertCase{"WideScaleRoundsToTheColumn", S(u"0.12345678901234567890123456789012345"), u"decimal(38,30)",
                    D("0.123456789012345678901234567890")},
        ConvertCase{"WideScaleClampsAt27Digits", S(u"1e9"), u"decimal(38,30)", D("99999999.9999999999999999999")},
        ConvertCase{"IntHalfUp", S(u"2.5"), u"int", std::int32_t{3}},
        ConvertCase{"IntHalfDown", S(u"-2.5"), u"int", std::int32_t{-3}},
        ConvertCase{"TinyintClampsHigh", S(u"300"), u"tinyint", std::uint8_t{255}},
        ConvertCase{"TinyintClampsLow", S(u"-1"), u"tinyint", std::uint8_t{0}},
        ConvertCase{"SmallintFromDouble", 1234.5, u"smallint", std::int16_t{1235}},
        ConvertCase{"BigintFromText", S(u"9223372036854775807"), u"bigint", std::int64_t{9223372036854775807LL}},
        ConvertCase{"BigintClamps", S(u"1e25"), u"bigint", std::int64_t{9223372036854775807LL}},
        ConvertCase{"IntFromBoolean", true, u"int", std::int32_t{1}},
        ConvertCase{"IntFromDecimal", D("41.7"), u"int", std::int32_t{42}},
        ConvertCase{"RealFromText", S(u"1.5"), u"real", 1.5f},
        ConvertCase{"FloatFromDecimal", D("0.25"), u"float", 0.25},
        ConvertCase{"FloatIsNotClamped", S(u"1e20"), u"float", 1e20},
        ConvertCase{"FloatFromWideDecimal", D("1E+37"), u"float", 1e37},
        ConvertCase{"BitYes", S(u"yes"), u"bit", true},
        ConvertCase{"BitTrueWithBlanks", S(u"  TRUE "), u"bit", true},
        ConvertCase{"BitN", S(u"n"), u"bit", false},
        ConvertCase{"BitZero", S(u"0"), u"bit", false},
        ConvertCase{"BitFromNumber", std::int32_t{2}, u"bit", true},
        ConvertCase{"BitFromZeroDecimal", D("0.00"), u"bit", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Trailing blanks are dropped only when text was cut: "Hello world " at length 6 becomes "Hello "
// and then "Hello", while "Hi " fits and stays. Text starting with 0x or 0X is read as hex for a
// binary column, other text as its UTF-8 bytes, and the length is applied to the bytes. A Guid's
// first three groups are stored with their bytes reversed, so 0f8fad5b becomes 5bad8f0f, and the
// last eight bytes keep their order. The text forms here differ from Key and Display: a boolean
// becomes "true".
INSTANTIATE_TEST_SUITE_P(
    TextAndBytes, FillValuesConvert,
    ::testing::Values(
        ConvertCase{"CutsAndDropsTrailingBlank", S(u"Hello world "), u"varchar(6)", S(u"Hello")},
        ConvertCase{"ShortTextStays", S(u"Hi "), u"varchar(6)", S(u"Hi ")},
        ConvertCase{"TextOfExactlyTheLengthStays", S(u"Hello "), u"nchar(6)", S(u"Hello ")},
        ConvertCase{"MaxKeepsAll", S(u"Hello world "), u"nvarchar(max)", S(u"Hello world ")},
        ConvertCase{"VariantKeepsAll", S(u"Hello world"), u"sql_variant", S(u"Hello world")},
        ConvertCase{"BooleanText", true, u"varchar(10)", S(u"true")},
        ConvertCase{"DateText", At(2024, 5, 1), u"varchar(30)", S(u"2024-05-01")},
        ConvertCase{"DateTimeTextWithoutFraction", At(2024, 5, 1, 10, 17, 45, 6780000), u"varchar(30)",
                    S(u"2024-05-01 10:17:45")},
        ConvertCase{"DecimalText", D("12.50"), u"nvarchar(10)", S(u"12.50")},
        ConvertCase{"DoubleText", 0.1, u"nvarchar(10)", S(u"0.1")},
        ConvertCase{"BytesText", QByteArray::fromHex("0aff"), u"varchar(10)", S(u"0AFF")},
        ConvertCase{"OffsetText", DateTimeOffset(At(2024, 5, 1, 10, 0, 0, 5000000), 120), u"varchar(40)",
                    S(u"05/01/2024 10:00:00 +02:00")},
        ConvertCase{"TimeSpanText", TimeSpan::FromHms(8, 30, 0, 5), u"varchar(40)", S(u"08:30:00.0000005")},
        ConvertCase{"OtherText", OtherValue{S(u"POINT (1 2)")}, u"varchar(40)", S(u"POINT (1 2)")},
        ConvertCase{"GuidText", kGuid, u"char(36)", S(u"0f8fad5b-d9cb-469f-a165-70867728950e")},
        ConvertCase{"XmlEscapes", S(u"a<b"), u"xml", S(u"<value>a&lt;b</value>")},
        ConvertCase{"XmlEscapesAllFive", S(u"&<>\"'"), u"xml", S(u"<value>&amp;&lt;&gt;&quot;&apos;</value>")},
        ConvertCase{"HexText", S(u"0x0A0B"), u"varbinary(1)", QByteArray::fromHex("0a")},
        ConvertCase{"HexTextUpperX", S(u"0X0a0b"), u"varbinary(max)", QByteArray::fromHex("0a0b")},
        ConvertCase{"PlainTextIsUtf8", S(u"AB"), u"varbinary(10)", QByteArray("AB")},
        ConvertCase{"NonAsciiIsUtf8", S(u"é"), u"varbinary(10)", QByteArray("\xc3\xa9")},
        ConvertCase{"BytesStayAndCut", QByteArray::fromHex("010203"), u"binary(2)", QByteArray::fromHex("0102")},
        ConvertCase{"GuidBytesInStorageOrder", kGuid, u"varbinary(16)",
                    QByteArray::fromHex("5bad8f0fcbd99f46a16570867728950e")},
        ConvertCase{"GuidStays", kGuid, u"uniqueidentifier", kGuid},
        ConvertCase{"GuidFromBracedText", S(u"{0F8FAD5B-D9CB-469F-A165-70867728950E}"), u"uniqueidentifier", kGuid},
        ConvertCase{"GuidFromPlainDigits", S(u"0f8fad5bd9cb469fa16570867728950e"), u"uniqueidentifier", kGuid}),
    [](const auto& info) { return std::string(info.param.name); });

// Times are cut to the column's scale and not rounded: .6789999 at scale 2 gives .67. Rounding
// would turn 23:59:59.9999999 at scale 3 into 24:00:00, which is no time of day. Dates outside the
// range move to the nearest bound, and as the upper bound is a midnight, 10:00 on the last day
// also falls back to it. An offset is dropped without shifting the clock: 10:00 +02:00 becomes
// 10:00 +00:00, not 08:00.
INSTANTIATE_TEST_SUITE_P(
    DatesAndTimes, FillValuesConvert,
    ::testing::Values(
        ConvertCase{"SmalldatetimeCutsToMinute", At(2024, 5, 1, 10, 17, 45, 6780000), u"smalldatetime",
                    At(2024, 5, 1, 10, 17)},
        ConvertCase{"Datetime2CutsToScale", At(2024, 5, 1, 10, 17, 45, 6789999), u"datetime2(2)",
                    At(2024, 5, 1, 10, 17, 45, 6700000)},
        ConvertCase{"DatetimeCutsToMillisecond", At(2024, 5, 1, 10, 17, 45, 6789999), u"datetime",
                    At(2024, 5, 1, 10, 17, 45, 6780000)},
        ConvertCase{"Datetime2ScaleSevenKeepsTicks", At(2024, 5, 1, 10, 17, 45, 6789999), u"datetime2",
                    At(2024, 5, 1, 10, 17, 45, 6789999)},
        ConvertCase{"DateCutsToMidnight", At(2024, 5, 1, 10, 17, 45), u"date", At(2024, 5, 1)},
        ConvertCase{"DateFromText", S(u"2024-05-01 10:17:45.678"), u"datetime2(2)",
                    At(2024, 5, 1, 10, 17, 45, 6700000)},
        ConvertCase{"DatetimeClampsLow", S(u"1700-01-01"), u"datetime", At(1753, 1, 1)},
        ConvertCase{"SmalldatetimeClampsHigh", At(2080, 1, 1), u"smalldatetime", At(2079, 6, 6)},
        ConvertCase{"Datetime2ClampsToLastMidnight", At(9999, 12, 31, 10), u"datetime2", At(9999, 12, 31)},
        ConvertCase{"OffsetGivesItsClock", DateTimeOffset(At(2024, 5, 1, 10), 120), u"datetime2",
                    At(2024, 5, 1, 10)},
        ConvertCase{"OffsetDropsItsOffset", DateTimeOffset(At(2024, 5, 1, 10), 120), u"datetimeoffset",
                    DateTimeOffset(At(2024, 5, 1, 10), 0)},
        ConvertCase{"DateTimeToOffset", At(2024, 5, 1, 10, 0, 0, 1234567), u"datetimeoffset(3)",
                    DateTimeOffset(At(2024, 5, 1, 10, 0, 0, 1230000), 0)},
        ConvertCase{"TimeFromText", S(u"08:30"), u"time", TimeSpan::FromHms(8, 30, 0)},
        ConvertCase{"TimeCutsToScale", S(u"08:30:45.1234567"), u"time(0)", TimeSpan::FromHms(8, 30, 45)},
        ConvertCase{"TimeFromDateTime", At(2024, 5, 1, 23, 59, 59, 9999999), u"time(3)",
                    TimeSpan::FromHms(23, 59, 59, 9990000)},
        ConvertCase{"TimeSpanStays", TimeSpan::FromHms(1, 2, 3), u"time", TimeSpan::FromHms(1, 2, 3)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FillValuesConvertTest, DateTimeKeepsItsKind) {
    // Cutting the 45 seconds changes the value, yet its Utc mark has to survive the change.
    const CellValue got = FillValues::Convert(At(2024, 5, 1, 10, 17, 45, 0, DateTimeKind::Utc), T(u"smalldatetime"),
                                              S(u"Col"));
    EXPECT_EQ(std::get<DateTime>(got).Kind(), DateTimeKind::Utc);
}

TEST(FillValuesConvertTest, NullStaysNullForEveryType) {
    // Includes rowversion and geography, which refuse other values: null has to pass before the
    // type is judged.
    for (const char16_t* type : {u"int", u"nvarchar(5)", u"date", u"rowversion", u"geography", u"xml"})
        EXPECT_TRUE(IsNull(FillValues::Convert(std::monostate{}, T(type), S(u"Col"))));
}

TEST(FillValuesConvertTest, FailuresNameTheColumnAndTheType) {
    struct Case {
        CellValue value;
        const char16_t* type;
        const char16_t* column;
        const char16_t* message;
    };
    // The message carries the bare type name, without length or scale. Infinity is refused and not
    // clamped to the largest int, and text of 1e30 is refused for both decimal and float, although
    // 1e20 converts. Text with a 0x prefix must be valid hex with an even number of digits; it
    // does not fall back to UTF-8 bytes. Row version and unsupported types have their own message,
    // which blames the column and not the value.
    const Case cases[] = {
        {S(u"maybe"), u"bit", u"Active", u"A value for column Active is not a bit."},
        {S(u"abc"), u"int", u"Qty", u"A value for column Qty is not a int."},
        {S(u"abc"), u"decimal(5,2)", u"Price", u"A value for column Price is not a decimal."},
        {S(u"1e30"), u"decimal(38,0)", u"Big", u"A value for column Big is not a decimal."},
        {S(u"1e30"), u"float", u"F", u"A value for column F is not a float."},
        {std::numeric_limits<double>::quiet_NaN(), u"real", u"R", u"A value for column R is not a real."},
        {std::numeric_limits<double>::infinity(), u"int", u"I", u"A value for column I is not a int."},
        {S(u"not a date"), u"datetime2", u"When", u"A value for column When is not a datetime2."},
        {std::int32_t{5}, u"date", u"Day", u"A value for column Day is not a date."},
        {S(u"nope"), u"uniqueidentifier", u"Id", u"A value for column Id is not a uniqueidentifier."},
        {S(u"0xABC"), u"varbinary(10)", u"Blob", u"A value for column Blob is not a varbinary."},
        {S(u"0xZZ"), u"varbinary(10)", u"Blob", u"A value for column Blob is not a varbinary."},
        {S(u"later"), u"time", u"At", u"A value for column At is not a time."},
        // A time column holds a time of day only; these would fail on the server mid-scramble.
        {S(u"5"), u"time", u"At", u"A value for column At is not a time."},
        {S(u"25:00:00"), u"time", u"At", u"A value for column At is not a time."},
        {S(u"1.00:00:00"), u"time(0)", u"At", u"A value for column At is not a time."},
        {S(u"-01:00"), u"time", u"At", u"A value for column At is not a time."},
        {TimeSpan::FromDays(2), u"time", u"At", u"A value for column At is not a time."},
        {S(u"x"), u"rowversion", u"RV", u"Vellicor can not make values for column RV."},
        {std::int32_t{1}, u"timestamp", u"RV", u"Vellicor can not make values for column RV."},
        {S(u"POINT (1 2)"), u"geography", u"Where", u"Vellicor can not make values for column Where."},
        {S(u"x"), u"hierarchyid", u"Node", u"Vellicor can not make values for column Node."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.message).toStdString());
        // A value that converts after all gives an empty text from FailureOf, so the case fails
        // here too.
        EXPECT_EQ(FailureOf(c.value, c.type, c.column), QString::fromUtf16(c.message));
    }
}

TEST(FillValuesConvertTest, LastTickOfTheDayIsATime) {
    const CellValue got = FillValues::Convert(S(u"23:59:59.9999999"), T(u"time(7)"), S(u"At"));
    // One tick below a full day is the largest time accepted; the full day, 1.00:00:00, is among
    // the refusals above. Scale 7 keeps the last tick from being cut.
    EXPECT_EQ(std::get<TimeSpan>(got).Ticks(), TimeSpan::TicksPerDay - 1);
}

TEST(FillValuesValueKind, Table) {
    struct Case {
        const char16_t* type;
        CellKind kind;
    };
    // tinyint is the one unsigned integer, matching its range of 0 to 255. A date is carried as a
    // DateTime, and money as a Decimal. rowversion and geography answer Text although Convert
    // refuses their non-null values, so a kind from here does not mean that a column can be
    // filled.
    const Case cases[] = {
        {u"tinyint", CellKind::UInt8},
        {u"smallint", CellKind::Int16},
        {u"int", CellKind::Int32},
        {u"bigint", CellKind::Int64},
        {u"decimal(5,2)", CellKind::Decimal},
        {u"money", CellKind::Decimal},
        {u"real", CellKind::Float32},
        {u"float", CellKind::Float64},
        {u"bit", CellKind::Boolean},
        {u"varbinary(max)", CellKind::Bytes},
        {u"date", CellKind::DateTime},
        {u"datetime2", CellKind::DateTime},
        {u"datetimeoffset", CellKind::DateTimeOffset},
        {u"time", CellKind::TimeSpan},
        {u"uniqueidentifier", CellKind::Guid},
        {u"nvarchar(5)", CellKind::Text},
        {u"xml", CellKind::Text},
        {u"sql_variant", CellKind::Text},
        {u"rowversion", CellKind::Text},
        {u"geography", CellKind::Text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.type).toStdString());
        EXPECT_EQ(FillValues::ValueKind(T(c.type)), c.kind);
    }
}

// Every converted value is of the kind the column's row source expects.
TEST(FillValuesValueKind, AgreesWithConvert) {
    struct Case {
        const char16_t* type;
        const char16_t* text;
    };
    // Most types can read "1", but dates, times and Guids need a text of their own form.
    // rowversion and geography are left out because Convert throws for them.
    const Case cases[] = {
        {u"tinyint", u"1"},
        {u"smallint", u"1"},
        {u"int", u"1"},
        {u"bigint", u"1"},
        {u"decimal(5,2)", u"1"},
        {u"real", u"1"},
        {u"float", u"1"},
        {u"bit", u"1"},
        {u"varbinary(5)", u"1"},
        {u"date", u"2024-05-01"},
        {u"datetime", u"2024-05-01"},
        {u"datetimeoffset", u"2024-05-01"},
        {u"time", u"01:00"},
        {u"nvarchar(5)", u"1"},
        {u"xml", u"1"},
        {u"uniqueidentifier", u"0f8fad5b-d9cb-469f-a165-70867728950e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.type).toStdString());
        // The input is text in all cases, so for columns that do not hold text the kinds agree
        // only if a real conversion took place.
        const CellValue got = FillValues::Convert(S(c.text), T(c.type), S(u"Col"));
        EXPECT_EQ(KindOf(got), FillValues::ValueKind(T(c.type)));
    }
}

}  // namespace
}  // namespace Tarvelin::Vellicor
