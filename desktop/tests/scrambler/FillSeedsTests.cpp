#include "scrambler/FillSeeds.h"

#include "fill-rules/FillValues.h"

#include <gtest/gtest.h>

#include <QString>

namespace Tarvelin::Obscuron {
namespace {

TEST(FillSeedsTest, WorkedValues) {
    EXPECT_EQ(FillSeeds::Mix(0, u"abc"), 163163451);
    EXPECT_EQ(FillSeeds::Mix(0, u"ABC"), 163163451);
    EXPECT_EQ(FillSeeds::Mix(1, 2, 3), 2034659765);
}

TEST(FillSeedsTest, AddHashesFourBytesLowestFirst) {
    // One FNV-1a step per byte, written out by hand.
    auto step = [](std::uint32_t h, std::uint32_t byte) { return (h ^ byte) * FillSeeds::Prime; };
    const std::uint32_t h = FillSeeds::OffsetBasis;
    EXPECT_EQ(FillSeeds::Add(h, 0x01020304), step(step(step(step(h, 0x04), 0x03), 0x02), 0x01));
    // Two's complement: -1 is four 0xFF bytes.
    EXPECT_EQ(FillSeeds::Add(h, -1), step(step(step(step(h, 0xFF), 0xFF), 0xFF), 0xFF));
}

TEST(FillSeedsTest, TextHashesWholeCodeUnits) {
    // A character above 0xFF enters as one 16-bit unit, not as two bytes.
    std::uint32_t h = FillSeeds::Add(FillSeeds::OffsetBasis, 7);
    h = (h ^ 0x0436u) * FillSeeds::Prime;  // "ж"
    EXPECT_EQ(FillSeeds::Mix(7, u"\u0436"), static_cast<std::int32_t>(h & 0x7FFFFFFFu));
    // Upper case lowers first, also beyond ASCII.
    EXPECT_EQ(FillSeeds::Mix(7, u"\u0416"), FillSeeds::Mix(7, u"\u0436"));
}

TEST(FillSeedsTest, ResultsAreThirtyOneBitAndSpread) {
    struct Case {
        std::int32_t seed;
        const char16_t* text;
    };
    const Case cases[] = {{0, u""}, {-1, u"x"}, {2147483647, u"mask"}, {-2147483647 - 1, u"noise"}, {12345, u"\U0001F600"}};
    for (const Case& c : cases) {
        const std::int32_t v = FillSeeds::Mix(c.seed, c.text);
        EXPECT_GE(v, 0) << c.seed;
        EXPECT_GE(FillSeeds::Mix(c.seed, v, ~c.seed), 0);
    }
    // Neighbouring inputs give different seeds.
    EXPECT_NE(FillSeeds::Mix(0, u"abc"), FillSeeds::Mix(1, u"abc"));
    EXPECT_NE(FillSeeds::Mix(0, u"abc"), FillSeeds::Mix(0, u"abd"));
    EXPECT_NE(FillSeeds::Mix(1, 2, 3), FillSeeds::Mix(1, 3, 2));
    // The empty text is the seed step alone.
    EXPECT_EQ(FillSeeds::Mix(5, u""), static_cast<std::int32_t>(FillSeeds::Add(FillSeeds::OffsetBasis, 5) & 0x7FFFFFFFu));
}

TEST(FillSeedsTest, MixKeyGivesTheSeedOfTheValuesKey) {
    auto viaKey = [](std::int32_t seed, const QString& text) {
        return FillSeeds::Mix(seed, Vellicor::FillValues::Key(CellValue(text)));
    };
    const char16_t* cases[] = {
        u"",
        u"Alice",
        u"alice  ",                   // trailing blanks are not part of the key
        u"  alice",                   // leading ones are
        u"a\t\r\n\u00A0\u3000",       // every kind of trailing white space
        u"\u3000",                    // white space alone
        u"stra\u00DFe",               // sharp s has no one-unit upper case
        u"\u017F\u0131\u03C2\u1E9E",  // long s, dotless i, final sigma, capital sharp s
        u"\u01C5\u01C8",              // title-case digraphs
        u"\U0001F600 \U00010428",     // surrogate pairs stay as they are
        u"\xD800x",                   // a lone surrogate too
    };
    for (const char16_t* text : cases) {
        const QString s = QString::fromUtf16(text);
        EXPECT_EQ(FillSeeds::MixKey(11, s), viaKey(11, s)) << s.toStdString();
    }
    // Every unit of the basic plane on its own, and before a blank.
    for (char32_t u = 0; u <= 0xFFFF; ++u) {
        const QString one(QChar(static_cast<char16_t>(u)));
        ASSERT_EQ(FillSeeds::MixKey(3, one), viaKey(3, one)) << std::hex << static_cast<unsigned>(u);
        ASSERT_EQ(FillSeeds::MixKey(3, one + u' '), viaKey(3, one + u' ')) << std::hex << static_cast<unsigned>(u);
    }
}

}  // namespace
}  // namespace Tarvelin::Obscuron
