/*
 * Exercises the value codec in both directions: values written by the writers are read back,
 * compared with fixed byte layouts, and damaged bytes must end in a ConnectionError. Table-driven
 * suites feed one shared check each, so a new type or layout is normally just another row in a
 * table. The row tests then build whole token streams with TokenWriter and drain them through
 * TokenReader, which needs the column metadata read before rows. Those tests also reuse row
 * storage between rows, so they check that values copied out earlier stay unchanged.
 */
#include "Hex.h"

#include "base/Error.h"
#include "tds/Collations.h"
#include "tds/TokenReader.h"
#include "tds/TokenWriter.h"
#include "tds/TypeDeclarations.h"
#include "tds/TypeInfo.h"
#include "tds/ValueReading.h"
#include "tds/ValueWriting.h"

#include <gtest/gtest.h>

#include <QStringEncoder>

using namespace Tarvelin;
using namespace Tarvelin::Tds;

namespace {

// The parse result is dereferenced unchecked, so the text must be a valid decimal. Trailing zeros
// count: "123.4500" has scale 4, which the decimal(7,4) expectation below depends on.
Decimal Dec(const char* text) { return *Decimal::Parse(QString::fromLatin1(text)); }
// `fraction` counts units of 100 ns, so 5000000 is half a second and 9970000 is 0.997 s.
DateTime Dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int64_t fraction = 0) {
    return DateTime::FromParts(y, mo, d, h, mi, s, fraction);
}

// Writes the value alone, with no type info before it, so the result starts at the value's own
// length prefix where the type has one.
QByteArray Encode(const TypeInfo& type, const CellValue& value) {
    ByteWriter w;
    WriteValue(w, type, value);
    return w.Data();
}

// The bytes carry no type, so the caller must pass the one they were written with. Leftover bytes
// only record a failure and the value is still returned, so a test can report both a wrong value
// and a wrong length.
CellValue Decode(const TypeInfo& type, const QByteArray& bytes) {
    WireReader r(bytes);
    CellValue v = ReadValue(r, type);
    EXPECT_TRUE(r.AtEnd()) << "bytes left after the value";
    return v;
}

