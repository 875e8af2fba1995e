/*
 * Checks how the text of a column type becomes a FillType and what is derived from it. Parse trims
 * and lower-cases the name, picks a family and fills length, precision and scale, using defaults
 * where an argument is absent or unreadable. The flags, number bounds, date bounds and text form
 * then follow from the parsed type. An unknown name is no error but gives the Unsupported family,
 * while null text throws. Two tables run through parameterized fixtures; the other tests call
 * Parse directly or build a FillType by hand.
 */
#include "fill-rules/FillType.h"

#include "base/Error.h"

#include <gtest/gtest.h>

#include <optional>

namespace Tarvelin::Vellicor {
namespace {

// A type text and the five fields it must give. Precision and scale are 0 for types that do not
// use them.
struct ParseCase {
    const char16_t* text;
    const char16_t* name;
    FillFamily family;
    // Empty both for (max) and for types that have no length, so the family is needed to tell an
    // unlimited text from, say, an int.
    std::optional<int> length;
    int precision;
    int scale;
};

class FillTypeParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(FillTypeParse, ReadsNameFamilyAndArguments) {
    const ParseCase& c = GetParam();
    const FillType t = FillType::Parse(QString::fromUtf16(c.text));
    EXPECT_EQ(t.Name, QString::fromUtf16(c.name));
    EXPECT_EQ(t.Family, c.family);
    EXPECT_EQ(t.Length, c.length);
    EXPECT_EQ(t.Precision, c.precision);
    EXPECT_EQ(t.Scale, c.scale);
}

// Text and binary types fall back to length 1 when the argument is missing, negative, signed with
// a plus, not a number or too large for 32 bits, as in varchar(99999999999). A decimal without
// arguments is (18,0), and one argument sets the precision alone. Fixed types ignore what is
// written: money(10,2) stays at 19 and 4, and float(53) keeps no precision. datetime2 without an
// argument has scale 7, but datetime reports 0.
INSTANTIATE_TEST_SUITE_P(
    Types, FillTypeParse,
    ::testing::Values(
        ParseCase{u"nvarchar(max)", u"nvarchar", FillFamily::Text, std::nullopt, 0, 0},
        ParseCase{u"NVARCHAR(MAX)", u"nvarchar", FillFamily::Text, std::nullopt, 0, 0},
        ParseCase{u"varbinary(Max)", u"varbinary", FillFamily::Binary, std::nullopt, 0, 0},
        ParseCase{u"nvarchar(50)", u"nvarchar", FillFamily::Text, 50, 0, 0},
        ParseCase{u"varchar", u"varchar", FillFamily::Text, 1, 0, 0},
        ParseCase{u"char", u"char", FillFamily::Text, 1, 0, 0},
        ParseCase{u"varbinary", u"varbinary", FillFamily::Binary, 1, 0, 0},
        ParseCase{u"text", u"text", FillFamily::Text, std::nullopt, 0, 0},
        ParseCase{u"ntext", u"ntext", FillFamily::Text, std::nullopt, 0, 0},
        ParseCase{u"image", u"image", FillFamily::Binary, std::nullopt, 0, 0},
        ParseCase{u" Decimal ( 10 , 2 ) ", u"decimal", FillFamily::Decimal, std::nullopt, 10, 2},
        ParseCase{u"decimal", u"decimal", FillFamily::Decimal, std::nullopt, 18, 0},
        ParseCase{u"numeric(12)", u"numeric", FillFamily::Decimal, std::nullopt, 12, 0},
        ParseCase{u"decimal(38,30)", u"decimal", FillFamily::Decimal, std::nullopt, 38, 30},
        ParseCase{u"money(10,2)", u"money", FillFamily::Decimal, std::nullopt, 19, 4},
        ParseCase{u"smallmoney", u"smallmoney", FillFamily::Decimal, std::nullopt, 10, 4},
        ParseCase{u"varchar(-1)", u"varchar", FillFamily::Text, 1, 0, 0},
        ParseCase{u"varchar(abc)", u"varchar", FillFamily::Text, 1, 0, 0},
        ParseCase{u"varchar(99999999999)", u"varchar", FillFamily::Text, 1, 0, 0},
        ParseCase{u"varchar(+5)", u"varchar", FillFamily::Text, 1, 0, 0},
        ParseCase{u"datetime2", u"datetime2", FillFamily::DateTime, std::nullopt, 0, 7},
        ParseCase{u"datetime2(3)", u"datetime2", FillFamily::DateTime, std::nullopt, 0, 3},
        ParseCase{u"time(0)", u"time", FillFamily::Time, std::nullopt, 0, 0},
        ParseCase{u"datetimeoffset(3)", u"datetimeoffset", FillFamily::DateTimeOffset, std::nullopt, 0, 3},
        ParseCase{u"datetime", u"datetime", FillFamily::DateTime, std::nullopt, 0, 0},
        ParseCase{u"smalldatetime", u"smalldatetime", FillFamily::DateTime, std::nullopt, 0, 0},
        ParseCase{u"date", u"date", FillFamily::Date, std::nullopt, 0, 0},
        ParseCase{u"tinyint", u"tinyint", FillFamily::Integer, std::nullopt, 0, 0},
        ParseCase{u"BigInt", u"bigint", FillFamily::Integer, std::nullopt, 0, 0},
        ParseCase{u"float(53)", u"float", FillFamily::Float, std::nullopt, 0, 0},
        ParseCase{u"real", u"real", FillFamily::Float, std::nullopt, 0, 0},
        ParseCase{u"bit", u"bit", FillFamily::Bit, std::nullopt, 0, 0},
        ParseCase{u"uniqueidentifier", u"uniqueidentifier", FillFamily::Guid, std::nullopt, 0, 0},
        ParseCase{u"xml", u"xml", FillFamily::Xml, std::nullopt, 0, 0},
        ParseCase{u"sql_variant", u"sql_variant", FillFamily::Variant, std::nullopt, 0, 0},
        ParseCase{u"timestamp", u"timestamp", FillFamily::RowVersion, std::nullopt, 0, 0},
        ParseCase{u"rowversion", u"rowversion", FillFamily::RowVersion, std::nullopt, 0, 0},
        ParseCase{u"geography", u"geography", FillFamily::Unsupported, std::nullopt, 0, 0},
        ParseCase{u"hierarchyid", u"hierarchyid", FillFamily::Unsupported, std::nullopt, 0, 0},
        ParseCase{u"mytype", u"mytype", FillFamily::Unsupported, std::nullopt, 0, 0},
        ParseCase{u"", u"", FillFamily::Unsupported, std::nullopt, 0, 0}));

// Null differs from empty here: empty text is a case in the table above and parses as Unsupported.
TEST(FillTypeTest, NullTextIsRefused) { EXPECT_THROW(FillType::Parse(QString()), ArgumentNullError); }

TEST(FillTypeTest, ComputedFlags) {
    const FillType nvarchar = FillType::Parse(QStringLiteral("nvarchar(50)"));
    EXPECT_TRUE(nvarchar.IsUnicode());
    EXPECT_TRUE(nvarchar.IsText());
    EXPECT_FALSE(nvarchar.IsNumber());
    EXPECT_FALSE(FillType::Parse(QStringLiteral("varchar(50)")).IsUnicode());
    EXPECT_TRUE(FillType::Parse(QStringLiteral("ntext")).IsUnicode());
    // Text covers more than the character types: xml and sql_variant values are written as text
    // too.
    EXPECT_TRUE(FillType::Parse(QStringLiteral("xml")).IsText());
    EXPECT_TRUE(FillType::Parse(QStringLiteral("sql_variant")).IsText());
    EXPECT_TRUE(FillType::Parse(QStringLiteral("real")).IsNumber());
    EXPECT_TRUE(FillType::Parse(QStringLiteral("money")).IsNumber());
    EXPECT_TRUE(FillType::Parse(QStringLiteral("date")).IsDate());
    EXPECT_TRUE(FillType::Parse(QStringLiteral("datetimeoffset")).IsDate());
    // A time has no calendar day, so it is no date, although datetimeoffset above is one.
    EXPECT_FALSE(FillType::Parse(QStringLiteral("time")).IsDate());
}

TEST(FillTypeTest, EqualityComparesTheFiveFields) {
    // These are equal because Parse lower-cases the name, not because the comparison ignores case.
    EXPECT_EQ(FillType::Parse(QStringLiteral("NVARCHAR(50)")), FillType::Parse(QStringLiteral("nvarchar(50)")));
    EXPECT_NE(FillType::Parse(QStringLiteral("nvarchar(50)")), FillType::Parse(QStringLiteral("nvarchar(51)")));
    // The extra parentheses around the braced value keep the macro from splitting it at its
    // commas.
    EXPECT_EQ(FillType::Parse(QStringLiteral("decimal(10,2)")),
              (FillType{QStringLiteral("decimal"), FillFamily::Decimal, std::nullopt, 10, 2}));
    // Built without Parse, so the names keep their case and the comparison tells them apart. Code
    // that builds a FillType by hand must therefore give the name in lower case to match a parsed
    // one.
    EXPECT_NE((FillType{QStringLiteral("Int"), FillFamily::Integer, std::nullopt, 0, 0}),
              (FillType{QStringLiteral("int"), FillFamily::Integer, std::nullopt, 0, 0}));
}

// The bounds are held as text so that their exact digits and decimal places are compared, not just
// their numeric value.
struct BoundsCase {
    const char16_t* type;
    const char* min;
    const char* max;
};

class FillTypeBounds : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(FillTypeBounds, NumberBounds) {
    const BoundsCase& c = GetParam();
    const FillType t = FillType::Parse(QString::fromUtf16(c.type));
    EXPECT_EQ(t.MinValue().ToString(), QString::fromUtf8(c.min));
    EXPECT_EQ(t.MaxValue().ToString(), QString::fromUtf8(c.max));
}

// A decimal's bound is as many nines as its precision, with the scale setting the point:
// decimal(10,2) has 8 whole digits and 2 places, 99999999.99. The total stops at 27 digits and
// whole digits come first, so decimal(38,10), with room for 28 whole digits, gets 27 nines and no
// places, and decimal(38,38) gets 27 places. real and float share a limit of 10^12, far below what
// they can store. Types that are not numbers give 0 for both ends.
INSTANTIATE_TEST_SUITE_P(
    Types, FillTypeBounds,
    ::testing::Values(
        BoundsCase{u"tinyint", "0", "255"}, BoundsCase{u"smallint", "-32768", "32767"},
        BoundsCase{u"int", "-2147483648", "2147483647"},
        BoundsCase{u"bigint", "-9223372036854775808", "9223372036854775807"},
        BoundsCase{u"money", "-922337203685477.5808", "922337203685477.5807"},
        BoundsCase{u"smallmoney", "-214748.3648", "214748.3647"},
        BoundsCase{u"real", "-1000000000000", "1000000000000"},
        BoundsCase{u"float", "-1000000000000", "1000000000000"},
        BoundsCase{u"decimal(18,0)", "-999999999999999999", "999999999999999999"},
        BoundsCase{u"decimal(10,2)", "-99999999.99", "99999999.99"},
        BoundsCase{u"decimal(38,10)", "-999999999999999999999999999", "999999999999999999999999999"},
        BoundsCase{u"decimal(38,0)", "-999999999999999999999999999", "999999999999999999999999999"},
        BoundsCase{u"decimal(38,38)", "-0.999999999999999999999999999", "0.999999999999999999999999999"},
        BoundsCase{u"numeric(5,5)", "-0.99999", "0.99999"},
        BoundsCase{u"date", "0", "0"}, BoundsCase{u"nvarchar(10)", "0", "0"}));

TEST(FillTypeTest, DateBounds) {
    struct Case {
        const char16_t* type;
        DateTime min;
        DateTime max;
    };
    // datetime and smalldatetime have narrower ranges of their own. The others get the widest
    // range, even int, so a date bound does not show that a type is a date.
    const Case cases[] = {
        {u"datetime", DateTime::FromParts(1753, 1, 1), DateTime::FromParts(9999, 12, 31)},
        {u"smalldatetime", DateTime::FromParts(1900, 1, 1), DateTime::FromParts(2079, 6, 6)},
        {u"datetime2(7)", DateTime::FromParts(1, 1, 1), DateTime::FromParts(9999, 12, 31)},
        {u"date", DateTime::FromParts(1, 1, 1), DateTime::FromParts(9999, 12, 31)},
        {u"int", DateTime::FromParts(1, 1, 1), DateTime::FromParts(9999, 12, 31)},
    };
    for (const Case& c : cases) {
        const FillType t = FillType::Parse(QString::fromUtf16(c.type));
        // Names the type in a failure message, since the cases share the same two checks.
        SCOPED_TRACE(t.Name.toStdString());
        EXPECT_EQ(t.MinDate(), c.min);
        EXPECT_EQ(t.MaxDate(), c.max);
    }
    // The last day's midnight, so a later time on that day lies above the bound.
    EXPECT_LT(FillType::Parse(QStringLiteral("datetime2(7)")).MaxDate(), DateTime::FromParts(9999, 12, 31, 0, 0, 1));
}

TEST(FillTypeTest, TextForm) {
    // Spells out the whole text once, so a renamed, moved or added field shows up. An empty length
    // prints as nothing between the equals sign and the comma, and dates carry seven fractional
    // digits.
    EXPECT_EQ(FillType::Parse(QStringLiteral("nvarchar(max)")).ToString(),
              QStringLiteral("FillType { Name = nvarchar, Family = Text, Length = , Precision = 0, Scale = 0, "
                             "IsUnicode = True, IsNumber = False, IsDate = False, IsText = True, MinValue = 0, "
                             "MaxValue = 0, MinDate = 0001-01-01T00:00:00.0000000, "
                             "MaxDate = 9999-12-31T00:00:00.0000000 }"));
    // Looks at just the part that differs for decimals; the rest of the form is covered above.
    EXPECT_TRUE(FillType::Parse(QStringLiteral("decimal(10,2)"))
                    .ToString()
                    .contains(QStringLiteral("Family = Decimal, Length = , Precision = 10, Scale = 2")));
}

}  // namespace
}  // namespace Tarvelin::Vellicor
