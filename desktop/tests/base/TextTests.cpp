/*
 * Pins the results of the helpers in Text by calling them with fixed inputs and comparing against
 * written-out expectations; the tests share no state and can run in any order. Larger sets of
 * cases sit in local tables walked by one loop, mostly with the input or a name streamed into the
 * message to identify a failing row. The last two tests draw on ReaderCharacters(): one checks
 * cuts at known positions, the other compares CutBefore with Qt's own grapheme finder over a long
 * mixed text.
 */
#include "base/Text.h"

#include "common/QtPrinters.h"
#include "common/ReaderCharacters.h"

#include <gtest/gtest.h>

#include <QTextBoundaryFinder>

#include <cmath>
#include <limits>

using namespace Tarvelin;

// The answer follows the Unicode category, not an ASCII range: 0x01C5 is a title-case letter,
// 0x02B0 a modifier letter and 0x0663 an Arabic-Indic digit, so all three count. Superscript two
// (0x00B2) and Roman numeral one (0x2160) are numbers but not decimal digits, so they do not.
TEST(Text, IsLetterOrDigitTakesLettersOfEveryKindAndDecimalDigits) {
    struct Case {
        char16_t c;
        bool expected;
    } cases[] = {
        {u'a', true}, {u'Z', true}, {u'5', true}, {u'_', false}, {u'.', false}, {u' ', false}, {0x00E9, true}, {0x01C5, true}, {0x02B0, true}, {0x4E2D, true}, {0x0663, true}, {0x00B2, false}, {0x2160, false}, {0xD800, false},  // Nd, No, Nl, lone surrogate
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text::IsLetterOrDigit(QChar(c.c)), c.expected) << std::hex << static_cast<int>(c.c);
}

TEST(Text, TrimUsesUnicodeWhiteSpace) {
    struct Case {
        // The start column is what TrimStart leaves, so it still has the trailing blanks; the end
        // column still has the leading ones.
        QString in, trim, start, end;
    } cases[] = {
        {"  abc  ", "abc", "abc  ", "  abc"},
        {QString::fromUtf16(u"\u00A0\u2003x y\u3000\t\r\n"), "x y", QString::fromUtf16(u"x y\u3000\t\r\n"),
         QString::fromUtf16(u"\u00A0\u2003x y")},
        {"", "", "", ""},
        {" \t ", "", "", ""},
        // Zero-width space is not white space in .NET.
        {QString::fromUtf16(u"\u200Bx"), QString::fromUtf16(u"\u200Bx"), QString::fromUtf16(u"\u200Bx"),
         QString::fromUtf16(u"\u200Bx")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text::Trim(c.in), c.trim) << c.in.toStdString();
        EXPECT_EQ(Text::TrimStart(c.in), c.start);
        EXPECT_EQ(Text::TrimEnd(c.in), c.end);
    }
    // U+2028, the line separator, counts as white space too, so this text is blank although it is
    // not empty.
    EXPECT_TRUE(Text::IsNullOrWhiteSpace(QString::fromUtf16(u" \u2028")));
    EXPECT_FALSE(Text::IsNullOrWhiteSpace("a"));
}

TEST(Text, InvariantCaseMappingIsPerCodeUnit) {
    EXPECT_EQ(Text::ToUpperInvariant(QString("abc-xyZ 9")), "ABC-XYZ 9");
    EXPECT_EQ(Text::ToLowerInvariant(QString("ÄÖÜ Straße")), "äöü straße");
    // ß has no single-unit upper case; it stays.
    EXPECT_EQ(Text::ToUpperInvariant(QString("straße")), "STRAßE");
    // Dotless i upper-cases to I; the Turkish rules do not apply.
    EXPECT_EQ(Text::ToUpperInvariant(QString::fromUtf16(u"\u0131i")), "II");
    // Surrogate pairs pass through unchanged.
    const QString emoji = QString::fromUtf16(u"\U0001F600");
    EXPECT_EQ(Text::ToUpperInvariant(emoji), emoji);
}

TEST(Text, OrdinalComparison) {
    EXPECT_LT(Text::CompareOrdinal(u"B", u"a"), 0);  // by code unit, upper before lower
    EXPECT_GT(Text::CompareOrdinalIgnoreCase(u"b", u"A"), 0);
    EXPECT_EQ(Text::CompareOrdinalIgnoreCase(u"dbo.Person", u"DBO.PERSON"), 0);
    // ß stays as it is when upper-cased, so both sides become STRAßE and match unit by unit.
    EXPECT_TRUE(Text::EqualsOrdinalIgnoreCase(u"Straße", u"STRAßE"));
    EXPECT_FALSE(Text::EqualsOrdinalIgnoreCase(u"abc", u"abcd"));
    // When one text is the beginning of the other, the shorter sorts first.
    EXPECT_LT(Text::CompareOrdinal(u"abc", u"abcd"), 0);
    // Texts that are equal without regard to case must hash alike, or a hash table keyed that way
    // would miss entries.
    EXPECT_EQ(Text::HashOrdinalIgnoreCase(u"Email"), Text::HashOrdinalIgnoreCase(u"EMAIL"));
    // Ignore-case compares upper-cased units: '_' (0x5F) sorts after 'A'..'Z' but before 'a'.
    EXPECT_GT(Text::CompareOrdinalIgnoreCase(u"_", u"a"), 0);
}