// One value with the type it is sent as. `expected` is filled in only where the wire type changes
// the value, by widening or rounding.
struct RoundTrip {
    const char* name;
    TypeInfo type;
    CellValue value;
    CellValue expected;  // what comes back (the value itself when empty)
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of a dump of
// the struct's bytes.
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class TypeRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// The type info and the value go into one buffer, as a reader would meet them, and the value is
// decoded twice: into a fresh CellValue, then over values that already hold something.
TEST_P(TypeRoundTrip, ValueComesBackThroughTypeInfoAndValue) {
    const RoundTrip& c = GetParam();
    ByteWriter w;
    WriteTypeInfo(w, c.type);
    WriteValue(w, c.type, c.value);
    WireReader r(w.Data());
    // Decoding uses the type read from the wire, not `c.type`, so anything WriteTypeInfo drops
    // that decoding needs shows up as a wrong value.
    const TypeInfo type = ReadTypeInfo(r);
    EXPECT_EQ(TypeDeclaration(type), TypeDeclaration(c.type));
    const CellValue back = ReadValue(r, type);
    EXPECT_TRUE(r.AtEnd());
    // A null `expected` beside a non-null value means "the same value". A case therefore cannot
    // ask for a non-null value to come back as null.
    const CellValue& expected = IsNull(c.expected) && !IsNull(c.value) ? c.value : c.expected;
    EXPECT_EQ(back, expected) << DebugText(back).toStdString() << " vs " << DebugText(expected).toStdString();
    // A variant takes the kind of whatever it carried, an int in one case and text in another, so
    // there is no single kind to compare with.
    if (type.Type != TdsType::Variant) {
        EXPECT_TRUE(KindOf(back) == CellKind::Null || KindOf(back) == KindOfType(type));
    }
    // Decoded over what a row held before (nothing, a text with room to spare, a number), the
    // value is the same.
    for (CellValue held : {CellValue{}, CellValue(QString(64, QLatin1Char('z'))), CellValue(int32_t{5})}) {
        // A new reader starts at the front of the buffer again, so the type info has to be read
        // once more just to reach the value.
        WireReader again(w.Data());
        ReadTypeInfo(again);
        ReadValueInto(again, type, held);
        EXPECT_TRUE(again.AtEnd());
        EXPECT_EQ(held, expected) << DebugText(held).toStdString();
    }
}

// The second field of a Collation is its sort id. When it is not zero it can decide the code page:
// the code page test below expects 437 for 0x00D00409 with sort id 30, but 1252 with 52.
const Collation Latin1 = DefaultCollation;
const Collation Polish{0x00D00415, 0};      // Polish_CI_AS: code page 1250
const Collation Russian{0x00D00419, 0};     // Cyrillic_General_CI_AS: code page 1251
const Collation Utf8{0x04D00409, 0};        // a _UTF8 collation
const Collation SqlLatin1{0x00D00409, 52};  // SQL_Latin1_General_CP1_CI_AS

// Most cases sit at a limit of their type. A length of 0 means max. Rounding: 1.005 at scale 2
// becomes 1.01, and .1234567 s at scale 3 becomes .123. A datetime counts 300ths of a second, so
// 0.002 s is 0.6 of a unit, rounds to 1, and reads back as 0.003 s. The smallest int is written as
// a subtraction because 2147483648 does not fit an int literal. Names become test names, so they
// must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    AllTypes, TypeRoundTrip,
    ::testing::Values(
        RoundTrip{"tinyint", Types::TinyInt(), uint8_t{255}, {}},
        RoundTrip{"smallint", Types::SmallInt(), int16_t{-32768}, {}},
        RoundTrip{"int", Types::Int(), int32_t{-2147483647 - 1}, {}},
        RoundTrip{"bigint", Types::BigInt(), int64_t{9223372036854775807LL}, {}},
        RoundTrip{"int_widened", Types::BigInt(), int32_t{42}, int64_t{42}},
        RoundTrip{"int_null", Types::Int(), CellValue{}, {}},
        RoundTrip{"bit", Types::Bit(), true, {}},
        RoundTrip{"real", Types::Real(), 3.5f, {}},
        RoundTrip{"float", Types::Float(), 1.0 / 3.0, {}},
        RoundTrip{"decimal38", Types::Decimal(38, 10), Dec("-1234567890123456789012345678.9012345678"), {}},
        RoundTrip{"decimal_scale_kept", Types::Decimal(10, 4), Dec("12.5000"), {}},
        RoundTrip{"decimal_rounded_to_scale", Types::Decimal(5, 2), Dec("1.005"), Dec("1.01")},
        RoundTrip{"decimal9", Types::Decimal(9, 0), Dec("999999999"), {}},
        RoundTrip{"numeric19", TypeInfo{TdsType::NumericN, 9, 19, 2}, Dec("12345678901234567.89"), {}},
        RoundTrip{"money", Types::Money(), Dec("-922337203685477.5808"), {}},
        RoundTrip{"smallmoney", Types::SmallMoney(), Dec("214748.3647"), {}},
        RoundTrip{"nvarchar", Types::NVarChar(50), QStringLiteral("Zoë 😀 ñ"), {}},
        RoundTrip{"nvarchar_max", Types::NVarChar(0), QString(5000, QLatin1Char('x')), {}},
        RoundTrip{"nvarchar_empty", Types::NVarChar(10), QString(), {}},
        RoundTrip{"nvarchar_max_null", Types::NVarChar(0), CellValue{}, {}},
        RoundTrip{"nchar", Types::NChar(3), QStringLiteral("abc"), {}},
        RoundTrip{"varchar_1252", Types::VarChar(20, Latin1), QStringLiteral("café €"), {}},
        RoundTrip{"varchar_1250", Types::VarChar(20, Polish), QStringLiteral("Łódź"), {}},
        RoundTrip{"varchar_1251", Types::VarChar(20, Russian), QStringLiteral("Привет"), {}},
        RoundTrip{"varchar_utf8", Types::VarChar(20, Utf8), QStringLiteral("日本"), {}},
        RoundTrip{"varchar_sortid", Types::VarChar(20, SqlLatin1), QStringLiteral("Ærø"), {}},
        RoundTrip{"varchar_max", Types::VarChar(0), QString(9000, QLatin1Char('y')), {}},
        RoundTrip{"char", Types::Char(4), QStringLiteral("ab  "), {}},
        RoundTrip{"varbinary", Types::VarBinary(10), QByteArray("\x00\x01\xFF", 3), {}},
        RoundTrip{"varbinary_max", Types::VarBinary(0), QByteArray(10000, '\x7F'), {}},
        RoundTrip{"binary", Types::Binary(2), QByteArray("\x10\x20", 2), {}},
        RoundTrip{"uniqueidentifier", Types::UniqueIdentifier(), *Guid::Parse(u"6F9619FF-8B86-D011-B42D-00C04FC964FF"), {}},
        RoundTrip{"date", Types::Date(), Dt(9999, 12, 31), {}},
        RoundTrip{"date_min", Types::Date(), Dt(1, 1, 1), {}},
        RoundTrip{"time7", Types::Time(7), TimeSpan(TimeSpan::TicksPerDay - 1), {}},
        RoundTrip{"time0", Types::Time(0), TimeSpan::FromHms(23, 59, 59), {}},
        RoundTrip{"time3_rounds", Types::Time(3), TimeSpan::FromHms(1, 2, 3, 1234567), TimeSpan::FromHms(1, 2, 3, 1230000)},
        RoundTrip{"datetime2_7", Types::DateTime2(7), Dt(2024, 2, 29, 13, 14, 15, 1234567), {}},
        RoundTrip{"datetime2_max", Types::DateTime2(7), DateTime::MaxValue(), {}},
        RoundTrip{"datetime2_2", Types::DateTime2(2), Dt(2001, 1, 1, 0, 0, 0, 5000000), {}},
        RoundTrip{"datetimeoffset7", Types::DateTimeOffset(7), DateTimeOffset(Dt(2024, 3, 1, 14, 5, 9, 1), 120), {}},
        RoundTrip{"datetimeoffset_negative", Types::DateTimeOffset(7), DateTimeOffset(Dt(2000, 1, 1, 0, 30), -840), {}},
        RoundTrip{"datetime", Types::DateTime(), Dt(2024, 5, 6, 7, 8, 9, 9970000), {}},
        RoundTrip{"datetime_rounds_to_300ths", Types::DateTime(), Dt(2024, 5, 6, 7, 8, 9, 20000), Dt(2024, 5, 6, 7, 8, 9, 30000)},
        RoundTrip{"datetime_1753", Types::DateTime(), Dt(1753, 1, 1), {}},
        RoundTrip{"smalldatetime", Types::SmallDateTime(), Dt(2079, 6, 6, 23, 59), {}},
        RoundTrip{"variant_int", Types::Variant(), int32_t{7}, {}},
        RoundTrip{"variant_text", Types::Variant(), QStringLiteral("hé"), {}},
        RoundTrip{"variant_decimal", Types::Variant(), Dec("-12.345"), {}},
        RoundTrip{"variant_datetime2", Types::Variant(), Dt(2020, 1, 2, 3, 4, 5, 6), {}},
        RoundTrip{"variant_null", Types::Variant(), CellValue{}, {}},
        RoundTrip{"xml", Types::Xml(), QStringLiteral("<a b=\"1\"/>"), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// TypeForValue picks the type from the value alone. The results are compared as declaration text,
// which shows length, precision and scale together.
TEST(TypeCodec, ParametersTakeTheirValuesOwnPrecision) {
    EXPECT_EQ(TypeDeclaration(TypeForValue(Dec("123.4500"))), QStringLiteral("decimal(7,4)"));
    // The value has one significant digit, but precision may not be below scale, so it is raised
    // to 3.
    EXPECT_EQ(TypeDeclaration(TypeForValue(Dec("0.001"))), QStringLiteral("decimal(3,3)"));
    EXPECT_EQ(TypeDeclaration(TypeForValue(DateTime())), QStringLiteral("datetime2(7)"));
    EXPECT_EQ(TypeDeclaration(TypeForValue(DateTimeOffset())), QStringLiteral("datetimeoffset(7)"));
    EXPECT_EQ(TypeDeclaration(TypeForValue(TimeSpan())), QStringLiteral("time(7)"));
    // Short text gets the full 4000, not its own length, so texts of different lengths share one
    // declaration. At 4001 characters it moves to max.
    EXPECT_EQ(TypeDeclaration(TypeForValue(QStringLiteral("a"))), QStringLiteral("nvarchar(4000)"));
    EXPECT_EQ(TypeDeclaration(TypeForValue(QString(4001, QLatin1Char('a')))), QStringLiteral("nvarchar(max)"));
    // Binary data is measured in bytes, so its step to max comes after 8000 and not 4000.
    EXPECT_EQ(TypeDeclaration(TypeForValue(QByteArray(8001, 'a'))), QStringLiteral("varbinary(max)"));
    EXPECT_EQ(TypeDeclaration(TypeForValue(Guid())), QStringLiteral("uniqueidentifier"));
    EXPECT_EQ(TypeDeclaration(TypeForValue(int16_t{1})), QStringLiteral("smallint"));
    EXPECT_EQ(TypeDeclaration(TypeForValue(true)), QStringLiteral("bit"));
}

// `hex` is the whole encoding including any length prefix, and serves both as the expected output
// and as the input to decode.
struct WireCase {
    const char* name;
    TypeInfo type;
    CellValue value;
    const char* hex;
};

void PrintTo(const WireCase& c, std::ostream* os) { *os << c.name; }

class WireBytes : public ::testing::TestWithParam<WireCase> {};

// Both directions are compared with the same bytes, so a mistake made alike in writer and reader,
// which a round trip would miss, fails here. Values must survive unchanged, so rounded ones do not
// belong in this table.
TEST_P(WireBytes, EncodesToTheDocumentedLayout) {
    const WireCase& c = GetParam();
    // The expected text passes through Hex and ToHex too, so its spacing does not matter.
    EXPECT_EQ(ToHex(Encode(c.type, c.value)), ToHex(Hex(c.hex)));
    EXPECT_EQ(Decode(c.type, Hex(c.hex)), c.value);
}

// Numbers are little-endian. 123.45 at scale 2 is 12345, or 0x3039, written 39 30 after a length
// of 5 and a sign byte of 1. Money puts its high four bytes first: 1.0000 is 10000, or 0x2710, in
// the second half. Noon as datetime is 43200 s times 300, or 0xC5C100. 01:00 at +60 minutes is
// stored as 00:00 UTC followed by 3C. A max value has an 8-byte total, then chunks with 4-byte
// lengths, then a zero length.
INSTANTIATE_TEST_SUITE_P(
    Layouts, WireBytes,
    ::testing::Values(
        WireCase{"int", Types::Int(), int32_t{1}, "04 01 00 00 00"},
        WireCase{"decimal_positive", Types::Decimal(5, 2), Dec("123.45"), "05 01 39 30 00 00"},
        WireCase{"decimal_negative", Types::Decimal(5, 2), Dec("-1.00"), "05 00 64 00 00 00"},
        WireCase{"money", Types::Money(), Dec("1.0000"), "08 00 00 00 00 10 27 00 00"},
        WireCase{"date_1900", Types::Date(), Dt(1900, 1, 1), "03 5B 95 0A"},
        WireCase{"time7_one_tick", Types::Time(7), TimeSpan(1), "05 01 00 00 00 00"},
        WireCase{"datetime2_0", Types::DateTime2(0), Dt(1, 1, 2, 0, 0, 1), "06 01 00 00 01 00 00"},
        WireCase{"datetime_1900_noon", Types::DateTime(), Dt(1900, 1, 1, 12), "08 00 00 00 00 00 C1 C5 00"},
        WireCase{"datetimeoffset_utc_stored", Types::DateTimeOffset(0), DateTimeOffset(Dt(1, 1, 1, 1), 60),
                 "08 00 00 00 00 00 00 3C 00"},
        WireCase{"nvarchar", Types::NVarChar(10), QStringLiteral("ab"), "04 00 61 00 62 00"},
        WireCase{"nvarchar_null", Types::NVarChar(10), CellValue{}, "FF FF"},
        WireCase{"short_varchar", TypeInfo{TdsType::VarChar, 10, 0, 0, Latin1}, QStringLiteral("ab"), "02 61 62"},
        // ASCII in a code page that keeps it goes byte for byte; other text through the code page.
        WireCase{"varchar_ascii", Types::VarChar(10, Latin1), QStringLiteral("a~ 1"), "04 00 61 7E 20 31"},
        WireCase{"varchar_ascii_utf8", Types::VarChar(10, Utf8), QStringLiteral("ab"), "02 00 61 62"},
        WireCase{"varchar_ascii_1251", Types::VarChar(10, Russian), QStringLiteral("ab"), "02 00 61 62"},
        WireCase{"varchar_empty", Types::VarChar(10, Latin1), QString(), "00 00"},
        WireCase{"varchar_1252_euro", Types::VarChar(10, Latin1), QStringLiteral("a€"), "02 00 61 80"},
        WireCase{"varchar_utf8_two_bytes", Types::VarChar(10, Utf8), QStringLiteral("é"), "02 00 C3 A9"},
        WireCase{"char_ascii", Types::Char(3), QStringLiteral("ab "), "03 00 61 62 20"},
        WireCase{"short_binary", TypeInfo{TdsType::Binary, 2}, QByteArray("\x01\x02", 2), "02 01 02"},
        WireCase{"plp_null", Types::NVarChar(0), CellValue{}, "FF FF FF FF FF FF FF FF"},
        WireCase{"plp_value", Types::VarBinary(0), QByteArray("\x01\x02", 2), "02 00 00 00 00 00 00 00 02 00 00 00 01 02 00 00 00 00"},
        WireCase{"guid", Types::UniqueIdentifier(), *Guid::FromBytes(Hex("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF")),
                 "10 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF"}),
    [](const auto& info) { return std::string(info.param.name); });

// Two kinds of refusal: OverflowError when the value is of a suitable kind but too large or too
// long, ArgumentError when it cannot become the type at all. Most values are just past the limit,
// as with 256 for tinyint.
TEST(TypeCodec, ValuesOutOfRangeAreRefused) {
    EXPECT_THROW(Encode(Types::TinyInt(), int32_t{256}), OverflowError);
    EXPECT_THROW(Encode(Types::SmallInt(), int32_t{40000}), OverflowError);
    // 100.00 needs five digits at scale 2, and the type has four.
    EXPECT_THROW(Encode(Types::Decimal(4, 2), Dec("100.00")), OverflowError);
    EXPECT_THROW(Encode(Types::DateTime(), Dt(1752, 12, 31)), OverflowError);
    EXPECT_THROW(Encode(Types::NVarChar(2), QStringLiteral("abc")), OverflowError);
    EXPECT_THROW(Encode(Types::VarChar(2, Latin1), QStringLiteral("abc")), OverflowError);
    // The declared length counts encoded bytes, not characters: "aé" is two characters but three
    // bytes in UTF-8.
    EXPECT_THROW(Encode(Types::VarChar(2, Utf8), QStringLiteral("aé")), OverflowError);
    // The old short types: within the declared length and one length byte.
    EXPECT_THROW(Encode(TypeInfo{TdsType::VarBinary, 2}, QByteArray(3, '\x01')), OverflowError);
    // 255 characters are well within the declared 8000, so this refusal comes from the single
    // length byte and not from the declared length.
    EXPECT_THROW(Encode(TypeInfo{TdsType::VarChar, 8000, 0, 0, Latin1}, QString(255, QLatin1Char('x'))), OverflowError);
    // Text is not parsed into a number, even when it holds one.
    EXPECT_THROW(Encode(Types::Int(), QStringLiteral("1")), ArgumentError);
    // A fraction is refused rather than rounded away.
    EXPECT_THROW(Encode(Types::Int(), Dec("1.5")), ArgumentError);
    EXPECT_THROW(Encode(Types::UniqueIdentifier(), QStringLiteral("not a guid")), ArgumentError);
}

// Chunk lengths count bytes, so 04 covers the two UTF-16 units of "ab", and a zero length ends the
// value. With an unknown total there is no sum to check, unlike the plp_total_mismatch case below.
TEST(TypeCodec, PlpChunksAreJoined) {
    // Two chunks of "ab" and "c" as UTF-16, with an unknown total length.
    const QByteArray bytes = Hex("FE FF FF FF FF FF FF FF 04 00 00 00 61 00 62 00 02 00 00 00 63 00 00 00 00 00");
    EXPECT_EQ(Decode(Types::NVarChar(0), bytes), CellValue(QStringLiteral("abc")));
}

struct Hostile {
    const char* name;
    TypeInfo type;
    const char* hex;
};

void PrintTo(const Hostile& c, std::ostream* os) { *os << c.name; }

class HostileValue : public ::testing::TestWithParam<Hostile> {};

// Both ways of decoding must refuse the bytes. Each gets its own reader because the first attempt
// may have consumed part of the input, and the second decodes over text with room to spare, a
// separate path for strings.
TEST_P(HostileValue, IsAConnectionErrorNotACrash) {
    const Hostile& c = GetParam();
    WireReader r(Hex(c.hex));
    EXPECT_THROW(ReadValue(r, c.type), ConnectionError);
    CellValue held = QString(64, QLatin1Char('z'));
    WireReader over(Hex(c.hex));
    EXPECT_THROW(ReadValueInto(over, c.type, held), ConnectionError);
}

// Each case breaks one rule. Three bytes cannot be whole UTF-16 units. A total of 5 disagrees with
// a single chunk of 1. Sixteen FF bytes make about 3.4e38, which has 39 digits. Five FF bytes are
// about 1.1e12 ticks, but a day has 8.64e11. Day 0x2D2480 is 2958464 after 1900-01-01, one past
// 9999-12-31. A chunk claiming 0x7FFFFFFF bytes is followed by only two.
INSTANTIATE_TEST_SUITE_P(
    Lengths, HostileValue,
    ::testing::Values(
        Hostile{"truncated_nvarchar", Types::NVarChar(10), "10 00 61 00"},
        Hostile{"odd_utf16", Types::NVarChar(10), "03 00 61 00 62"},
        Hostile{"huge_plp_chunk", Types::NVarChar(0), "10 00 00 00 00 00 00 00 FF FF FF 7F 61 00"},
        Hostile{"plp_total_mismatch", Types::VarBinary(0), "05 00 00 00 00 00 00 00 01 00 00 00 01 00 00 00 00"},
        Hostile{"intn_length_3", Types::Int(), "03 01 02 03"},
        Hostile{"decimal_length_2", Types::Decimal(5, 2), "02 01 00"},
        Hostile{"decimal_over_38_digits", Types::Decimal(38, 0), "11 01 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF"},
        Hostile{"time_past_a_day", Types::Time(7), "05 FF FF FF FF FF"},
        Hostile{"date_past_9999", Types::Date(), "03 FF FF FF"},
        Hostile{"datetime_time_past_a_day", Types::DateTime(), "08 00 00 00 00 FF FF FF FF"},
        Hostile{"datetime_days_far_past_9999", Types::DateTime(), "08 FF FF FF 7F 00 00 00 00"},
        Hostile{"datetime_days_far_before_0001", Types::DateTime(), "08 00 00 00 80 00 00 00 00"},
        Hostile{"datetime_day_after_9999", Types::DateTime(), "08 80 24 2D 00 00 00 00 00"},
        Hostile{"offset_past_14_hours", Types::DateTimeOffset(0), "08 00 00 00 00 00 00 FF 7F"},
        Hostile{"variant_props_past_end", Types::Variant(), "02 00 00 00 38 05"},
        Hostile{"variant_unknown_base", Types::Variant(), "03 00 00 00 99 00 00"},
        Hostile{"text_huge", TypeInfo{TdsType::Text, 0x7FFFFFFF}, "10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 FF FF FF 7F"}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers storage reuse through Recycle. Rows alternate between longer and shorter text, null and
// empty, so leftovers of an earlier row would show in a later one.
TEST(RowDecoding, RowsHandedBackAreDecodedOverWithoutChangingCopiesTakenBefore) {
    const QList<ColumnInfo> columns = {{0, 0x01, Types::NVarChar(50), QStringLiteral("Name")},
                                       {0, 0x01, Types::Int(), QStringLiteral("Id")},
                                       {0, 0x01, Types::VarChar(50, Latin1), QStringLiteral("Note")}};
    // Copies are taken of the even rows only, so odd rows' text is decoded over in place.
    const QList<QList<CellValue>> rows = {
        {QStringLiteral("a rather long first name"), int32_t{1}, QStringLiteral("a rather long note")},
        {QStringLiteral("short"), int32_t{2}, QStringLiteral("short")},
        {QStringLiteral("tiny"), int32_t{3}, QStringLiteral("café")},
        {CellValue{}, CellValue{}, CellValue{}},
        {QStringLiteral("longer than the one before it"), int32_t{5}, QStringLiteral("plain ASCII again, and longer")},
        {QString(), int32_t{6}, QString()}};
    ByteWriter w;
    TokenWriter::ColMetadata(w, columns);
    for (int i = 0; i < rows.size(); ++i) {
        // Odd rows use the form with a null bitmap and even rows the plain one, so a list filled
        // by one form is next decoded over by the other. The all-null row 3 is an odd one.
        if (i % 2) TokenWriter::NbcRow(w, columns, rows[i]);
        else TokenWriter::Row(w, columns, rows[i]);
    }
    WireReader wire(w.Data());
    TokenReader tokens(wire);
    // The reader takes the columns for later rows from this token, so it has to be read before any
    // row.
    ASSERT_TRUE(std::holds_alternative<ColMetadataToken>(*tokens.Next()));
    QList<CellValue> copies;
    for (int i = 0; i < rows.size(); ++i) {
        auto token = tokens.Next();
        ASSERT_TRUE(token && std::holds_alternative<RowToken>(*token));
        // Moved out rather than copied: a second owner of the list would make its storage shared
        // and defeat the reuse being tested.
        QList<CellValue> values = std::move(std::get<RowToken>(*token).Values);
        EXPECT_EQ(values, rows[i]) << i;
        // A copied QString shares its buffer with the original, so decoding the next row in place
        // must not write into it. The Id is a plain number and has nothing to share.
        if (i % 2 == 0) copies.append({values[0], values[2]});
        // The list is given up here, so the comparison and the copies have to come first.
        tokens.Recycle(std::move(values));
    }
    // Checked only once all rows are decoded, when every chance to overwrite a copy has passed.
    // Two copies were kept per even row, so for i = 1 entries 2 and 3 belong to row 2.
    for (int i = 0; i < copies.size() / 2; ++i) {
        EXPECT_EQ(copies[2 * i], rows[2 * i][0]) << 2 * i;
        EXPECT_EQ(copies[2 * i + 1], rows[2 * i][2]) << 2 * i;
    }
}

// Rows read straight into one row, as the Reader reads them, with other tokens between them; in
// pieces of every small size. A copy of a value taken before stays as it was.
TEST(RowDecoding, RowsReadStraightIntoOneRowLeaveOtherTokensToNext) {
    const QList<ColumnInfo> columns = {{0, 0x01, Types::NVarChar(50), QStringLiteral("Name")},
                                       {0, 0x01, Types::Int(), QStringLiteral("Id")}};
    const QList<QList<CellValue>> rows = {{QStringLiteral("a rather long first name"), int32_t{1}},
                                          {CellValue{}, int32_t{2}},
                                          {QStringLiteral("third"), CellValue{}}};
    ByteWriter w;
    TokenWriter::ColMetadata(w, columns);
    TokenWriter::Row(w, columns, rows[0]);
    TokenWriter::NbcRow(w, columns, rows[1]);
    MessageToken info;
    info.IsError = false;
    info.Info.Message = QStringLiteral("between the rows");
    TokenWriter::Message(w, info);
    TokenWriter::Row(w, columns, rows[2]);
    TokenWriter::Done(w, DoneToken{});
    const QByteArray stream = w.Data();
    for (qsizetype size : {1, 2, 3, 5, 7, 64, 4096}) {
        qsizetype at = 0;
        // The reader calls this when it needs more bytes, and false means the stream has ended.
        // The last piece may be shorter than `size`, so `at` moves by what was really handed over.
        WireReader wire(QByteArray(), [&](QByteArray& piece) {
            if (at >= stream.size()) return false;
            piece = stream.mid(at, size);
            at += piece.size();
            return true;
        });
        TokenReader tokens(wire);
        QList<CellValue> row;
        EXPECT_FALSE(tokens.NextRow(row)) << size;  // the metadata is not a row, and stays to be read
        ASSERT_TRUE(std::holds_alternative<ColMetadataToken>(*tokens.Next())) << size;
        // The same list is passed for each row, so its values are decoded over in place.
        ASSERT_TRUE(tokens.NextRow(row)) << size;
        EXPECT_EQ(row, rows[0]) << size;
        // Taken while `row` still holds the first name, which the next call replaces with null;
        // the check after that call shows the copy kept its text.
        const CellValue copy = row[0];
        ASSERT_TRUE(tokens.NextRow(row)) << size;
        EXPECT_EQ(row, rows[1]) << size;
        EXPECT_EQ(copy, rows[0][0]) << size;
        // The message is next. NextRow must refuse it without consuming it, or the Next call below
        // would miss it.
        EXPECT_FALSE(tokens.NextRow(row)) << size;
        const auto message = tokens.Next();
        ASSERT_TRUE(message && std::holds_alternative<MessageToken>(*message)) << size;
        EXPECT_EQ(std::get<MessageToken>(*message).Info.Message, info.Info.Message) << size;
        ASSERT_TRUE(tokens.NextRow(row)) << size;
        EXPECT_EQ(row, rows[2]) << size;
        EXPECT_FALSE(tokens.NextRow(row)) << size;
        ASSERT_TRUE(std::holds_alternative<DoneToken>(*tokens.Next())) << size;
        EXPECT_FALSE(tokens.NextRow(row)) << size;  // the end of the message
        // NextRow returns false both for another token and for the end, so only an empty result
        // from Next proves the stream is finished.
        EXPECT_FALSE(tokens.Next()) << size;
    }
}

// Rows of the types the reader takes in one piece, cut into pieces of every small size, so that
// each field is split at each of its bytes somewhere; handed back as the Reader does.
TEST(RowDecoding, RowsCutIntoPiecesOfAnySizeDecodeAsWhole) {
    const QList<ColumnInfo> columns = {{0, 0x01, Types::Int(), QStringLiteral("Id")},
                                       {0, 0x01, Types::NVarChar(50), QStringLiteral("Name")},
                                       {0, 0x01, Types::DateTime2(7), QStringLiteral("Changed")},
                                       {0, 0x01, Types::Decimal(18, 2), QStringLiteral("Amount")},
                                       {0, 0x01, Types::BigInt(), QStringLiteral("Big")},
                                       {0, 0x01, Types::DateTimeOffset(3), QStringLiteral("At")}};
    QList<QList<CellValue>> rows;
    for (int i = 0; i < 12; ++i) {
        // Every field depends on the row number, so a value left from the row before is noticed.
        // Day 28 exists in each of the months 1 to 12, and the text grows from empty to 33
        // non-ASCII characters.
        rows.append({int32_t{i * 1000003}, QString(i * 3, QChar(u'\u00e9' + i)), Dt(2026, 1 + i, 28, i, 59, 58, 1234567),
                     Dec(i % 2 ? "-1234567890123456.78" : "0.05"), int64_t{-i} << 40,
                     DateTimeOffset(Dt(1999, 12, 31, 23, 59, 59, 9990000), i * 15)});
        // Rows 3, 7 and 11 get one null each, in columns 1, 2 and 3. All three are odd, so these
        // nulls travel in the bitmap of an NbcRow.
        if (i % 4 == 3) rows.last()[1 + i % 3] = CellValue{};
    }
    ByteWriter w;
    TokenWriter::ColMetadata(w, columns);
    for (int i = 0; i < rows.size(); ++i) {
        if (i % 2) TokenWriter::NbcRow(w, columns, rows[i]);
        else TokenWriter::Row(w, columns, rows[i]);
    }
    TokenWriter::Done(w, DoneToken{});
    const QByteArray stream = w.Data();
    for (qsizetype size : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 13, 17, 64}) {
        qsizetype at = 0;
        WireReader wire(QByteArray(), [&](QByteArray& piece) {
            if (at >= stream.size()) return false;
            piece = stream.mid(at, size);
            at += piece.size();
            return true;
        });
        TokenReader tokens(wire);
        ASSERT_TRUE(std::holds_alternative<ColMetadataToken>(*tokens.Next())) << size;
        for (int i = 0; i < rows.size(); ++i) {
            auto token = tokens.Next();
            ASSERT_TRUE(token && std::holds_alternative<RowToken>(*token)) << size << " " << i;
            QList<CellValue> values = std::move(std::get<RowToken>(*token).Values);
            EXPECT_EQ(values, rows[i]) << "pieces of " << size << ", row " << i;
            // Handing the list back makes the next row decode over old values even when its fields
            // arrive in pieces.
            tokens.Recycle(std::move(values));
        }
        auto done = tokens.Next();
        ASSERT_TRUE(done && std::holds_alternative<DoneToken>(*done)) << size;
        EXPECT_FALSE(tokens.Next()) << size;
    }
    // Cut short inside a field that spans pieces, the stream is a protocol error.
    const QByteArray cut = stream.left(stream.size() - 20);
    // The 20 bytes removed are the 13 of the DONE token and the last 7 of the final
    // datetimeoffset(3), which takes 10 with its length byte. The stream so ends two bytes into
    // the time.
    qsizetype at = 0;
    WireReader wire(QByteArray(), [&](QByteArray& piece) {
        if (at >= cut.size()) return false;
        piece = cut.mid(at, 3);
        at += piece.size();
        return true;
    });
    TokenReader tokens(wire);
    // The complete rows before the cut still decode. If the cut were taken for a normal end, Next
    // would return nothing, the loop would finish and the missing exception would fail the test.
    EXPECT_THROW(while (tokens.Next()){}, ConnectionError);
}

// One converter per code page is kept from value to value: each value's bytes are still those
// of a converter made for it alone, whatever came before (text it could not hold, another code
// page, plain ASCII).
TEST(TypeCodec, TextIsEncodedAsAFreshConverterWouldValueAfterValue) {
    // Each collation is paired with the Qt converter name for the same code page, which gives an
    // independent result to compare with.
    const struct {
        Collation c;
        const char* codec;
    } pages[] = {{Latin1, "windows-1252"}, {Polish, "windows-1250"}, {Russian, "windows-1251"}, {Utf8, "UTF-8"}};
    // Most pages meet text they cannot hold, such as Cyrillic in windows-1252, and the replacement
    // bytes must match Qt's. The embedded zero and 0x7F check the edges of the ASCII range.
    const QString texts[] = {QStringLiteral("plain ascii"), QStringLiteral("Żółw i jeż"), QStringLiteral("Жёлтый"),
                             QStringLiteral("Ünïcødé €"), QString(), QStringLiteral("a\u0000b\u007f"),
                             QStringLiteral("\U0001F600 emoji")};
    // The second round matters for the first texts: windows-1252 then starts after UTF-8 and an
    // emoji instead of from a clean state.
    for (int round = 0; round < 2; ++round)
        for (const auto& page : pages)
            for (const QString& text : texts) {
                // Built inside the innermost loop because an encoder can carry state from one text
                // to the next.
                QStringEncoder fresh(page.codec);
                // Qt gives an invalid encoder for a name it does not support, so the test stops
                // here instead of comparing with meaningless output.
                ASSERT_TRUE(fresh.isValid()) << page.codec;
                EXPECT_EQ(EncodeText(text, page.c), fresh.encode(text)) << page.codec << " " << text.toStdString();
            }
}

// The code page follows from the locale in the first field or from the sort id. With 0x00D00409,
// sort ids 82 and 106 give 1250 and 1251, while 0x00D00415 and 0x00D00419 reach the same pages
// with sort id 0.
TEST(TypeCodec, CodePagesOfCollations) {
    struct Case {
        Collation c;
        int codePage;
    };
    const Case cases[] = {{Latin1, 1252}, {Polish, 1250}, {Russian, 1251}, {Utf8, 65001}, {SqlLatin1, 1252}, {{0x00D00411, 0}, 932}, {{0x00D00804, 0}, 936}, {{0x00D00404, 0}, 950}, {{0x00D00412, 0}, 949}, {{0x00D00408, 0}, 1253}, {{0x00D0041F, 0}, 1254}, {{0x00D0040D, 0}, 1255}, {{0x00D00401, 0}, 1256}, {{0x00D00425, 0}, 1257}, {{0x00D0042A, 0}, 1258}, {{0x00D0041E, 0}, 874}, {{0x00D00409, 30}, 437}, {{0x00D00409, 40}, 850}, {{0x00D00409, 82}, 1250}, {{0x00D00409, 106}, 1251}};
    // std::hex stays in force for the rest of the message, so the sort id is printed in hex too:
    // 106 shows as 6a.
    for (const Case& c : cases) EXPECT_EQ(c.c.CodePage(), c.codePage) << std::hex << c.c.Info << " " << int(c.c.SortId);
}

}  // namespace
