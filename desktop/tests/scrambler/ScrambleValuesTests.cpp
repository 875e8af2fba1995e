/*
 * Checks how one old cell value becomes a new one under each scramble rule, and how the result is
 * fitted to the column's type. The central rule is determinism: a new randomizer is seeded from
 * the run seed, a name for the kind of draw, the old value's key and the attempt, so neither the
 * column's name nor earlier calls matter. ValueSeed rebuilds that seed, and the exact tests replay
 * the same draws by hand; the others check ranges, shapes and failures over many seeds or old
 * values. The tests share no state, as each makes its own ScrambleValues.
 */
#include "scrambler/ScrambleValues.h"

#include "ScrambleValuesSupport.h"

#include "base/Error.h"
#include "fake-data/Randomizer.h"
#include "fill-rules/FillValues.h"
#include "scrambler/FillSeeds.h"
#include "fill-rules/VellicorException.h"
#include "scrambler/ObscuronException.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <set>

namespace Tarvelin::Obscuron {
namespace {

using namespace Testing;
using FakeData::Randomizer;
using Vellicor::FillValues;

// The seed of one value as the value maker derives it, worked out here independently.
std::int32_t ValueSeed(std::int32_t runSeed, const QString& name, const CellValue& value, std::int32_t attempt = 0) {
    // The order of the mixes is part of the result: run seed, then name, then the value's key. The
    // name is the generator key for a fake value, such as "email", and "mask", "noise", "shift" or
    // "code" for the other draws, so two kinds of draw for one old value do not share a stream.
    std::int32_t h = FillSeeds::Mix(runSeed, name);
    // The key goes in, not the raw text, so old values with equal keys get equal seeds.
    h = FillSeeds::Mix(h, FillValues::Key(value));
    // Attempt 0 adds no mix at all, so a first try has the plain seed that the tests for masks,
    // noise and shifts work out without naming an attempt.
    if (attempt != 0) h = FillSeeds::Mix(h, attempt, 0);
    return h;
}

// Gives the message of the ObscuronException that Scramble throws, or empty text when it throws
// nothing. An exception of another type is not caught here and fails the calling test.
QString FailureOf(const ColumnPlan& plan, const CellValue& value) {
    ScrambleValues values = Values();
    try {
        values.Scramble(plan, value, 0);
    } catch (const ObscuronException& e) {
        return e.Message();
    }
    return QString();
}

// --- determinism ---------------------------------------------------------------------------

TEST(ScrambleValuesTest, SameOldValueGivesSameNewValueInAnyTableAndColumn) {
    // The plans a and b differ only in their column name. The old value goes through both, and
    // other is scrambled in between to show that the maker carries nothing over from one call to
    // the next.
    struct Case {
        ColumnPlan a;
        ColumnPlan b;
        CellValue value;
        CellValue other;
    };
    ColumnPlan mask = Plan(S(u"Name"), S(u"nvarchar(40)"), ScrambleRule::Mask);
    ColumnPlan otherMask = Plan(S(u"ContactName"), S(u"nvarchar(40)"), ScrambleRule::Mask);
    const Case cases[] = {
        {Plan(S(u"Customer"), S(u"nvarchar(60)"), ScrambleRule::Fake, S(u"full-name")),
         Plan(S(u"Supplier"), S(u"nvarchar(60)"), ScrambleRule::Fake, S(u"full-name")), S(u"Anna Schmidt"), S(u"Otto")},
        {mask, otherMask, S(u"Anna Schmidt"), S(u"Otto")},
        {Plan(S(u"Price"), S(u"decimal(10,2)"), ScrambleRule::Noise), Plan(S(u"Cost"), S(u"decimal(10,2)"), ScrambleRule::Noise),
         D("123.45"), D("9")},
        {Plan(S(u"Born"), S(u"date"), ScrambleRule::DateShift), Plan(S(u"Hired"), S(u"date"), ScrambleRule::DateShift),
         At(1980, 3, 4), At(2000, 1, 1)},
    };
    for (const Case& c : cases) {
        ScrambleValues one = Values(7);
        // The second maker has the same run seed but has made no values before its check, so its
        // result can not depend on a history of calls.
        ScrambleValues two = Values(7);
        const CellValue first = one.Scramble(c.a, c.value, 0);
        // Values made in between change nothing.
        one.Scramble(c.a, c.other, 0);
        // Equality across a and b shows that the column's name stays out of the seed. Mixing it in
        // would break matching values between tables.
        EXPECT_EQ(one.Scramble(c.b, c.value, 0), first) << c.a.Name().toStdString();
        EXPECT_EQ(two.Scramble(c.b, c.value, 0), first) << c.a.Name().toStdString();
        EXPECT_NE(first, c.value);
    }
}

TEST(ScrambleValuesTest, AnotherRunSeedGivesAnotherValue) {
    const ColumnPlan plans[] = {
        Plan(S(u"Name"), S(u"nvarchar(60)"), ScrambleRule::Fake, S(u"full-name")),
        Plan(S(u"Name"), S(u"nvarchar(60)"), ScrambleRule::Mask),
        Plan(S(u"Price"), S(u"decimal(12,4)"), ScrambleRule::Noise),
        Plan(S(u"Born"), S(u"datetime2"), ScrambleRule::DateShift),
    };
    // Each old value belongs to the plan at the same index, so the two arrays must stay in step.
    const CellValue olds[] = {S(u"Anna Schmidt Meyer"), S(u"Anna Schmidt Meyer"), D("1234.5678"), At(1980, 3, 4, 5, 6, 7)};
    for (std::size_t i = 0; i < std::size(plans); ++i) {
        std::set<QString> seen;
        for (std::int32_t seed = 1; seed <= 10; ++seed) {
            ScrambleValues values = Values(seed);
            seen.insert(FillValues::Key(values.Scramble(plans[i], olds[i], 0)));
        }
        // Ten run seeds must give at least nine different results, which leaves room for one
        // chance collision, for example two seeds that draw the same date shift.
        EXPECT_GE(seen.size(), 9u) << plans[i].Name().toStdString() << " rule " << static_cast<int>(plans[i].Rule);
    }
}

TEST(ScrambleValuesTest, OldValuesWithEqualKeysShareTheirSeed) {
    ScrambleValues values = Values();
    const ColumnPlan mask = Plan(S(u"Name"), S(u"nchar(20)"), ScrambleRule::Mask);
    const ColumnPlan fake = FakePlan(S(u"nvarchar(60)"), S(u"full-name"));
    // Case and trailing blanks do not count: the same draws, so the same letters in their own case,
    // and the same characters kept.
    const CellValue lower = S(u"anna-lena"), upper = S(u"ANNA-LENA  ");
    const QString masked = TextOf(values.Scramble(mask, lower, 0));
    // The plan leaves Keep at its default. Half of nine characters is four in whole numbers, and
    // the last four, "lena", stay.
    EXPECT_TRUE(masked.endsWith(S(u"lena"))) << masked.toStdString();
    // The keys are compared because the texts themselves differ in case and in trailing blanks.
    EXPECT_EQ(FillValues::Key(values.Scramble(mask, upper, 0)), FillValues::Key(masked));
    // A fake value takes nothing from the old text except its seed, so here the results are equal
    // as they are.
    EXPECT_EQ(values.Scramble(fake, lower, 0), values.Scramble(fake, upper, 0));
    // A char column's padding: the same digits kept, the padding left as it is.
    const QString padded = TextOf(values.Scramble(mask, S(u"0301234567          "), 0));
    EXPECT_EQ(padded.size(), 20);
    EXPECT_TRUE(padded.endsWith(S(u"4567          "))) << padded.toStdString();
    EXPECT_EQ(padded.trimmed(), TextOf(values.Scramble(mask, S(u"0301234567"), 0)));
    // One letter apart: independent draws.
    EXPECT_NE(values.Scramble(mask, S(u"Alexander"), 0), values.Scramble(mask, S(u"Alexandra"), 0));
    EXPECT_NE(values.Scramble(fake, S(u"Alexander"), 0), values.Scramble(fake, S(u"Alexandra"), 0));
}

TEST(ScrambleValuesTest, AttemptsGiveOtherValuesAndAttemptZeroIsThePlainOne) {
    ScrambleValues values = Values();
    const ColumnPlan fake = FakePlan(S(u"nvarchar(60)"), S(u"full-name"));
    const CellValue plain = values.Scramble(fake, S(u"Anna"), 0);
    std::set<QString> seen{TextOf(plain)};
    // The plain value and attempts 1 to 5 must be six different names. The repeat of attempt 0
    // afterwards shows that the other attempts did not change it.
    for (int attempt = 1; attempt < 6; ++attempt) seen.insert(TextOf(values.Scramble(fake, S(u"Anna"), attempt)));
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_EQ(values.Scramble(fake, S(u"Anna"), 0), plain);
}

TEST(ScrambleValuesTest, FakeDrawsFromTheGeneratorSeededForTheValue) {
    // The fake-data generator gets a new randomizer seeded from the run seed, the generator key,
    // the old value's key and the attempt, before anything is drawn.
    const CellValue old = S(u"Anna Schmidt ");
    for (std::int32_t attempt : {0, 3}) {
        ScrambleValues values = Values(42, S(u"de"));
        FakeData::Faker expected(S(u"de"), Randomizer(ValueSeed(42, S(u"full-name"), old, attempt)));
        EXPECT_EQ(values.Scramble(FakePlan(S(u"nvarchar(100)"), S(u"full-name")), old, attempt), CellValue(expected.FullName()));
        // The expected generator is seeded again before the second draw, because an email's seed
        // is mixed from "email". Without this it would go on in the stream of the full name and
        // the values would not match.
        expected.SetRandomizer(Randomizer(ValueSeed(42, S(u"email"), old, attempt)));
        EXPECT_EQ(values.Scramble(FakePlan(S(u"nvarchar(100)"), S(u"email")), old, attempt), CellValue(expected.Email()));
        // An integer is one direct draw from the randomizer, from 1 to 100000 when the column can
        // hold that much.
        Randomizer number(ValueSeed(42, S(u"integer"), old, attempt));
        EXPECT_EQ(values.Scramble(FakePlan(S(u"bigint"), S(u"integer")), old, attempt), CellValue(number.IntBetween(1, 100000)));
    }
}

// --- rules without draws -----------------------------------------------------------------

TEST(ScrambleValuesTest, NullOldValuesAndTheRulesThatDrawNothing) {
    ScrambleValues values = Values();
    ColumnPlan fixed = Plan(S(u"Status"), S(u"int"), ScrambleRule::Fixed);
    // Fixed gives the plan's value whatever the old value is, null included.
    fixed.Value = CellValue(std::int32_t{3});
    EXPECT_EQ(values.Scramble(fixed, std::monostate{}, 0), CellValue(std::int32_t{3}));
    EXPECT_EQ(values.Scramble(fixed, std::int32_t{9}, 0), CellValue(std::int32_t{3}));

    // Fixed is left out of this list because it turns a null into its value. Under the rules
    // listed, a null old value stays null.
    const ScrambleRule rules[] = {ScrambleRule::Keep, ScrambleRule::Fake, ScrambleRule::Shuffle, ScrambleRule::Mask,
                                  ScrambleRule::Null, ScrambleRule::Noise, ScrambleRule::DateShift};
    for (ScrambleRule rule : rules) {
        // A generator is set for each rule, so Fake too has all it needs to make a value and must
        // still leave the null alone.
        const ColumnPlan plan = Plan(S(u"Any"), S(u"nvarchar(20)"), rule, S(u"first-name"));
        EXPECT_TRUE(IsNull(values.Scramble(plan, std::monostate{}, 0))) << static_cast<int>(rule);
    }
    EXPECT_TRUE(IsNull(values.Scramble(Plan(S(u"Any"), S(u"int"), ScrambleRule::Null), std::int32_t{5}, 0)));
    // Keep and Shuffle hand the value back as it is (Shuffle works per page).
    EXPECT_EQ(values.Scramble(Plan(S(u"Any"), S(u"nvarchar(20)"), ScrambleRule::Keep), S(u"x "), 0), CellValue(S(u"x ")));
    EXPECT_EQ(values.Scramble(Plan(S(u"Any"), S(u"int"), ScrambleRule::Shuffle), std::int32_t{5}, 0),
              CellValue(std::int32_t{5}));
}

// --- Mask ----------------------------------------------------------------------------------

QString Masked(const QString& text, std::int32_t keep, const QString& type = S(u"nvarchar(100)")) {
    ScrambleValues values = Values();
    ColumnPlan plan = Plan(S(u"Code"), type, ScrambleRule::Mask);
    plan.Keep = keep;
    return TextOf(values.Scramble(plan, text, 0));
}

TEST(ScrambleValuesTest, MaskKeepsTheLastCharactersAndDrawsTheRest) {
    // Worked out with the value's own generator: one draw per replaced character, in order.
    Randomizer random(ValueSeed(42, S(u"mask"), S(u"12345678")));
    QString expected;
    // Half of eight is four, so a keep of 4 is used in full: the first four digits are drawn and
    // 5678 stays. Kept characters take no draw.
    for (int i = 0; i < 4; ++i) expected += QChar(u'0' + static_cast<char16_t>(random.IntBetween(0, 9)));
    EXPECT_EQ(Masked(S(u"12345678"), 4), expected + S(u"5678"));

    // A text of four keeps only its last two.
    const QString four = Masked(S(u"abcd"), 4);
    ASSERT_EQ(four.size(), 4);
    EXPECT_TRUE(four.endsWith(S(u"cd")));

    // Capitals stay capitals, small letters small, anything else that is a letter x, y or z.
    Randomizer letters(ValueSeed(42, S(u"mask"), S(u"Aé")));
    // The range of each draw must match the class of its character: 26 letters for the capital,
    // then three for the é, which lies outside a to z. A different range or order would give other
    // characters from the same seed.
    const QChar capital(u'A' + static_cast<char16_t>(letters.IntBetween(0, 25)));
    const QChar other(u'x' + static_cast<char16_t>(letters.IntBetween(0, 2)));
    EXPECT_EQ(Masked(S(u"Aé"), 0), QString(capital) + other);
}

TEST(ScrambleValuesTest, MaskCharacterClasses) {
    struct Case {
        const char16_t* text;
        std::int32_t keep;
        const char16_t* shape;  // L capital, l small, d digit, o x/y/z, anything else stays
    };
    // The ü in the first text has the shape o, since only A to Z and a to z count as capital and
    // small letters. Digits of other scripts become plain 0 to 9.
    const Case cases[] = {
        {u"M\u00fcller-L\u00fcdenscheidt", 0, u"Lollll-Lollllllllll"},
        {u"Ab1-", -3, u"Lld-"},
        {u"Ab1-x", 100, u"Lld-x"},  // keep is at most half the text: 2
        {u"(030) 123 45", 0, u"(ddd) ddd dd"},
        {u"\u0661\u0662\u0663\u0664", 0, u"dddd"},    // Arabic-Indic digits
        {u"\uff11\uff12\uff13", 0, u"ddd"},           // full-width digits
        {u"\u0968\u0966\u0968\u096a", 0, u"dddd"},    // Devanagari digits
        {u"\u5c71\u7530 \u592a\u90ce", 0, u"oo oo"},  // Han letters
        {u"\u00bd \u2162", 0, u"\u00bd \u2162"},      // fractions and numerals are not decimal digits
        {u"\u0410\u043d\u043d\u0430", 0, u"oooo"},    // Cyrillic
    };
    for (const Case& c : cases) {
        const QString masked = Masked(S(c.text), c.keep);
        const QString shape = S(c.shape);
        // The loop below uses one index for the masked text, the shape and the old text, so a
        // difference in length has to stop the test here.
        ASSERT_EQ(masked.size(), shape.size()) << S(c.text).toStdString();
        // The same limit as in the mask: a keep of -3 becomes 0, and 100 for the five characters
        // of "Ab1-x" becomes 5 / 2 = 2, so "-x" must come back unchanged.
        const qsizetype kept = std::clamp<qsizetype>(c.keep, 0, S(c.text).size() / 2);
        for (qsizetype i = 0; i < masked.size(); ++i) {
            const QChar m = masked[i];
            // The kept tail is compared with the old text and skips the shape, because a kept
            // letter need not have changed.
            if (i >= masked.size() - kept) {
                EXPECT_EQ(m, S(c.text)[i]);
                continue;
            }
            switch (shape[i].unicode()) {
                case u'L': EXPECT_TRUE(m >= u'A' && m <= u'Z') << masked.toStdString(); break;
                case u'l': EXPECT_TRUE(m >= u'a' && m <= u'z') << masked.toStdString(); break;
                case u'd': EXPECT_TRUE(m >= u'0' && m <= u'9') << masked.toStdString(); break;
                case u'o': EXPECT_TRUE(m == u'x' || m == u'y' || m == u'z') << masked.toStdString(); break;
                default: EXPECT_EQ(m, shape[i]) << masked.toStdString(); break;
            }
        }
    }
}

TEST(ScrambleValuesTest, MaskTakesCharactersBeyondTheBasicPlaneWhole) {
    // Mathematical bold digits one and two, then a Han letter of extension B: two units each.
    const QString text = S(u"\U0001D7CF\U0001D7D0\U00020000");
    const QString masked = Masked(text, 0);
    ASSERT_EQ(masked.size(), 3);
    // isDigit is also true for digits of other scripts, so the second test narrows it to ASCII.
    EXPECT_TRUE(masked[0].isDigit() && masked[0].unicode() < 0x80);
    EXPECT_TRUE(masked[1].isDigit() && masked[1].unicode() < 0x80);
    EXPECT_TRUE(masked[2] == u'x' || masked[2] == u'y' || masked[2] == u'z');
    // A kept tail never starts in the middle of a pair.
    const QString tail = Masked(S(u"ab\U00020000"), 2);
    EXPECT_TRUE(tail.endsWith(S(u"\U00020000")));
    EXPECT_EQ(tail.size(), 4);
}

TEST(ScrambleValuesTest, MaskWorksOnTheDisplayTextAndFitsTheColumn) {
    ScrambleValues values = Values();
    ColumnPlan plan = Plan(S(u"Code"), S(u"varchar(5)"), ScrambleRule::Mask);
    plan.Keep = 0;
    // Eight characters are masked for a column of five, and the result is cut to fit instead of
    // failing.
    const QString cut = TextOf(values.Scramble(plan, S(u"abcdefgh"), 0));
    EXPECT_EQ(cut.size(), 5);
    // A number read as text: its digits are masked, the sign and point stay.
    ColumnPlan number = Plan(S(u"Code"), S(u"nvarchar(20)"), ScrambleRule::Mask);
    number.Keep = 0;
    // The display text of the decimal keeps its last zero, which is why two digits are expected
    // after the point.
    const QString digits = TextOf(values.Scramble(number, D("-12.50"), 0));
    EXPECT_TRUE(QRegularExpression(S(u"^-\\d\\d\\.\\d\\d$")).match(digits).hasMatch()) << digits.toStdString();
}

// --- Noise ---------------------------------------------------------------------------------

TEST(ScrambleValuesTest, NoiseStaysWithinThePercentAndLeavesZero) {
    ColumnPlan plan = Plan(S(u"Price"), S(u"decimal(18,8)"), ScrambleRule::Noise);
    plan.Percent = 10;
    bool below = false, above = false;
    for (std::int32_t seed = 0; seed < 300; ++seed) {
        ScrambleValues values = Values(seed);
        const Decimal v = std::get<Decimal>(values.Scramble(plan, D("100"), 0));
        // The draw x runs from 0 up to but not including 1, and 2x - 1 scales the ten percent. So
        // 90 is within reach and 110 is not, hence the different comparisons.
        EXPECT_GE(v, D("90"));
        EXPECT_LT(v, D("110"));
        below = below || v < D("100");
        above = above || v > D("100");
        // Any share of zero is zero, so zero never changes. The whole number 0 comes back as a
        // decimal because the column is one.
        EXPECT_EQ(values.Scramble(plan, D("0"), 0), CellValue(D("0")));
        EXPECT_EQ(values.Scramble(plan, std::int32_t{0}, 0), CellValue(D("0")));
    }
    // One direction alone would pass the range checks, so both must turn up within the 300 seeds.
    EXPECT_TRUE(below && above);
}

TEST(ScrambleValuesTest, NoiseFollowsItsDrawExactly) {
    // Twenty decimal places keep small differences in the calculation visible, where a column with
    // two places would round them away.
    ColumnPlan plan = Plan(S(u"Price"), S(u"decimal(30,20)"), ScrambleRule::Noise);
    plan.Percent = 25;
    ScrambleValues values = Values(3);
    const CellValue old = D("80");
    Randomizer random(ValueSeed(3, S(u"noise"), old));
    const double x = random.NextDouble();
    // The percentage becomes a factor between -0.25 and 0.25. With x = 0.75, 2x - 1 is 0.5, times
    // 25 over 100 gives 0.125, and 80 becomes 80 + 80 * 0.125 = 90. The division carries 30 places
    // and the sum is rounded to the column's 20, so the steps must stay the same to match the last
    // digit.
    const Decimal f = Decimal::Divide(Decimal::FromDouble(2 * x - 1) * Decimal(25), Decimal(100), 30);
    EXPECT_EQ(std::get<Decimal>(values.Scramble(plan, old, 0)), (D("80") + D("80") * f).Round(20));
}

TEST(ScrambleValuesTest, NoiseReadsNumbersOfEveryKindAndRoundsToTheColumn) {
    ScrambleValues values = Values();
    const ColumnPlan money = Plan(S(u"Price"), S(u"decimal(10,2)"), ScrambleRule::Noise);
    EXPECT_EQ(std::get<Decimal>(values.Scramble(money, D("19.99"), 0)).Scale(), 2);
    const ColumnPlan whole = Plan(S(u"Qty"), S(u"int"), ScrambleRule::Noise);
    // Percent is left at its default here, and the bounds allow ten percent either way. Both ends
    // are included because the result is rounded to a whole number.
    const auto n = std::get<std::int32_t>(values.Scramble(whole, std::int32_t{1000}, 0));
    EXPECT_GE(n, 900);
    EXPECT_LE(n, 1100);
    const ColumnPlan real = Plan(S(u"Weight"), S(u"real"), ScrambleRule::Noise);
    // The get on the variant also checks the type: a real column must give a float, or the access
    // throws.
    const float w = std::get<float>(values.Scramble(real, 50.0f, 0));
    EXPECT_GE(w, 45.0f);
    EXPECT_LE(w, 55.0f);
    // A text holding a number is read; one that holds none fails as a format error.
    EXPECT_NO_THROW(values.Scramble(money, S(u" 12.5 "), 0));
    EXPECT_THROW(values.Scramble(money, S(u"twelve"), 0), FormatError);
}

// --- DateShift -----------------------------------------------------------------------------

TEST(ScrambleValuesTest, ShiftByOneDayMovesExactlyOneDay) {
    // Limits of 0 and -5 act like 1, so this rule never leaves a date where it is.
    for (std::int32_t days : {1, 0, -5}) {
        ColumnPlan plan = Plan(S(u"When"), S(u"datetime2"), ScrambleRule::DateShift);
        plan.Days = days;
        bool forward = false, back = false;
        for (std::int32_t seed = 0; seed < 60; ++seed) {
            ScrambleValues values = Values(seed);
            // In a leap year the step forward lands on 29 February. The time of day is there so
            // that a change to the clock would show in the ticks.
            const DateTime old = At(2020, 2, 28, 13, 45, 10);
            const auto moved = std::get<DateTime>(values.Scramble(plan, old, 0));
            const std::int64_t delta = (moved - old).Ticks();
            EXPECT_TRUE(delta == TimeSpan::TicksPerDay || delta == -TimeSpan::TicksPerDay) << days;
            forward = forward || delta > 0;
            back = back || delta < 0;
        }
        // Sixty seeds must show both directions, as a sign that never changes would still pass the
        // check on the distance.
        EXPECT_TRUE(forward && back) << days;
    }
}

TEST(ScrambleValuesTest, ShiftFollowsItsDrawsExactly) {
    ColumnPlan plan = Plan(S(u"When"), S(u"datetime2"), ScrambleRule::DateShift);
    plan.Days = 365;
    for (std::int32_t seed = 0; seed < 20; ++seed) {
        ScrambleValues values = Values(seed);
        const DateTime old = At(2001, 7, 1, 8, 0, 0);
        // Two draws in a fixed order: first the number of days from 1 to the limit, then the
        // direction, where 1 is forward. Draws of 10 and 0 move the date ten days back. Swapping
        // them would change every shifted date for a given run seed.
        Randomizer random(ValueSeed(seed, S(u"shift"), old));
        const std::int64_t n = random.IntBetween(1, 365);
        const std::int64_t days = random.IntBetween(0, 1) == 1 ? n : -n;
        EXPECT_EQ(std::get<DateTime>(values.Scramble(plan, old, 0)), old.AddDays(days));
    }
}

TEST(ScrambleValuesTest, ShiftAtTheEdgeOfTheCalendarMovesInward) {
    struct Case {
        const char16_t* type;
        CellValue old;
    };
    // The dates lie on or next to an end of the calendar, so most draws in the outward direction
    // leave it. For the offset cases the instant counts: 20:00 on 30 December at -300 minutes is
    // 01:00 UTC on the 31st, and 03:00 on 1 January at +120 is 01:00 UTC on the same day.
    const Case cases[] = {
        {u"datetime2", At(9999, 12, 31)},
        {u"datetime2", DateTime(DateTime::MaxTicks)},
        {u"date", At(9999, 12, 30)},
        {u"datetime2", At(1, 1, 1)},
        {u"datetime2", At(1, 1, 2, 5)},
        {u"datetimeoffset", DateTimeOffset(At(9999, 12, 30, 20), -300)},  // the instant is already 9999-12-31
        {u"datetimeoffset", DateTimeOffset(At(1, 1, 1, 3), 120)},
        {u"nvarchar(40)", S(u"9999-12-31 00:00:00")},
    };
    for (const Case& c : cases) {
        ColumnPlan plan = Plan(S(u"Ends"), S(c.type), ScrambleRule::DateShift);
        // Up to 400 days goes far past the end in one direction and always fits in the other, so
        // turning the shift round is enough to avoid an error.
        plan.Days = 400;
        for (std::int32_t seed = 0; seed < 40; ++seed) {
            ScrambleValues values = Values(seed);
            // Declared outside the assertion because the macro runs its statement in a block of
            // its own, and the checks below still need the value.
            CellValue first;
            ASSERT_NO_THROW(first = values.Scramble(plan, c.old, 0)) << S(c.type).toStdString() << " seed " << seed;
            EXPECT_EQ(values.Scramble(plan, c.old, 0), first);
            // Stopping at the edge would leave 31 December 9999 as it was, so the value must
            // really move.
            EXPECT_NE(first, c.old);
        }
    }
}

TEST(ScrambleValuesTest, ShiftKeepsTheClockAndReadsText) {
    ColumnPlan plan = Plan(S(u"When"), S(u"datetimeoffset"), ScrambleRule::DateShift);
    plan.Days = 1;
    ScrambleValues values = Values();
    const auto moved = std::get<DateTimeOffset>(values.Scramble(plan, DateTimeOffset(At(2024, 5, 1, 10), 120), 0));
    EXPECT_EQ(moved.OffsetMinutes(), 0);  // the column's conversion keeps the clock time
    EXPECT_EQ(moved.ClockDateTime().TimeOfDay(), TimeSpan::FromHms(10, 0, 0));
    // The clock times are compared, not the instants. The offset goes from 120 to 0, so 10:00 was
    // 08:00 UTC and is now 10:00 UTC, and the instants lie 26 or 22 hours apart instead of 24.
    const std::int64_t delta = (moved.ClockDateTime() - At(2024, 5, 1, 10)).Ticks();
    EXPECT_TRUE(delta == TimeSpan::TicksPerDay || delta == -TimeSpan::TicksPerDay);

    ColumnPlan date = Plan(S(u"When"), S(u"date"), ScrambleRule::DateShift);
    date.Days = 1;
    const auto fromText = std::get<DateTime>(values.Scramble(date, S(u"2024-05-01"), 0));
    // With a limit of one day only the two neighbouring dates are possible, here across the end of
    // a month when the shift goes back.
    EXPECT_TRUE(fromText == At(2024, 5, 2) || fromText == At(2024, 4, 30));
    EXPECT_THROW(values.Scramble(date, S(u"not a date"), 0), FormatError);
}

TEST(ScrambleValuesTest, ShiftFartherThanTheCalendarEitherWayFails) {
    ColumnPlan plan = Plan(S(u"When"), S(u"datetime2"), ScrambleRule::DateShift);
    // The largest 32-bit number as the limit. The whole calendar has about 3.65 million days, so a
    // draw from this range nearly always passes both ends and turning inward does not help. The
    // fixed run seed makes the outcome the same on each run.
    plan.Days = 2147483647;
    ScrambleValues values = Values();
    EXPECT_THROW(values.Scramble(plan, At(5000, 6, 15), 0), ArgumentOutOfRangeError);
}

// --- Fake: what each generator makes ------------------------------------------------------------

TEST(ScrambleValuesTest, FakeWithoutGeneratorMakesText) {
    ScrambleValues values = Values();
    ColumnPlan none = Plan(S(u"Notes"), S(u"nvarchar(50)"), ScrambleRule::Fake);
    const QString made = TextOf(values.Scramble(none, S(u"old notes"), 0));
    // A missing generator acts as "text" and uses that name in the seed too, so the two results
    // are equal character for character.
    EXPECT_EQ(made, TextOf(values.Scramble(FakePlan(S(u"nvarchar(50)"), S(u"text")), S(u"old notes"), 0)));
    EXPECT_LE(made.size(), 50);
    EXPECT_GE(made.size(), 40);  // a paragraph is far longer than 50, so it is cut
    ColumnPlan wide = Plan(S(u"Notes"), S(u"nvarchar(max)"), ScrambleRule::Fake);
    // A max column has no limit to cut at, so the whole paragraph remains, with at least three
    // full stops.
    EXPECT_GE(TextOf(values.Scramble(wide, S(u"old notes"), 0)).count(u'.'), 3);
}

TEST(ScrambleValuesTest, CountryCodeLengthFollowsTheColumn) {
    ScrambleValues values = Values();
    const QRegularExpression two(S(u"^[A-Z]{2}$")), three(S(u"^[A-Z]{3}$"));
    for (int i = 0; i < 30; ++i) {
        // The loop counter serves as the old value, so each round has its own seed while the maker
        // stays the same.
        const CellValue old = std::int32_t{i};
        EXPECT_TRUE(three.match(TextOf(values.Scramble(FakePlan(S(u"char(3)"), S(u"country-code")), old, 0))).hasMatch());
        EXPECT_TRUE(two.match(TextOf(values.Scramble(FakePlan(S(u"char(2)"), S(u"country-code")), old, 0))).hasMatch());
        EXPECT_TRUE(two.match(TextOf(values.Scramble(FakePlan(S(u"nvarchar(max)"), S(u"country-code")), old, 0))).hasMatch());
    }
}

TEST(ScrambleValuesTest, PasswordLengthFollowsTheColumn) {
    ScrambleValues values = Values();
    const QRegularExpression word(S(u"^\\w+$"));
    for (int i = 0; i < 20; ++i) {
        const CellValue old = S(u"secret") + QString::number(i);
        // Column width is not part of the seed, so the passwords for two and four characters start
        // from the same draws.
        const QString two = TextOf(values.Scramble(FakePlan(S(u"varchar(2)"), S(u"password")), old, 0));
        const QString four = TextOf(values.Scramble(FakePlan(S(u"varchar(4)"), S(u"password")), old, 0));
        EXPECT_EQ(four.size(), 4);
        EXPECT_EQ(two, four.left(2));  // made four long, then cut
        // A column without a limit gets twelve characters, while one with plenty of room gets
        // sixteen.
        EXPECT_EQ(TextOf(values.Scramble(FakePlan(S(u"nvarchar(max)"), S(u"password")), old, 0)).size(), 12);
        const QString wide = TextOf(values.Scramble(FakePlan(S(u"nvarchar(100)"), S(u"password")), old, 0));
        EXPECT_EQ(wide.size(), 16);
        EXPECT_TRUE(word.match(wide).hasMatch()) << wide.toStdString();
    }
}

TEST(ScrambleValuesTest, NumberGeneratorsStayInTheirRanges) {
    struct Case {
        const char16_t* key;
        const char16_t* type;
        const char* min;
        const char* max;
    };
    // Both bounds are included, and the column narrows the generator's own range. An integer for
    // decimal(5,2) ends at 999 because only three digits stand before the point, and an amount for
    // decimal(4,1) ends at 999.9.
    const Case cases[] = {
        {u"integer", u"int", "1", "100000"},
        {u"integer", u"tinyint", "1", "255"},
        {u"integer", u"decimal(5,2)", "1", "999"},
        {u"integer", u"bigint", "1", "100000"},
        {u"integer", u"decimal(3,3)", "0", "0"},  // no whole number from 1 fits: the ones it holds
        {u"integer", u"nvarchar(10)", "1", "100000"},
        {u"decimal", u"decimal(10,2)", "0", "1000"},
        {u"decimal", u"decimal(5,5)", "0", "0.99999"},
        {u"decimal", u"nvarchar(20)", "0", "1000"},
        {u"amount", u"money", "1", "1000"},
        {u"amount", u"decimal(4,1)", "1", "999.9"},
        {u"latitude", u"decimal(9,6)", "-90", "90"},
        {u"longitude", u"decimal(9,6)", "-180", "180"},
        {u"boolean", u"tinyint", "0", "1"},
    };
    for (const Case& c : cases) {
        const ColumnPlan plan = FakePlan(S(c.type), S(c.key));
        // Both start beyond the opposite end of the ranges in the table, so the first value made
        // replaces them both.
        Decimal low = D("1000000"), high = D("-1000000");
        for (std::int32_t seed = 0; seed < 200; ++seed) {
            ScrambleValues values = Values(seed);
            CellValue made;
            ASSERT_NO_THROW(made = values.Scramble(plan, S(u"old"), 0)) << S(c.key).toStdString() << " " << S(c.type).toStdString();
            // Going through the display text lets one check serve whole numbers, decimals and
            // numbers stored as text.
            const Decimal v = *Decimal::Parse(*FillValues::Display(made));
            EXPECT_GE(v, D(c.min)) << S(c.key).toStdString() << " " << S(c.type).toStdString();
            EXPECT_LE(v, D(c.max)) << S(c.key).toStdString() << " " << S(c.type).toStdString();
            low = std::min(low, v);
            high = std::max(high, v);
        }
        // The range from 0 to 0 has a single value, so there is no spread to look for. In the
        // others a constant would pass the bounds, and the 200 seeds must give at least two
        // different values.
        if (D(c.min) != D(c.max)) {
            EXPECT_LT(low, high) << S(c.key).toStdString() << " " << S(c.type).toStdString();
        }
    }
}

TEST(ScrambleValuesTest, AmountHasTwoPlacesAndCodeItsPattern) {
    ScrambleValues values = Values();
    const QRegularExpression code(S(u"^[A-Z]{3}-[0-9]{5}$"));
    std::set<QString> genders;
    for (int i = 0; i < 50; ++i) {
        const CellValue old = std::int64_t{i};
        const Decimal amount = std::get<Decimal>(values.Scramble(FakePlan(S(u"decimal(19,6)"), S(u"amount")), old, 0));
        // The column would allow six places. Normalize drops trailing zeros first, so 12.340000
        // counts as 12.34 with a scale of 2.
        EXPECT_LE(amount.Normalize().Scale(), 2);
        EXPECT_TRUE(code.match(TextOf(values.Scramble(FakePlan(S(u"varchar(20)"), S(u"code")), old, 0))).hasMatch());
        genders.insert(TextOf(values.Scramble(FakePlan(S(u"varchar(10)"), S(u"gender")), old, 0)));
        const QString words = TextOf(values.Scramble(FakePlan(S(u"nvarchar(200)"), S(u"words")), old, 0));
        // Splitting at single blanks would count an empty word for a double blank.
        const qsizetype count = words.split(u' ').size();
        EXPECT_TRUE(count >= 2 && count <= 4) << words.toStdString();
        const QString account = TextOf(values.Scramble(FakePlan(S(u"varchar(20)"), S(u"account-number")), old, 0));
        EXPECT_TRUE(QRegularExpression(S(u"^[0-9]{8}$")).match(account).hasMatch());
        const QString ip = TextOf(values.Scramble(FakePlan(S(u"varchar(20)"), S(u"ip-address")), old, 0));
        EXPECT_TRUE(QRegularExpression(S(u"^\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$")).match(ip).hasMatch());
        const QString url = TextOf(values.Scramble(FakePlan(S(u"varchar(200)"), S(u"url")), old, 0));
        EXPECT_TRUE(url.startsWith(S(u"http://")) || url.startsWith(S(u"https://"))) << url.toStdString();
    }
    // The whole set is compared, so fifty old values must produce both words and no third one.
    EXPECT_EQ(genders, (std::set<QString>{S(u"Female"), S(u"Male")}));
}

TEST(ScrambleValuesTest, DatesCountBackFromToday) {
    struct Case {
        const char16_t* key;
        const char16_t* type;
        DateTime from;
        DateTime to;
    };
    // The bounds follow from the fixed day, 15 June 2024: a birth date lies 18 to 90 years back,
    // and the other dates up to five years back. A change to TestToday means changing these too.
    const Case cases[] = {
        {u"birth-date", u"datetime2", At(1934, 6, 15), At(2006, 6, 15)},
        {u"date", u"datetime2", At(2019, 6, 15), At(2024, 6, 15)},
        {u"date-time", u"datetime", At(2019, 6, 15), At(2024, 6, 15)},
        {u"date", u"date", At(2019, 6, 15), At(2024, 6, 15)},
    };
    for (const Case& c : cases) {
        ScrambleValues values = Values();
        for (int i = 0; i < 100; ++i) {
            const auto made = std::get<DateTime>(values.Scramble(FakePlan(S(c.type), S(c.key)), std::int32_t{i}, 0));
            EXPECT_GE(made, c.from) << S(c.key).toStdString();
            EXPECT_LE(made, c.to) << S(c.key).toStdString();
        }
    }
    ScrambleValues values = Values();
    const auto time = std::get<TimeSpan>(values.Scramble(FakePlan(S(u"time(7)"), S(u"time")), std::int32_t{1}, 0));
    // A time of day runs from midnight up to, but not including, a full day.
    EXPECT_GE(time.Ticks(), 0);
    EXPECT_LT(time.Ticks(), TimeSpan::TicksPerDay);
}

TEST(ScrambleValuesTest, BytesAndGuids) {
    ScrambleValues values = Values();
    struct Case {
        const char16_t* type;
        qsizetype size;
    };
    // The number of bytes follows the column up to 64, so binary(100) gets 64 and is not padded
    // here. Types without a length, varbinary(max) and image, get 16.
    const Case cases[] = {{u"varbinary(8)", 8}, {u"varbinary(max)", 16}, {u"binary(100)", 64}, {u"image", 16}, {u"binary(1)", 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(std::get<QByteArray>(values.Scramble(FakePlan(S(c.type), S(u"bytes")), S(u"x"), 0)).size(), c.size);
    }
    const Guid a = std::get<Guid>(values.Scramble(FakePlan(S(u"uniqueidentifier"), S(u"guid")), S(u"a"), 0));
    const Guid b = std::get<Guid>(values.Scramble(FakePlan(S(u"uniqueidentifier"), S(u"guid")), S(u"b"), 0));
    EXPECT_NE(a, b);
    // The same old value and generator give the same guid in a text column, since the column's
    // type does not enter the seed.
    EXPECT_EQ(TextOf(values.Scramble(FakePlan(S(u"char(36)"), S(u"guid")), S(u"a"), 0)), a.ToString());
}

TEST(ScrambleValuesTest, MakeRefusesWhatItDoesNotMake) {
    // The generator appears in the message by its label, "Sequence, 1, 2, 3". A key without a
    // label, as in the next check, appears as it was given.
    EXPECT_EQ(FailureOf(FakePlan(S(u"int"), S(u"sequence")), std::int32_t{1}),
              S(u"Obscuron can not fake values with Sequence, 1, 2, 3."));
    EXPECT_EQ(FailureOf(FakePlan(S(u"nvarchar(10)"), S(u"no-such-thing")), S(u"x")),
              S(u"Obscuron can not fake values with no-such-thing."));
    // Keys are matched exactly here; the message takes the catalogue's label.
    EXPECT_EQ(FailureOf(FakePlan(S(u"nvarchar(10)"), S(u"EMAIL")), S(u"x")), S(u"Obscuron can not fake values with Email."));
    EXPECT_EQ(FailureOf(FakePlan(S(u"nvarchar(10)"), S(u"list")), S(u"x")),
              S(u"Obscuron can not fake values with From a list."));
}

TEST(ScrambleValuesTest, FakeValuesThatDoNotFitTheColumnFailInConversion) {
    ScrambleValues values = Values();
    // The maker knows "email" and makes the text; the failure comes afterwards, when that text has
    // to become an int. Hence the different exception type from the refusals above.
    EXPECT_THROW(values.Scramble(FakePlan(S(u"int"), S(u"email")), S(u"x"), 0), Vellicor::VellicorException);
}

TEST(ScrambleValuesTest, FakeableListsTheFortyFourKeys) {
    const auto& keys = ScrambleValues::Fakeable();
    EXPECT_EQ(keys.size(), 44u);
    // The first and last keys pin the ends of the list, so a key added or moved there needs a
    // change here as well as in the count.
    EXPECT_EQ(keys.front(), S(u"first-name"));
    EXPECT_EQ(keys.back(), S(u"bytes"));
    EXPECT_TRUE(ScrambleValues::IsFakeable(S(u"email")));
    EXPECT_FALSE(ScrambleValues::IsFakeable(S(u"Email")));
    // A sequence has a label in the messages but is not among the keys that can be faked, which
    // matches the refusal tested above.
    EXPECT_FALSE(ScrambleValues::IsFakeable(S(u"sequence")));
}

// --- unique text ---------------------------------------------------------------------------

TEST(ScrambleValuesTest, UniqueEmailKeepsItsDomainAndCodeWithinTheLength) {
    ScrambleValues values = Values();
    // Group 1 is the code of six after the last dot of the local part, and group 2 is the domain
    // with its at sign.
    const QRegularExpression shape(S(u"^[^@]*\\.([a-z0-9]{6})(@.+)$"));
    for (int i = 0; i < 100; ++i) {
        const CellValue old = S(u"person") + QString::number(i) + S(u"@example.com");
        // The plain email has the same seed as the unique one and no limit on its length, so it
        // shows the full local part and domain to compare with.
        const QString plain = TextOf(values.Scramble(FakePlan(S(u"nvarchar(max)"), S(u"email")), old, 0));
        const QString unique = TextOf(values.Scramble(FakePlan(S(u"nvarchar(20)"), S(u"email"), true), old, 0));
        EXPECT_LE(unique.size(), 20);
        const QString domain = plain.mid(plain.indexOf(u'@'));
        // The dot and the code take seven characters, and at least one must remain for the local
        // part. A domain of 12 with its at sign, like "@example.com", leaves 20 - 12 - 7 = 1; with
        // 13 nothing is left and the code stands alone.
        if (domain.size() + 7 < 20) {
            const auto m = shape.match(unique);
            ASSERT_TRUE(m.hasMatch()) << unique.toStdString();
            EXPECT_EQ(m.captured(2), domain);
            // What stands before the dot is the start of the plain local part, shortened and
            // otherwise unchanged.
            EXPECT_TRUE(plain.startsWith(unique.left(unique.size() - domain.size() - 7)));
        } else {
            EXPECT_TRUE(QRegularExpression(S(u"^[a-z0-9]{6}$")).match(unique).hasMatch()) << unique.toStdString();
        }
        // No room at all for the local part: the code alone, cut to the column.
        const QString tight = TextOf(values.Scramble(FakePlan(S(u"nvarchar(10)"), S(u"email"), true), old, 0));
        EXPECT_TRUE(QRegularExpression(S(u"^[a-z0-9]{6}$")).match(tight).hasMatch()) << tight.toStdString();
        const QString four = TextOf(values.Scramble(FakePlan(S(u"nvarchar(4)"), S(u"email"), true), old, 0));
        // The code belongs to the old value and not to the column, so the narrower column shows
        // the first four characters of the same code.
        EXPECT_EQ(four, tight.left(4));
    }
}

TEST(ScrambleValuesTest, UniqueTextGetsABlankAndTheCode) {
    ScrambleValues values = Values();
    const CellValue old = S(u"Anna Schmidt");
    const QString plain = TextOf(values.Scramble(FakePlan(S(u"nvarchar(max)"), S(u"full-name")), old, 0));
    const QString unique = TextOf(values.Scramble(FakePlan(S(u"nvarchar(max)"), S(u"full-name"), true), old, 0));
    // Seven more characters: one blank and the six of the code.
    ASSERT_EQ(unique.size(), plain.size() + 7);
    EXPECT_TRUE(unique.startsWith(plain + u' '));
    // The code is the old value's own, drawn with the "code" seed.
    Randomizer random(ValueSeed(42, S(u"code"), old));
    QString code;
    // One draw per character, as an index from 0 to 35 into the 26 letters and 10 digits. The
    // order of this alphabet is part of the result.
    for (int i = 0; i < 6; ++i) code += S(u"abcdefghijklmnopqrstuvwxyz0123456789")[random.IntBetween(0, 35)];
    EXPECT_EQ(unique.right(6), code);
    // Shortened to the room the code leaves.
    const QString shortened = TextOf(values.Scramble(FakePlan(S(u"nvarchar(10)"), S(u"full-name"), true), old, 0));
    // Ten characters less the blank and the code leave three for the name. The name is what gets
    // shortened, because cutting the code would weaken what keeps the values apart.
    EXPECT_EQ(shortened, plain.left(3) + u' ' + code);
    // A number made for a unique column is not text and gets no code.
    EXPECT_TRUE(std::holds_alternative<std::int32_t>(values.Scramble(FakePlan(S(u"int"), S(u"integer"), true), old, 0)));
}

}  // namespace
}  // namespace Tarvelin::Obscuron