// The rows pin where plain notation gives way to an exponent: fifteen integer digits stay plain
// and 1e15 does not, 0.0001 stays plain and 0.00001 becomes 1E-05. The exponent carries a sign and
// at least two digits. Comparing texts also lets the NaN row work, as NaN never equals itself.
TEST(Text, ShortestRoundTripDoubles) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {1.0, "1"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E+15"},
        {1.5e15, "1.5E+15"},
        {0.0001, "0.0001"},
        {0.00001, "1E-05"},
        {-2.5e-7, "-2.5E-07"},
        {1e100, "1E+100"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {5e-324, "5E-324"},
    };
    for (const auto& c : cases) EXPECT_EQ(Text::FormatDouble(c.v), c.text) << c.text;
    // The digits must be the shortest for a float: 0.1f widened to double first would need
    // 0.10000000149011612. Floats also change to an exponent earlier, between the seven digits and
    // the eight digits below.
    EXPECT_EQ(Text::FormatFloat(0.1f), "0.1");
    EXPECT_EQ(Text::FormatFloat(1234567.0f), "1234567");
    EXPECT_EQ(Text::FormatFloat(12345678.0f), "1.2345678E+07");
    EXPECT_EQ(Text::FormatFloat(3.4028235e38f), "3.4028235E+38");
}

