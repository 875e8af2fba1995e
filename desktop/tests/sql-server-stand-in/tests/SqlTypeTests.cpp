/*
 * Pins how SQL type text is parsed, how values travel in their wire form, how they convert and how
 * they compare. The wire tests write a type description and then a value into one Writer, read
 * both back in that order through a Reader, and require that no bytes are left. The conversion
 * tests check results as well as the number and text of the ServerError thrown on failure. The
 * tests share no state, and their tables can take further rows without touching the loops, save
 * where a loop expects one fixed text.
 */
#include "sql-server-stand-in/SqlType.h"

#include <gtest/gtest.h>

namespace Tarvelin::StandIn {
namespace {

// Parse ignores letter case, brackets and inner spaces, and ToString gives one spelling with the
// defaults filled in: numeric becomes numeric(18,0), datetimeoffset gets (7), and float(24) comes
// out as real.
TEST(SqlTypeText, ParsesDeclaredTypes) {
    struct Case {
        const char* Text;
        // Empty when Parse must give no type: a length beyond the limit such as nvarchar(4001), a
        // length on a type that takes none such as int(4), or an unknown name.
        std::optional<QString> Canonical;
    } cases[] = {
        {"int", QStringLiteral("int")},
        {"NVARCHAR(20)", QStringLiteral("nvarchar(20)")},
        {"[nvarchar] (max)", QStringLiteral("nvarchar(max)")},
        {"varbinary(max)", QStringLiteral("varbinary(max)")},
        {"decimal(18, 2)", QStringLiteral("decimal(18,2)")},
        {"numeric", QStringLiteral("numeric(18,0)")},
        {"datetime2(3)", QStringLiteral("datetime2(3)")},
        {"datetimeoffset", QStringLiteral("datetimeoffset(7)")},
        {"float(24)", QStringLiteral("real")},
        {"sysname", QStringLiteral("nvarchar(128)")},
        {"sysname(5)", std::nullopt},
        {"char(max)", std::nullopt},
        {"nvarchar(4001)", std::nullopt},
        {"decimal(39,0)", std::nullopt},
        {"int(4)", std::nullopt},
        {"sometype", std::nullopt},
    };
    for (const auto& c : cases) {
        auto t = SqlType::Parse(QString::fromLatin1(c.Text));
        // Stops the test when only one side has a value, so the dereference of Canonical below is
        // reached only when it holds one.
        ASSERT_EQ(t.has_value(), c.Canonical.has_value()) << c.Text;
        if (t) {
            EXPECT_EQ(t->ToString(), *c.Canonical) << c.Text;
        }
    }
}

// Each value written as a column of its type reads back equal through the client-side codec.
TEST(SqlTypeWire, ValuesRoundTrip) {
    struct Case {
        const char* Type;
        CellValue Value;
    } cases[] = {
        {"tinyint", std::uint8_t(250)},
        {"smallint", std::int16_t(-32768)},
        {"int", std::int32_t(-7)},
        {"bigint", std::int64_t(9'000'000'000'000LL)},
        {"bit", true},
        {"decimal(38,4)", *Decimal::Parse(u"-1234567890123456789012345678901234.5678")},
        {"decimal(5,2)", *Decimal::Parse(u"123.45")},
        {"money", *Decimal::Parse(u"-922337203685477.5808")},
        {"smallmoney", *Decimal::Parse(u"214748.3647")},
        {"real", 1.5f},
        {"float", -2.25e300},
        {"nvarchar(20)", QStringLiteral("Zoë ☃")},
        {"nvarchar(max)", QStringLiteral("long text")},
        {"varchar(10)", QStringLiteral("café €")},
        {"nchar(4)", QStringLiteral("ab  ")},
        {"varbinary(8)", QByteArray::fromHex("00ff10")},
        {"varbinary(max)", QByteArray(10000, 'x')},
        {"date", DateTime::FromParts(2024, 2, 29)},
        {"datetime2(7)", DateTime::FromParts(9999, 12, 31, 23, 59, 59, 9'999'999)},
        {"datetime2(3)", DateTime::FromParts(2001, 1, 1, 1, 2, 3, 4'560'000)},
        {"datetime", DateTime::FromParts(1753, 1, 1, 0, 0, 0)},
        {"smalldatetime", DateTime::FromParts(2079, 6, 6, 23, 59)},
        {"time(7)", TimeSpan::FromHms(23, 59, 59, 9'999'999)},
        {"datetimeoffset(7)", DateTimeOffset(DateTime::FromParts(2024, 3, 1, 14, 5, 9), 120)},
        {"uniqueidentifier", *Guid::Parse(u"6f9619ff-8b86-d011-b42d-00c04fc964ff")},
        {"int", CellValue{}},
        {"nvarchar(max)", CellValue{}},
        {"varchar(5)", CellValue{}},
    };
    for (const auto& c : cases) {
        // Dereferenced without a check, so a Type text in this table must be one that Parse
        // accepts.
        SqlType type = *SqlType::Parse(QString::fromLatin1(c.Type));
        Writer w;
        // The description has to come first: ReadTypeInfo yields the wire form from it, and
        // ReadValue cannot tell how the value's bytes are laid out without that.
        WriteTypeInfo(w, type);
        WriteValue(w, type, c.Value);
        Reader r(w.Data());
        WireType wire = ReadTypeInfo(r);
        EXPECT_EQ(wire.Type.Kind, type.Kind) << c.Type;
        CellValue back = ReadValue(r, wire);
        // A value can read back equal and still leave bytes behind, which would shift whatever
        // follows it in a row.
        EXPECT_TRUE(r.AtEnd()) << c.Type;
        // This branch expects one fixed text, so a further varchar row with other text needs its
        // own expectation here.
        if (type.Kind == SqlTypeKind::VarChar && !IsNull(c.Value)) {
            EXPECT_EQ(back, CellValue(QStringLiteral("café €"))) << "varchar keeps code page 1252 characters";
        } else {
            EXPECT_EQ(back, c.Value) << c.Type;
        }
    }
}

// A column declared not null can use a type code whose size is implied, so its value goes out
// without a length in front.
TEST(SqlTypeWire, NotNullFixedTypesUseTheFixedForms) {
    struct Case {
        const char* Type;
        CellValue Value;
        // The type byte the description must carry, for example 0x38 for an int that cannot be
        // null.
        uint8_t Code;
    } cases[] = {
        {"tinyint", std::uint8_t(7), 0x30},
        {"bit", false, 0x32},
        {"smallint", std::int16_t(-2), 0x34},
        {"int", std::int32_t(42), 0x38},
        {"bigint", std::int64_t(-1), 0x7F},
        {"real", 0.5f, 0x3B},
        {"float", 1e10, 0x3E},
        {"money", *Decimal::Parse(u"1.2345"), 0x3C},
        {"smallmoney", *Decimal::Parse(u"-3.5000"), 0x7A},
        // datetime keeps 1/300 s: .997 is 299/300 s
        {"datetime", DateTime::FromParts(2000, 2, 29, 23, 59, 59, 9'966'667), 0x3D},
        {"smalldatetime", DateTime::FromParts(1999, 12, 31, 23, 59), 0x3A},
    };
    for (const auto& c : cases) {
        SqlType type = *SqlType::Parse(QString::fromLatin1(c.Type));
        Writer w;
        // The false marks the column as not null. Both writers need the same flag, because the
        // value's layout must match the form the description announced.
        WriteTypeInfo(w, type, false);
        WriteValue(w, type, c.Value, false);
        Reader r(w.Data());
        WireType wire = ReadTypeInfo(r);
        EXPECT_EQ(wire.Code, c.Code) << c.Type;
        EXPECT_EQ(ReadValue(r, wire), c.Value) << c.Type;
        EXPECT_TRUE(r.AtEnd()) << c.Type;
    }
    // Types without a fixed form keep the nullable one.
    Writer w;
    WriteTypeInfo(w, *SqlType::Parse(QStringLiteral("decimal(9,2)")), false);
    EXPECT_EQ(static_cast<uint8_t>(w.Data()[0]), 0x6A);
}

TEST(SqlTypeConvert, ConversionsAndTheirErrors) {
    EXPECT_EQ(ConvertTo(QStringLiteral(" 42 "), SqlType::Of(SqlTypeKind::Int)), CellValue(std::int32_t(42)));
    EXPECT_EQ(ConvertTo(std::int64_t(7), SqlType::Of(SqlTypeKind::TinyInt)), CellValue(std::uint8_t(7)));
    // The fraction counts units of 100 ns: 9'970'000 is 0.997 s, which is 299.1 steps of 1/300 s.
    // It rounds to 299 steps, or 9'966'667 units.
    EXPECT_EQ(ConvertTo(DateTime::FromParts(2000, 1, 1, 0, 0, 0, 9'970'000), SqlType::Of(SqlTypeKind::DateTime)),
              CellValue(DateTime::FromParts(2000, 1, 1, 0, 0, 0, 9'966'667)))
        << "datetime rounds to 1/300 s";
    // Three decimals are kept: 1'234'567 units are 0.1234567 s, which becomes 0.123 s, or
    // 1'230'000 units.
    EXPECT_EQ(ConvertTo(DateTime::FromParts(2000, 1, 1, 0, 0, 0, 1'234'567), *SqlType::Parse(QStringLiteral("datetime2(3)"))),
              CellValue(DateTime::FromParts(2000, 1, 1, 0, 0, 0, 1'230'000)));
    // The half rounds up because Decimal holds 1.005 exactly. As a double it would lie just below
    // 1.005 and round to 1.00.
    EXPECT_EQ(ConvertTo(*Decimal::Parse(u"1.005"), *SqlType::Parse(QStringLiteral("decimal(5,2)"))),
              CellValue(*Decimal::Parse(u"1.01")));
    EXPECT_EQ(ConvertTo(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"), SqlType::Of(SqlTypeKind::UniqueIdentifier)),
              CellValue(*Guid::Parse(u"6f9619ff-8b86-d011-b42d-00c04fc964ff")));
    struct Failure {
        CellValue Value;
        const char* Type;
        int Number;
        // Compared in full. The type is named without its precision, so decimal(5,2) is reported
        // as decimal.
        const char* Message;
    } failures[] = {
        {QStringLiteral("abc"), "int", 245, "Conversion failed when converting the nvarchar value 'abc' to data type int."},
        {std::int32_t(300), "tinyint", 8115, "Arithmetic overflow error converting expression to data type tinyint."},
        {QStringLiteral("x"), "uniqueidentifier", 8169,
         "Conversion failed when converting from a character string to uniqueidentifier."},
        {QStringLiteral("not a date"), "datetime2", 241,
         "Conversion failed when converting date and/or time from character string."},
        {QStringLiteral("1.2.3"), "decimal(5,2)", 8114, "Error converting data type nvarchar to decimal."},
    };
    for (const auto& f : failures) {
        try {
            ConvertTo(f.Value, *SqlType::Parse(QString::fromLatin1(f.Type)));
            // Reached only when ConvertTo returns normally. Without it a conversion that wrongly
            // succeeds would pass unnoticed.
            ADD_FAILURE() << f.Type;
        } catch (const ServerError& e) {
            EXPECT_EQ(e.Number, f.Number) << f.Type;
            EXPECT_EQ(e.Message, QString::fromLatin1(f.Message)) << f.Type;
        }
    }
}

TEST(SqlTypeWire, VarcharBytesDecodeWhereTheyStandAsCodePage1252) {
    // 0x80 is the euro sign, 0x81 has no character (kept as U+0081), 0xE9 is é.
    const QByteArray bytes = QByteArray::fromHex("41808145e9");
    // The bytes before and after show that decoding starts at the reader's position and ends after
    // the given count.
    Reader r(QByteArray("xy") + bytes + QByteArray("z"));
    r.Skip(2);
    EXPECT_EQ(r.Cp1252(bytes.size()), QStringLiteral("A\u20AC\u0081E\u00E9"));
    // The position moves by bytes: 2 + 5 = 7 of 8, which leaves just the z.
    EXPECT_EQ(r.Pos(), 2 + bytes.size());
    EXPECT_EQ(DecodeCp1252(bytes), QStringLiteral("A\u20AC\u0081E\u00E9"));
    EXPECT_THROW(r.Cp1252(2), ProtocolViolation) << "one byte is left";
}

TEST(SqlTypeConvert, TextsTakenOverConvertAsCopiesDo) {
    // Long texts with the one character outside the code page last, so a check taking several
    // characters a step must still see the tail.
    const QString plain = QString(37, QLatin1Char('a'));
    // With one character added a text has 38 UTF-16 units, not a multiple of 4, 8 or 16, so a scan
    // in such blocks has a tail to handle.
    struct Case {
        QString Text;
        bool Keeps;  // Windows-1252 writes every character as itself
    } cases[] = {
        {QString(), true},
        {plain, true},
        {plain + QStringLiteral("\u00E9\u00FF\u00A0"), true},
        {plain + QStringLiteral("\u20AC"), false},
        {plain + QStringLiteral("\u0081"), false},
        {plain + QStringLiteral("\u4E2D"), false},
        {plain + QStringLiteral("\U0001F600"), false},
    };
    for (const auto& c : cases) {
        // The euro sign has a byte in code page 1252, but 0x80 is not its code point 0x20AC, so it
        // counts as not kept. The é, with byte and code point both 0xE9, is kept.
        EXPECT_EQ(Cp1252Keeps(c.Text), c.Keeps) << c.Text.toStdString();
        for (const char* type : {"varchar(50)", "nvarchar(50)", "int"}) {
            const SqlType t = *SqlType::Parse(QString::fromLatin1(type));
            const CellValue value(c.Text);
            CellValue copied;
            // Empty means the first conversion succeeded, and copied holds its result only then.
            std::optional<int> copyError;
            try {
                copied = ConvertTo(value, t);
            } catch (const ServerError& e) {
                copyError = e.Number;
            }
            try {
                // The same text is now passed as a temporary and must end the same way. If only
                // the first call threw, the check on the next line fails; if only this one throws,
                // the catch compares an empty copyError with a number and fails.
                EXPECT_EQ(ConvertTo(CellValue(c.Text), t), copied) << type;
                EXPECT_FALSE(copyError) << type;
            } catch (const ServerError& e) {
                EXPECT_EQ(copyError, e.Number) << type;
            }
            // A varchar holds one byte for each character, '?' standing in for those it lacks.
            if (!copyError && t.IsText()) {
                // Unicode lengths count UTF-16 units, so the text ending in U+1F600 has length 37
                // + 2 = 39.
                EXPECT_EQ(ValueLength(copied, t), t.IsUnicode() ? c.Text.size() : EncodeCp1252(c.Text).size());
            }
        }
    }
}

TEST(SqlTypeCompare, DefaultCollationAndKeyOrder) {
    // Letter case and trailing spaces do not count in text comparison.
    EXPECT_EQ(CompareValues(QStringLiteral("Abc "), QStringLiteral("aBC")), 0);
    // By code point B (0x42) would come before a (0x61); the collation puts a first.
    EXPECT_LT(CompareValues(QStringLiteral("a"), QStringLiteral("B")), 0);
    // A null orders before a value, even a negative one.
    EXPECT_LT(CompareValues(CellValue{}, std::int32_t(-5)), 0);
    EXPECT_EQ(CompareValues(std::int32_t(2), *Decimal::Parse(u"2.00")), 0);
    EXPECT_LT(CompareValues(std::int16_t(2), 2.5), 0);
    // uniqueidentifier orders by its last group first
    auto low = *Guid::Parse(u"ffffffff-ffff-ffff-ffff-000000000001");
    auto high = *Guid::Parse(u"00000000-0000-0000-0000-000000000002");
    // Compared from the left, low would be the larger, since ff exceeds 00. The last groups, 1 and
    // 2, decide instead.
    EXPECT_LT(CompareValues(low, high), 0);
    EXPECT_EQ(MessageText(CellValue{}), QStringLiteral("<NULL>"));
}

}  // namespace
}  // namespace Tarvelin::StandIn