TEST(Text, InvariantNumberParsing) {
    EXPECT_EQ(Text::ParseInt64(u" -42 "), -42);
    EXPECT_EQ(Text::ParseInt64(u"+7"), 7);
    // The smallest value has a magnitude one above the largest, so reading the digits as a
    // positive number and negating afterwards would overflow here.
    EXPECT_EQ(Text::ParseInt64(u"-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    // EXPECT_FALSE on a parser's result means that no value came back; a parsed zero would still
    // be a value.
    EXPECT_FALSE(Text::ParseInt64(u"9223372036854775808"));
    EXPECT_FALSE(Text::ParseInt64(u"1.5"));
    EXPECT_FALSE(Text::ParseInt64(u""));
    EXPECT_FALSE(Text::ParseInt64(u"-"));
    EXPECT_EQ(Text::ParseInt32(u"2147483647"), 2147483647);
    EXPECT_FALSE(Text::ParseInt32(u"2147483648"));
    // This parser takes digits alone: leading zeros are fine, but a sign or a blank, which
    // ParseInt64 accepts, is refused. A number too large for 32 bits gives no value instead of
    // wrapping.
    EXPECT_EQ(Text::ParseDigitsInt32(u"0050"), 50);
    EXPECT_FALSE(Text::ParseDigitsInt32(u"-1"));
    EXPECT_FALSE(Text::ParseDigitsInt32(u" 1"));
    EXPECT_FALSE(Text::ParseDigitsInt32(u"99999999999"));

    EXPECT_DOUBLE_EQ(*Text::ParseDouble(u" 1.5e3 "), 1500.0);
    EXPECT_DOUBLE_EQ(*Text::ParseDouble(u"-.5"), -0.5);
    EXPECT_DOUBLE_EQ(*Text::ParseDouble(u"5."), 5.0);
    EXPECT_FALSE(Text::ParseDouble(u"1,5"));
    EXPECT_FALSE(Text::ParseDouble(u"0x10"));
    EXPECT_FALSE(Text::ParseDouble(u"inf"));
    EXPECT_FALSE(Text::ParseDouble(u"1e"));
    // Too large gives no value, while too small gives zero.
    EXPECT_FALSE(Text::ParseDouble(u"1e999"));
    EXPECT_EQ(*Text::ParseDouble(u"1e-999"), 0.0);
    // The size of the whole number decides, not the zeros it starts with: this is 1e396, beyond
    // the largest double of about 1.8e308. The next one is 1e-404, below the smallest, 5e-324.
    EXPECT_FALSE(Text::ParseDouble(u"0.0001e400"));
    EXPECT_EQ(*Text::ParseDouble(u"0.0001e-400"), 0.0);
    EXPECT_TRUE(std::isnan(*Text::ParseDouble(u"NaN")));
}

TEST(Text, HexAndCounts) {
    EXPECT_EQ(Text::HexUpper(QByteArray("\x01\xab", 2)), "01AB");
    EXPECT_EQ(*Text::ParseHex(u"0a0B"), QByteArray("\x0a\x0b", 2));
    // Three digits make a byte and a half, so nothing is returned, not even the first byte.
    EXPECT_FALSE(Text::ParseHex(u"abc"));
    EXPECT_FALSE(Text::ParseHex(u"zz"));
    EXPECT_EQ(Text::FormatCount(12001), "12,001");
    // Groups of three are counted from the right, and the sign takes no part in them.
    EXPECT_EQ(Text::FormatCount(-1234567), "-1,234,567");
    EXPECT_EQ(Text::FormatCount(999), "999");
}

// Some rows need the search to go back after a partial match: in "aaab" the needle "aab" fails at
// its third unit from index 0 and matches from index 1. An empty needle is found, and é never
// matches a plain e.
TEST(Text, ContainsOrdinal) {
    struct Case {
        const char16_t* haystack;
        const char16_t* needle;
        bool found;
    } cases[] = {
        {u"customeremail", u"email", true},
        {u"email", u"email", true},
        {u"emai", u"email", false},
        {u"eemail", u"email", true},
        {u"Email", u"email", false},
        {u"abc", u"", true},
        {u"", u"a", false},
        {u"aaab", u"aab", true},
        {u"xémail", u"émail", true},
        {u"éemail", u"émail", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Text::ContainsOrdinal(c.haystack, c.needle), c.found) << QString::fromUtf16(c.haystack).toStdString();
}

// CutBefore returns a position, not a text: the given one if it lies between two characters,
// otherwise the start of the character it falls in. A flag takes four units, so after "ab" it
// spans 2 to 6, and cuts at 3, 4 and 5 must all move back to 2.
TEST(Text, ACutKeepsEveryCharacterAsAReaderSeesItWhole) {
    for (const Testing::ReaderCharacter& c : Testing::ReaderCharacters()) {
        const QString text = QStringLiteral("ab") + c.Text + QStringLiteral("cd");
        const qsizetype end = 2 + c.Text.size();
        for (qsizetype at = 3; at < end; ++at) EXPECT_EQ(Text::CutBefore(text, at), 2) << c.Name << " at " << at;
        EXPECT_EQ(Text::CutBefore(text, 2), 2) << c.Name << ": a cut before it stays";
        EXPECT_EQ(Text::CutBefore(text, end), end) << c.Name << ": a cut after it stays";
    }
    // A flag is two regional indicators of two units each, so the positions in the table count
    // four units per flag and two per single indicator.
    const QString flag = QStringLiteral("\U0001F1EB\U0001F1EE");
    const QString indicator = QStringLiteral("\U0001F1EB");
    struct Case {
        const char* name;
        QString text;
        qsizetype at, cut;
    } cases[] = {
        {"a cut between two flags stays", flag + flag, 4, 4},
        {"a cut inside the second of two flags", flag + flag, 6, 4},
        // Indicators pair from the start of their run, however far back it starts.
        {"a flag at the end of a long run of flags", flag.repeated(100) + QStringLiteral("x"), 398, 396},
        {"the indicator left over from a long odd run is a character of its own", indicator + flag.repeated(100) + QStringLiteral("x"), 400, 400},
        {"of three indicators the first two are a flag", indicator.repeated(3), 2, 0},
        {"of three indicators the last is a character of its own", indicator.repeated(3), 4, 4},
        {"a joiner after a letter joins no emoji to it", QStringLiteral("a\u200D\U0001F469"), 2, 2},
        {"a skin tone after a joined emoji belongs to its last member",
         QStringLiteral("\U0001F469\u200D\U0001F4BB\U0001F3FDx"), 5, 0},
        {"a conjunct of three consonants", QStringLiteral("\u0915\u094D\u0937\u094D\u092Ex"), 4, 0},
        {"a sign of virama before a blank joins nothing after it", QStringLiteral("\u0915\u094D x"), 2, 2},
        {"a line end of CR and LF", QStringLiteral("a\r\nb"), 2, 1},
        {"a lone half of a surrogate pair is a character of its own", QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b"), 2, 2},
        {"a surrogate pair", QStringLiteral("a\U0001F600b"), 2, 1},
        {"at the start", QStringLiteral("e\u0301"), 0, 0},
        {"at the end", QStringLiteral("e\u0301"), 2, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(Text::CutBefore(c.text, c.at), c.cut) << c.name;
}

TEST(Text, ACutFindsTheCharactersOfTheWholeTextWhileReadingOnlyNearIt) {
    // Every kind of character, and runs of flags, odd and even, longer than what a cut reads.
    QString text;
    // Three rounds give runs of CutLookBehind + 1, + 2 and + 3 indicators, so both parities occur
    // whatever its value.
    for (int i = 0; i < 3; ++i) {
        // The blank and the x keep neighbouring characters from joining, and keep a flag from
        // pairing with the indicators that follow.
        for (const Testing::ReaderCharacter& c : Testing::ReaderCharacters()) text += c.Text + QStringLiteral(" x");
        text += QStringLiteral("\U0001F1EB").repeated(Text::CutLookBehind + 1 + i);
        text += QStringLiteral("\u0627\u064B\u0651") + QStringLiteral("\r\n");
    }
    QTextBoundaryFinder whole(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = 0; at <= text.size(); ++at) {
        whole.setPosition(at);
        // The boundary test must come first, because toPreviousBoundary() moves the finder;
        // setPosition() puts it back for the next round.
        const qsizetype expected = whole.isAtBoundary() ? at : whole.toPreviousBoundary();
        // ASSERT ends the test at the first difference instead of reporting every later position
        // as well.
        ASSERT_EQ(Text::CutBefore(text, at), expected) << "at " << at;
    }
}
