/*
 * Checks single behaviours of Faker: which locale names it takes, how lists fall back along the
 * chain, how patterns resolve, what a seed fixes, and the shape and range of its values. The usual
 * pattern is to build a fresh faker per seed with Seeded, make a value and hold it against a
 * whole-text Matches or a list. Those lists come from ListOf, which reads the embedded files
 * itself, so an error in the faker's own lookup cannot repeat itself in the expectation. Some
 * tests run a second Randomizer by hand beside the faker, which makes the order of draws part of
 * what is tested.
 */
#include "FakeDataFiles.h"

#include "base/Error.h"
#include "fake-data/Faker.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace Tarvelin::FakeData {
namespace {

using Testing::ListOf;

// Seeds tried per case. They are fixed numbers, so a run tries the same draws as the one before
// it; raising the count widens what is seen.
constexpr int kSeeds = 200;

// Each call builds a new faker that starts at the first draw of its seed. Chained calls such as
// Seeded(x, 3).City() therefore do not depend on what was drawn before them.
Faker Seeded(const QString& locale, std::int64_t seed) { return Faker(locale, Randomizer(seed)); }

bool Matches(const QString& pattern, const QString& text) {
    // Anchored at both ends, so the pattern must cover the whole text: [0-9]{5} takes 12345 but
    // refuses 12345-6789.
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
}

// ---------------------------------------------------------------------------------------------
// Locale names

TEST(FakerLocalesTest, OffersExactlyTheFiftyNames) {
    const QStringList expected = QStringLiteral(
                                     "af_ZA ar az cz de de_AT de_CH el en en_AU en_AU_ocker en_BORK en_CA en_GB en_IE en_IND en_NG en_US en_ZA "
                                     "es es_MX fa fi fr fr_CA fr_CH ge hr id_ID it ja ko lv nb_NO ne nl nl_BE pl pt_BR pt_PT ro ru sk sv tr uk "
                                     "vi zh_CN zh_TW zu_ZA")
                                     .split(u' ');
    // Compares the order as well as the names, so a new locale has to be entered at the place
    // where LocaleNames() puts it.
    EXPECT_EQ(Faker::LocaleNames(), expected);
}

TEST(FakerLocalesTest, HasLocaleComparesExactly) {
    struct Case {
        const char16_t* name;
        bool has;
    };
    // The refused names are near misses: another case, a hyphen for the underscore, a blank at
    // either end, and standard codes for locales that go by another name here (cs_CZ for cz, en_IN
    // for en_IND, ka_GE for ge). zh is refused because only its regions are offered, and base
    // because it names the language-independent data and not a locale.
    const Case cases[] = {
        {u"en", true},
        {u"en_GB", true},
        {u"cz", true},
        {u"en_IND", true},
        {u"ge", true},
        {u"en_AU_ocker", true},
        {u"zu_ZA", true},
        {u"EN", false},
        {u"en_gb", false},
        {u"En", false},
        {u"cs_CZ", false},
        {u"en_IN", false},
        {u"ka_GE", false},
        {u"base", false},
        {u"", false},
        {u" en", false},
        {u"en ", false},
        {u"en-GB", false},
        {u"de_DE", false},
        {u"zh", false},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf16(c.name);
        EXPECT_EQ(Faker::HasLocale(name), c.has) << name.toStdString();
        if (!c.has) {
            // The braces matter: Faker(name) as a statement would declare a variable called name
            // instead of building a faker from it.
            EXPECT_THROW(Faker{name}, ArgumentError) << name.toStdString();
        }
    }
}

TEST(FakerLocalesTest, FallsBackFromRegionToLanguageToEnglish) {
    struct Case {
        const char* locale;
        QStringList chain;
    };
    // The chain drops one underscore part at a time, as in en_AU_ocker, en_AU, en. A step that is
    // no locale itself, such as zh or pt, is left out, and en closes the chain without being
    // listed twice for en itself.
    const Case cases[] = {
        {"en", {"en"}},
        {"de", {"de", "en"}},
        {"de_AT", {"de_AT", "de", "en"}},
        {"fr_CH", {"fr_CH", "fr", "en"}},
        {"en_AU_ocker", {"en_AU_ocker", "en_AU", "en"}},
        {"en_GB", {"en_GB", "en"}},
        {"zh_TW", {"zh_TW", "en"}},
        {"pt_BR", {"pt_BR", "en"}},
        {"cz", {"cz", "en"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Faker(QString::fromLatin1(c.locale)).FallbackChain(), c.chain) << c.locale;
    }
}

// ---------------------------------------------------------------------------------------------
// Fallback of lists

TEST(FakerFallbackTest, TakesEachListFromTheFirstLocaleThatHasIt) {
    struct Case {
        const char* locale;    // the faker's locale
        const char* path;      // a list
        const char* owner;     // the locale whose list must be used
        const char* notOwner;  // a later locale of the chain whose list differs
    };
    const Case cases[] = {
        // The region's own list wins over its language's.
        {"de_AT", "location.postcode", "de_AT", "de"},
        // A region without the list takes its language's (en_AU_ocker has no company data).
        {"en_AU_ocker", "company.legal_entity_type", "en_AU", "en"},
        // A region whose language has none either takes English.
        {"en_GB", "person.first_name.generic", "en", nullptr},
        {"ge", "commerce.department", "en", nullptr},
        // A sub-list path looks along the chain too.
        {"en_GB", "person.last_name.generic", "en", nullptr},
    };
    for (const auto& c : cases) {
        const QString locale = QString::fromLatin1(c.locale);
        const QString path = QString::fromLatin1(c.path);
        const QStringList own = ListOf(QString::fromLatin1(c.owner), path);
        ASSERT_FALSE(own.isEmpty()) << c.owner << " " << c.path;
        // Keeps the row meaningful: unless the locale is the owner, its own file must lack the
        // list. If data is added to the locale later, this line fails and the row needs another
        // example.
        ASSERT_TRUE(ListOf(locale, path).isEmpty() || QString::fromLatin1(c.owner) == locale) << c.locale;
        if (c.notOwner != nullptr) {
            // With equal lists a value from the wrong locale would pass unseen. The lists may
            // still share entries, so it takes many seeds to make a wrong source show itself.
            ASSERT_NE(ListOf(QString::fromLatin1(c.notOwner), path), own);
        }
        for (int seed = 0; seed < kSeeds; ++seed) {
            Faker f = Seeded(locale, seed);
            const QString v = f.Pick(path);
            ASSERT_TRUE(own.contains(v)) << c.locale << " " << c.path << ": " << v.toStdString();
        }
    }
}

TEST(FakerFallbackTest, StateUsesTheFirstLocaleWithStatesOrCounties) {
    struct Case {
        const char* locale;
        const char* owner;
        const char* path;
    };
    // States and counties are looked for together at each step of the chain. Searching the whole
    // chain for states first and for counties afterwards would pass over the counties of en_IE and
    // end at the states of en.
    const Case cases[] = {
        {"de", "de", "location.state"},
        {"en_IE", "en_IE", "location.county"},  // counties only: not the American states of en
        {"ge", "en", "location.state"},         // neither: English
        {"de_AT", "de_AT", "location.state"},
        {"nb_NO", "en", "location.state"},  // a list of one blank: English
    };
    for (const auto& c : cases) {
        const QStringList expected = ListOf(QString::fromLatin1(c.owner), QString::fromLatin1(c.path));
        ASSERT_FALSE(expected.isEmpty());
        for (int seed = 0; seed < kSeeds; ++seed) {
            const QString v = Seeded(QString::fromLatin1(c.locale), seed).State();
            ASSERT_TRUE(expected.contains(v)) << c.locale << ": " << v.toStdString();
        }
    }
}

TEST(FakerFallbackTest, MissingListsFailWithAFormatError) {
    Faker f(u"en"_qs);
    // HasDefinition answers without throwing for a path on which Pick throws, so it can be asked
    // beforehand.
    EXPECT_FALSE(f.HasDefinition(u"person.no_such_list"));
    EXPECT_THROW(f.Pick(u"person.no_such_list"), FormatError);
    // A path that exists but stops at a map is refused as well; the caller has to name a sub-list,
    // such as person.first_name.generic.
    EXPECT_THROW(f.Pick(u"person.first_name"), FormatError);        // a map, not a list
    EXPECT_TRUE(f.HasDefinition(u"location.country_code.alpha3"));  // from the language-independent data
}

// ---------------------------------------------------------------------------------------------
// Patterns and placeholders

TEST(FakerPatternTest, ReplacesSymbols) {
    struct Case {
        const char16_t* format;
        const char16_t* shape;
    };
    const Case cases[] = {
        {u"\?\?\?-#####", u"[A-Z]{3}-[0-9]{5}"},
        {u"??# #??", u"[A-Z]{2}[0-9] [0-9][A-Z]{2}"},
        {u"A#? #?#", u"A[0-9][A-Z] [0-9][A-Z][0-9]"},
        {u"D## ****", u"D[0-9]{2} [A-Z0-9]{4}"},
        {u"Straße 1/#", u"Straße 1/[0-9]"},
        {u"", u""},
        {u"!", u"!"},
    };
    for (const auto& c : cases) {
        for (int seed = 0; seed < 50; ++seed) {
            Faker f = Seeded(u"en"_qs, seed);
            const QString v = f.ReplaceSymbols(QString::fromUtf16(c.format));
            ASSERT_TRUE(Matches(QString::fromUtf16(c.shape), v)) << v.toStdString();
        }
    }
}

TEST(FakerPatternTest, ReplacesNumberSymbols) {
    QSet<QChar> bangDigits;
    for (int seed = 0; seed < 400; ++seed) {
        Faker f = Seeded(u"en"_qs, seed);
        // Here ! gives 2 to 9 and # gives 0 to 9, while ? and * stay as they are. ReplaceSymbols
        // treats these the other way round, so the two cannot stand in for each other.
        const QString v = f.ReplaceSymbolWithNumber(u"(!##) x? *"_qs);
        ASSERT_TRUE(Matches(u"\\([2-9][0-9]{2}\\) x\\? \\*"_qs, v)) << v.toStdString();
        // Index 1 is the place of the ! in the format, right behind the opening bracket.
        bangDigits.insert(v[1]);
    }
    EXPECT_EQ(bangDigits.size(), 8);  // every digit from 2 to 9, and only those
}

TEST(FakerPatternTest, StarGivesLettersAndDigits) {
    bool letter = false, digit = false;
    for (int seed = 0; seed < 100; ++seed) {
        const QString v = Seeded(u"en"_qs, seed).ReplaceSymbols(u"*"_qs);
        // One character is either a letter or a digit, so the two flags gather over the seeds and
        // both kinds must have turned up by the end.
        letter |= v[0].isUpper();
        digit |= v[0].isDigit();
    }
    EXPECT_TRUE(letter && digit);
}

TEST(FakerPatternTest, ResolvesListAndMethodReferences) {
    const QStringList lastNames = ListOf(u"en"_qs, u"person.last_name.generic"_qs);
    const QStringList suffixes = ListOf(u"en"_qs, u"location.street_suffix"_qs);
    for (int seed = 0; seed < kSeeds; ++seed) {
        Faker f = Seeded(u"en"_qs, seed);
        // The blanks inside the second pair of braces must not count as part of the path. The
        // angle brackets and bars mark where each value begins and ends, so the expression below
        // can take the three apart again.
        const QString v = f.Fake(u"<{{person.last_name.generic}}|{{ location.street_suffix }}|{{location.buildingNumber}}>"_qs);
        const QRegularExpressionMatch m = QRegularExpression(u"^<([^|]+)\\|([^|]+)\\|([0-9]+)>$"_qs).match(v);
        ASSERT_TRUE(m.hasMatch()) << v.toStdString();
        EXPECT_TRUE(lastNames.contains(m.captured(1))) << v.toStdString();
        EXPECT_TRUE(suffixes.contains(m.captured(2))) << v.toStdString();
    }
}

TEST(FakerPatternTest, ResolvesReferencesInsideResolvedValues) {
    // en's street patterns refer to names and suffixes again; nothing of the braces may remain.
    for (int seed = 0; seed < kSeeds; ++seed) {
        Faker f = Seeded(u"en"_qs, seed);
        const QString v = f.Fake(u"{{location.street_pattern}}"_qs);
        ASSERT_FALSE(v.contains(u"{{") || v.contains(u"}}")) << v.toStdString();
        ASSERT_FALSE(v.trimmed().isEmpty());
    }
}

TEST(FakerPatternTest, DrawsWholeNumbersInPlace) {
    QSet<QString> seen;
    for (int seed = 0; seed < kSeeds; ++seed) {
        // The JSON names max before min to show that the order of the keys does not matter, and
        // the text behind the braces must stay in place.
        const QString v = Seeded(u"ja"_qs, seed).Fake(u"{{number.int({\"max\": 9, \"min\": 1})}}丁目"_qs);
        ASSERT_TRUE(Matches(u"[1-9]丁目"_qs, v)) << v.toStdString();
        seen.insert(v);
    }
    // Both bounds can be drawn, so 1 to 9 gives nine different texts. With 200 even draws, the
    // chance of missing a given one is (8/9)^200, less than one in ten billion.
    EXPECT_EQ(seen.size(), 9);
}

TEST(FakerPatternTest, LeavesPlainTextAlone) {
    Faker f(u"en"_qs);
    // Only a closed pair of double braces counts as a reference. Half a pair and single braces are
    // plain text, and so are # and ?, which Fake leaves for ReplaceSymbols.
    const QString cases[] = {u""_qs, u"plain # ? text"_qs, u"half {{ open"_qs, u"}} close"_qs, u"{single}"_qs};
    for (const QString& text : cases) EXPECT_EQ(f.Fake(text), text);
}

TEST(FakerPatternTest, RejectsUnknownReferences) {
    Faker f(u"en"_qs);
    // Three ways to fail: a path with no list behind it, a name without a dot, and a range whose
    // lower bound is above its upper one.
    EXPECT_THROW(f.Fake(u"{{person.no_such_list}}"_qs), FormatError);
    EXPECT_THROW(f.Fake(u"{{nothing}}"_qs), FormatError);
    EXPECT_THROW(f.Fake(u"{{number.int({\"min\": 5, \"max\": 1})}}"_qs), FormatError);
}

// Bounds past the whole numbers the pattern numbers hold are refused rather than cast out of range;
// the widest bounds still draw.
TEST(FakerPatternTest, WholeNumberBoundsStayInRange) {
    Faker f(u"en"_qs);
    // -1e300 and 1e19 lie far outside a signed 64-bit number, and 9.3e18 just above its limit of
    // about 9.22e18. The last row is -(2^53 + 1), which would still fit 64 bits but has no exact
    // double. Two rows give one bound only, so a bound is checked without its partner too.
    const char16_t* refused[] = {
        u"{{number.int({\"min\": -1e300, \"max\": 5})}}",
        u"{{number.int({\"max\": 1e19})}}",
        u"{{number.int({\"min\": 1, \"max\": 9.3e18})}}",
        u"{{number.int({\"min\": -9007199254740993})}}",
    };
    for (const char16_t* pattern : refused) {
        EXPECT_THROW(f.Fake(QString::fromUtf16(pattern)), FormatError) << QString::fromUtf16(pattern).toStdString();
    }
    for (int seed = 0; seed < kSeeds; ++seed) {
        // The bounds are 2^53 - 1 on either side of zero, the range in which neighbouring whole
        // numbers stay distinct as doubles. Reading the text back with toLongLong also refuses an
        // exponent form such as 9e+15, so the number must be written out in digits.
        const QString v = Seeded(u"en"_qs, seed).Fake(u"{{number.int({\"min\": -9007199254740991, \"max\": 9007199254740991})}}"_qs);
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        ASSERT_TRUE(ok) << v.toStdString();
        ASSERT_LE(std::llabs(n), 9007199254740991LL);
    }
}

TEST(FakerPatternTest, WeightedListsFollowTheirWeights) {
    // en's last names are a single name 95 times in 100 and a double-barrelled one 5 times.
    int doubled = 0;
    const int draws = 4000;
    Faker f(u"en"_qs, Randomizer(std::int64_t{99}));
    // The hyphen is what tells a double-barrelled name from a single one.
    for (int i = 0; i < draws; ++i) doubled += f.LastName().contains(u'-') ? 1 : 0;
    // About 200 of the 4000 names should be doubled, and the bounds are 120 and 280. The standard
    // deviation is near 14, so a correct weighting stays well inside, while an even choice between
    // the two forms would give about 2000.
    EXPECT_GT(doubled, draws * 3 / 100);
    EXPECT_LT(doubled, draws * 7 / 100);
}

// ---------------------------------------------------------------------------------------------
// Determinism and the randomizer

QStringList Sample(Faker& f) {
    // A braced list is evaluated from left to right, so the draws come in the written order on any
    // compiler, which function arguments would not promise. Adding or moving a call shifts the
    // values of those behind it, but the tests compare samples only with one another.
    return {f.FirstName(), f.LastName(), f.FullName(), f.Email(), f.UserName(), f.PhoneNumber(), f.JobTitle(),
            f.CompanyName(), f.StreetAddress(), f.City(), f.ZipCode(), f.Iban(), f.Paragraph(),
            QString::number(f.Latitude()), QString::fromLatin1(f.Bytes(8).toHex())};
}

TEST(FakerRandomizerTest, SameSeedSameValues) {
    for (const QString& locale : {u"en"_qs, u"de"_qs, u"ja"_qs, u"ru"_qs}) {
        // 0 and 2147483647, the largest int, stand for the edges of the seeds passed here.
        for (int seed : {0, 1, 12345, 2147483647}) {
            Faker a = Seeded(locale, seed);
            Faker b = Seeded(locale, seed);
            EXPECT_EQ(Sample(a), Sample(b)) << locale.toStdString() << " " << seed;
        }
    }
}

TEST(FakerRandomizerTest, ReplacingTheRandomizerRestartsTheSequence) {
    Faker f(u"de"_qs);
    f.SetRandomizer(Randomizer(std::int64_t{5}));
    const QStringList first = Sample(f);
    // Taken without reseeding, so it goes on where the first sample stopped. The inequality at the
    // end rules out a faker that would pass simply by repeating itself on each call.
    const QStringList next = Sample(f);
    f.SetRandomizer(Randomizer(std::int64_t{5}));
    EXPECT_EQ(Sample(f), first);
    EXPECT_NE(first, next);
}

TEST(FakerRandomizerTest, DifferentSeedsGiveDifferentValues) {
    QSet<QString> names;
    for (int seed = 0; seed < 50; ++seed) names.insert(Seeded(u"en"_qs, seed).FullName());
    // Not all fifty, because two seeds may hit the same name by chance.
    EXPECT_GT(names.size(), 40);
}

TEST(FakerRandomizerTest, EveryDrawComesFromTheInstalledRandomizer) {
    // Drawing through the faker advances its randomizer exactly as drawing by hand does.
    Faker f(u"en"_qs, Randomizer(std::int64_t{8}));
    f.Gender();
    f.Random().IntBetween(0, 10);
    Randomizer manual(std::int64_t{8});
    // Gender is expected to cost exactly one Index(2) draw. The 64-bit draws at the end then agree
    // only if both randomizers are in the same state, so a hidden extra draw in the faker would
    // show.
    manual.Index(2);
    manual.IntBetween(0, 10);
    EXPECT_EQ(f.Random().NextUInt64(), manual.NextUInt64());
}

// ---------------------------------------------------------------------------------------------
// Values of one kind

TEST(FakerValuesTest, GenderIsFemaleOrMale) {
    QSet<QString> seen;
    for (int seed = 0; seed < 50; ++seed) seen.insert(Seeded(u"fr"_qs, seed).Gender());
    // The whole set is compared, so both words must turn up and no third one may. Asking the
    // French faker shows that the words stay English in another locale.
    EXPECT_EQ(seen, (QSet<QString>{u"Female"_qs, u"Male"_qs}));
    // The first of the two is drawn by a 0.
    Randomizer r(std::int64_t{3});
    EXPECT_EQ(Seeded(u"en"_qs, 3).Gender(), r.Index(2) == 0 ? u"Female"_qs : u"Male"_qs);
}

TEST(FakerValuesTest, EmailDrawsTheDomainFirst) {
    for (const QString& locale : {u"de"_qs, u"ru"_qs, u"en"_qs, u"ja"_qs}) {
        // A locale without its own list of mail domains takes that of en. Going straight to en is
        // enough here, since none of these four names has a region to drop first.
        const QString owner = ListOf(locale, u"internet.free_email"_qs).isEmpty() ? u"en"_qs : locale;
        const QStringList domains = ListOf(owner, u"internet.free_email"_qs);
        for (int seed = 0; seed < kSeeds; ++seed) {
            const QString email = Seeded(locale, seed).Email();
            // The second randomizer makes just one draw, the index into the domain list. It agrees
            // with the address only while Email picks the domain before anything else, so moving
            // that draw behind the user name fails here even though the addresses would still be
            // valid.
            Randomizer r(std::int64_t{seed});
            const QString expectedDomain = domains[static_cast<qsizetype>(r.Index(static_cast<std::size_t>(domains.size())))];
            ASSERT_TRUE(email.endsWith(u'@' + expectedDomain)) << email.toStdString();
            const QString local = email.left(email.lastIndexOf(u'@'));
            // The part before the @ consists of non-empty pieces joined by single dots, so a dot
            // at either end or two in a row is refused.
            ASSERT_TRUE(Matches(u"[A-Za-z0-9_+-]+(\\.[A-Za-z0-9_+-]+)*"_qs, local)) << email.toStdString();
        }
    }
}

TEST(FakerValuesTest, UserNamesAreAscii) {
    for (const QString& locale : {u"ru"_qs, u"uk"_qs, u"el"_qs, u"ge"_qs, u"ja"_qs, u"zh_CN"_qs, u"de"_qs, u"fa"_qs}) {
        for (int seed = 0; seed < kSeeds; ++seed) {
            const QString name = Seeded(locale, seed).UserName();
            // The range \x21 to \x7E is printable ASCII without the blank, and the + refuses an
            // empty name. The apostrophe lies inside that range, which is why it needs the check
            // of its own below.
            ASSERT_TRUE(Matches(u"[\\x21-\\x7E]+"_qs, name)) << locale.toStdString() << ": " << name.toStdString();
            ASSERT_FALSE(name.contains(u'\'') || name.contains(u' '));
        }
    }
}

TEST(FakerValuesTest, UserNamesSpellCyrillicAndAccentsInLatin) {
    // Some Russian user name must read like a transliterated name ("Vlas49", "Ivan.Petrov").
    bool latinWord = false;
    // One such name is enough, so the loop stops at the first hit; a name of another form is no
    // failure by itself.
    for (int seed = 0; seed < kSeeds && !latinWord; ++seed) {
        latinWord = Matches(u"[A-Z][a-z]+([._][A-Z][a-z]+)?[0-9]*"_qs, Seeded(u"ru"_qs, seed).UserName());
    }
    EXPECT_TRUE(latinWord);
    for (int seed = 0; seed < kSeeds; ++seed) {
        const QString name = Seeded(u"de"_qs, seed).UserName();
        ASSERT_FALSE(name.contains(u'ä') || name.contains(u'ö') || name.contains(u'ü') || name.contains(u'ß'));
    }
}

bool ValidIban(const QString& iban) {
    // Move the first four characters to the end; the number read with A = 10 ... Z = 35 leaves 1 mod 97.
    const QString rearranged = iban.mid(4) + iban.left(4);
    // The remainder is taken at each step because the whole number would fit no integer type. A
    // digit moves it by one decimal place and a letter by two, since a letter stands for a
    // two-digit number: from 5, a D (13) gives 513 % 97 = 28. Anything but digits and capital
    // letters makes the text invalid.
    int remainder = 0;
    for (QChar c : rearranged) {
        if (c.isDigit()) remainder = (remainder * 10 + c.digitValue()) % 97;
        else if (c >= u'A' && c <= u'Z') remainder = (remainder * 100 + (c.unicode() - u'A' + 10)) % 97;
        else return false;
    }
    return remainder == 1;
}

TEST(FakerValuesTest, IbansHaveValidCheckDigitsAndTheirCountrysLength) {
    QHash<QString, int> lengths;  // from the formats: country -> 4 + BBAN length
    for (const QString& format : ListOf(u"base"_qs, u"finance.iban"_qs)) {
        const QStringList parts = format.split(u' ');
        int length = 4;
        // The first part of a format is the country; in each later part the first character is
        // dropped and the rest is a count. Counts of 8 and 10 give 4 + 8 + 10 = 22, where the 4
        // covers the country code and the check digits.
        for (qsizetype i = 1; i < parts.size(); ++i) length += parts[i].mid(1).toInt();
        lengths.insert(parts[0], length);
    }
    // Makes sure the formats were read as expected before IBANs are measured by them. toInt gives
    // 0 for text it cannot read, which would shorten the lengths, so two well-known ones are fixed
    // by hand.
    ASSERT_GT(lengths.size(), 50);
    ASSERT_EQ(lengths.value(u"DE"_qs), 22);
    ASSERT_EQ(lengths.value(u"GB"_qs), 22);
    QSet<QString> countries;
    for (int seed = 0; seed < 1000; ++seed) {
        const QString iban = Seeded(u"en"_qs, seed).Iban();
        const QString country = iban.left(2);
        ASSERT_TRUE(lengths.contains(country)) << iban.toStdString();
        ASSERT_EQ(iban.size(), lengths.value(country)) << iban.toStdString();
        ASSERT_TRUE(Matches(u"[A-Z]{2}[0-9]{2}[A-Z0-9]+"_qs, iban)) << iban.toStdString();
        ASSERT_TRUE(ValidIban(iban)) << iban.toStdString();
        countries.insert(country);
    }
    // Catches a generator that keeps to a few countries, which the checks on single IBANs would
    // let through.
    EXPECT_GT(countries.size(), 40);
    EXPECT_FALSE(ValidIban(u"DE00123456781234567890"_qs));  // the check itself rejects a wrong one
}

TEST(FakerValuesTest, AmountsHaveTheirPlacesAndRange) {
    struct Case {
        double min, max;
        int decimals;
        const char16_t* shape;
    };
    // The upper bound itself may be drawn, so 1000.00 needs the fourth digit in the shape. With 0
    // decimals there is no point at all, and equal bounds are a valid range of one value.
    const Case cases[] = {
        {1, 1000, 2, u"[0-9]{1,4}\\.[0-9]{2}"},
        {0, 1000, 2, u"[0-9]{1,4}\\.[0-9]{2}"},
        {-5, 5, 3, u"-?[0-9]\\.[0-9]{3}"},
        {10, 20, 0, u"[0-9]{2}"},
        {0.01, 0.01, 2, u"0\\.01"},
    };
    for (const auto& c : cases) {
        for (int seed = 0; seed < kSeeds; ++seed) {
            const QString v = Seeded(u"en"_qs, seed).Amount(c.min, c.max, c.decimals);
            ASSERT_TRUE(Matches(QString::fromUtf16(c.shape), v)) << v.toStdString();
            // The text is read back as a number, so rounding to the given places must not carry a
            // value past either bound.
            ASSERT_GE(v.toDouble(), c.min);
            ASSERT_LE(v.toDouble(), c.max);
        }
    }
    Faker f(u"en"_qs);
    // No multiple of 0.01 lies between 0.001 and 0.002, so the range is refused instead of giving
    // 0.00 or 0.01 from outside it. The other refusals are a reversed range, negative decimals,
    // and an upper bound whose hundredths are far beyond what 64 bits can count.
    EXPECT_THROW(f.Amount(0.001, 0.002, 2), ArgumentError);
    EXPECT_THROW(f.Amount(5, 1, 2), ArgumentError);
    EXPECT_THROW(f.Amount(0, 1, -1), ArgumentError);
    EXPECT_THROW(f.Amount(0, 1e30, 2), ArgumentError);
}

TEST(FakerValuesTest, CurrencyCodesAreIsoCodesWithoutFunds) {
    // ISO 4217 codes for funds and units of account. They have the same three capital letters as
    // currencies, so the shape check alone would let them pass.
    const QStringList funds = {u"BOV"_qs, u"CHE"_qs, u"CHW"_qs, u"CLF"_qs, u"COU"_qs, u"MXV"_qs, u"USN"_qs, u"UYI"_qs};
    QSet<QString> seen;
    for (int seed = 0; seed < 500; ++seed) {
        const QString code = Seeded(u"ja"_qs, seed).CurrencyCode();
        ASSERT_TRUE(Matches(u"[A-Z]{3}"_qs, code)) << code.toStdString();
        ASSERT_FALSE(funds.contains(code));
        seen.insert(code);
    }
    // Variety is checked apart from the single codes, since a generator stuck on a short list
    // would satisfy the loop.
    EXPECT_GT(seen.size(), 100);
}

TEST(FakerValuesTest, CountryCodesHaveTwoOrThreeLetters) {
    for (int seed = 0; seed < kSeeds; ++seed) {
        Faker f = Seeded(u"fr"_qs, seed);
        // The flag chooses between the two-letter and the three-letter form. The two calls draw
        // one after the other from the same faker, so the codes need not name the same country.
        ASSERT_TRUE(Matches(u"[A-Z]{2}"_qs, f.CountryCode(false)));
        ASSERT_TRUE(Matches(u"[A-Z]{3}"_qs, f.CountryCode(true)));
    }
}

TEST(FakerValuesTest, CoordinatesStayInRangeWithFourPlaces) {
    double lowest = 0, highest = 0;
    for (int seed = 0; seed < 2000; ++seed) {
        Faker f = Seeded(u"en"_qs, seed);
        const double lat = f.Latitude();
        const double lon = f.Longitude();
        ASSERT_GE(lat, -90.0);
        ASSERT_LE(lat, 90.0);
        ASSERT_GE(lon, -180.0);
        ASSERT_LE(lon, 180.0);
        // A value with four decimal places becomes whole when multiplied by 10000, apart from the
        // rounding of doubles: 12.3456 gives 123456 or a hair beside it, hence the tolerance
        // instead of an equality.
        ASSERT_NEAR(lat * 10000, std::round(lat * 10000), 1e-6);
        ASSERT_NEAR(lon * 10000, std::round(lon * 10000), 1e-6);
        lowest = std::min(lowest, lon);
        highest = std::max(highest, lon);
    }
    // The outer ten degrees on each side are 10 of 360, so an even draw should land in each about
    // 55 times in 2000. A longitude drawn from the range of latitudes would pass the loop but fail
    // here.
    EXPECT_LT(lowest, -170);
    EXPECT_GT(highest, 170);
}

TEST(FakerValuesTest, PasswordsHaveTheirLengthInWordCharacters) {
    // A length of 0 is allowed and gives an empty text, which is why the pattern below ends in *
    // and not in +. Only a negative length throws.
    for (int length : {0, 1, 4, 12, 16, 100}) {
        for (int seed = 0; seed < 20; ++seed) {
            const QString p = Seeded(u"en"_qs, seed).Password(length);
            ASSERT_EQ(p.size(), length);
            ASSERT_TRUE(Matches(u"[A-Za-z0-9_]*"_qs, p)) << p.toStdString();
        }
    }
    Faker f(u"en"_qs);
    EXPECT_THROW(f.Password(-1), ArgumentError);
}

TEST(FakerValuesTest, InternetAddressesLookReal) {
    const QStringList suffixes = ListOf(u"de"_qs, u"internet.domain_suffix"_qs);
    for (int seed = 0; seed < kSeeds; ++seed) {
        Faker f = Seeded(u"de"_qs, seed);
        const QString ip = f.IPv4();
        const QStringList octets = ip.split(u'.');
        ASSERT_EQ(octets.size(), 4) << ip.toStdString();
        for (const QString& o : octets) {
            bool ok = false;
            const int n = o.toInt(&ok);
            // Writing the number back and comparing refuses a leading zero: toInt reads 012 as 12,
            // whose text is 12 again.
            ASSERT_TRUE(ok && n >= 0 && n <= 255 && QString::number(n) == o) << ip.toStdString();
        }
        const QString url = f.Url();
        // The word before the first dot has at least two characters, begins and ends with a letter
        // and holds no dot. What follows that dot is the suffix, which may have dots of its own
        // and must stand in the German list.
        const QRegularExpressionMatch m =
            QRegularExpression(u"^https?://([a-z][a-z-]*[a-z])\\.([a-z.]+)$"_qs).match(url);
        ASSERT_TRUE(m.hasMatch()) << url.toStdString();
        ASSERT_TRUE(suffixes.contains(m.captured(2))) << url.toStdString();
    }
    // Locales whose words are not in Latin letters still give ASCII domain names.
    for (int seed = 0; seed < 50; ++seed) {
        const QString domain = Seeded(u"ko"_qs, seed).DomainName();
        ASSERT_TRUE(Matches(u"[a-z][a-z-]*[a-z]\\.[a-z.]+"_qs, domain)) << domain.toStdString();
    }
}

TEST(FakerValuesTest, LoremHasItsShape) {
    const QStringList words = ListOf(u"en"_qs, u"lorem.word"_qs);
    for (int seed = 0; seed < kSeeds; ++seed) {
        Faker f = Seeded(u"en"_qs, seed);
        ASSERT_TRUE(words.contains(f.Word()));
        // Words joins its words with single blanks, so splitting gives the count back; a doubled
        // blank would add an empty part and fail.
        const QStringList few = f.Words(3).split(u' ');
        ASSERT_EQ(few.size(), 3);
        for (const QString& w : few) ASSERT_TRUE(words.contains(w));
        const QString sentence = f.Sentence();
        ASSERT_TRUE(sentence.endsWith(u'.') && sentence[0].isUpper()) << sentence.toStdString();
        const auto count = sentence.split(u' ').size();
        ASSERT_GE(count, 3);
        ASSERT_LE(count, 10);
        // Counting full stops counts sentences, and three is the number without an argument.
        ASSERT_EQ(f.Paragraph().count(u'.'), 3);
        ASSERT_EQ(f.Paragraph(5).count(u'.'), 5);
    }
    Faker f(u"en"_qs);
    // A count of zero is a valid request for an empty text; only a negative one is an error.
    EXPECT_EQ(f.Words(0), QString());
    EXPECT_EQ(f.Paragraph(0), QString());
    EXPECT_THROW(f.Words(-1), ArgumentError);
}

TEST(FakerValuesTest, DatesAndBytesStayInTheirBounds) {
    Faker f(u"en"_qs, Randomizer(std::int64_t{4}));
    // The times count steps of 100 nanoseconds from the start of the year 1. The two bounds lie
    // 316224000000000 steps apart, which is the 366 days of the leap year 2000.
    const std::int64_t from = 630822816000000000;  // 2000-01-01
    const std::int64_t to = 631139040000000000;    // 2001-01-01
    for (int i = 0; i < 1000; ++i) {
        const std::int64_t t = f.DateBetween(from, to);
        ASSERT_GE(t, from);
        ASSERT_LE(t, to);
    }
    // Both ends belong to the range, so equal bounds leave exactly one possible value, while
    // reversed ones throw.
    EXPECT_EQ(f.DateBetween(from, from), from);
    EXPECT_THROW(f.DateBetween(to, from), ArgumentError);
    EXPECT_EQ(f.Bytes(0).size(), 0);
    EXPECT_EQ(f.Bytes(64).size(), 64);
    EXPECT_THROW(f.Bytes(-1), ArgumentError);
    // The number is handled as text of fixed length, so leading zeros count towards the eight
    // digits.
    EXPECT_EQ(f.AccountNumber().size(), 8);
    EXPECT_TRUE(Matches(u"[0-9]{8}"_qs, f.AccountNumber()));
}

// ---------------------------------------------------------------------------------------------
// Values look like the locale's

TEST(FakerLooksRealTest, GermanNamesComeFromTheGermanLists) {
    // ListOf flattens a map, so if the names are split into sub-lists, all of them count as German
    // here. The check does not tell which sub-list a name came from.
    const QStringList first = ListOf(u"de"_qs, u"person.first_name"_qs);
    const QStringList last = ListOf(u"de"_qs, u"person.last_name"_qs);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(last.isEmpty());
    for (int seed = 0; seed < kSeeds; ++seed) {
        Faker f = Seeded(u"de"_qs, seed);
        ASSERT_TRUE(first.contains(f.FirstName()));
        // A last name may be double-barrelled: each part is German.
        for (const QString& part : f.LastName().split(u'-')) ASSERT_TRUE(last.contains(part)) << part.toStdString();
        const QStringList full = f.FullName().split(u' ');
        // Holds as long as the German full name is a first and a last name with no title, and no
        // listed name contains a blank.
        ASSERT_EQ(full.size(), 2);
        ASSERT_TRUE(first.contains(full[0])) << full[0].toStdString();
    }
}

TEST(FakerLooksRealTest, JapaneseNamesAreJapaneseFamilyNameFirst) {
    const QStringList first = ListOf(u"ja"_qs, u"person.first_name"_qs);
    const QStringList last = ListOf(u"ja"_qs, u"person.last_name"_qs);
    // The long-vowel mark ー is shared between the kana scripts in Unicode, so it is listed beside
    // the script classes.
    const QRegularExpression japanese(u"^[\\p{Han}\\p{Hiragana}\\p{Katakana}ー々]+$"_qs);
    for (int seed = 0; seed < kSeeds; ++seed) {
        Faker f = Seeded(u"ja"_qs, seed);
        const QStringList full = f.FullName().split(u' ');
        ASSERT_EQ(full.size(), 2);
        // The family name stands at index 0 and the given name at index 1, the reverse of the
        // German test.
        ASSERT_TRUE(last.contains(full[0])) << full[0].toStdString();
        ASSERT_TRUE(first.contains(full[1])) << full[1].toStdString();
        ASSERT_TRUE(japanese.match(full[0]).hasMatch() && japanese.match(full[1]).hasMatch());
        ASSERT_TRUE(japanese.match(f.City()).hasMatch()) << f.City().toStdString();
    }
}

TEST(FakerLooksRealTest, PostcodesFollowTheLocalesFormat) {
    struct Case {
        const char* locale;
        const char16_t* shape;
    };
    // The shapes cover the whole postcode, so a missing blank or hyphen fails as well. en_US takes
    // both the five-digit form and the one with four more digits, and nl never starts with 0.
    const Case cases[] = {
        {"en_GB", u"[A-Z]{1,2}[0-9][A-Z0-9]? [0-9][A-Z]{2}"},
        {"de", u"[0-9]{5}"},
        {"de_AT", u"[0-9]{4}"},
        {"nl", u"[1-9][0-9]{3} [A-Z]{2}"},
        {"pl", u"[0-9]{2}-[0-9]{3}"},
        {"ja", u"[0-9]{3}-[0-9]{4}"},
        {"en_CA", u"[A-Z][0-9][A-Z] [0-9][A-Z][0-9]"},
        {"en_US", u"[0-9]{5}(-[0-9]{4})?"},
    };
    for (const auto& c : cases) {
        for (int seed = 0; seed < kSeeds; ++seed) {
            const QString v = Seeded(QString::fromLatin1(c.locale), seed).ZipCode();
            ASSERT_TRUE(Matches(QString::fromUtf16(c.shape), v)) << c.locale << ": " << v.toStdString();
        }
    }
}

TEST(FakerLooksRealTest, PhoneNumbersFollowTheLocalesFormats) {
    struct Case {
        const char* locale;
        const char16_t* shape;
    };
    // The American shape is strict: area code and exchange begin with 2 to 9, with an optional
    // leading 1- and extension. For de and ru only the set of characters is checked.
    const Case cases[] = {
        {"en_US", u"(1-)?\\(?[2-9][0-9]{2}\\)?[-. ][2-9][0-9]{2}[-.][0-9]{4}( x[0-9]{3,5})?"},
        {"de", u"[0-9() +-]+"},
        {"en_GB", u"(0|\\+44 ?)[0-9 ]+"},
        {"ru", u"[0-9() +-]+"},
    };
    for (const auto& c : cases) {
        for (int seed = 0; seed < kSeeds; ++seed) {
            const QString v = Seeded(QString::fromLatin1(c.locale), seed).PhoneNumber();
            ASSERT_TRUE(Matches(QString::fromUtf16(c.shape), v)) << c.locale << ": " << v.toStdString();
            // A # or ! left in the number would be a symbol of the format that was not replaced by
            // a digit.
            ASSERT_FALSE(v.contains(u'#') || v.contains(u'!'));
        }
    }
}

TEST(FakerLooksRealTest, RussianAndGreekNamesUseTheirScripts) {
    struct Case {
        const char* locale;
        const char16_t* script;
    };
    const Case cases[] = {{"ru", u"\\p{Cyrillic}"}, {"uk", u"\\p{Cyrillic}"}, {"el", u"\\p{Greek}"}, {"ge", u"\\p{Georgian}"}, {"zh_CN", u"\\p{Han}"}, {"ko", u"\\p{Hangul}"}};
    for (const auto& c : cases) {
        // The script class is joined inside one bracket with the blank, full stop, both
        // apostrophes and hyphen that names may contain. Since the expression is anchored, a
        // single Latin letter fails the whole name.
        const QRegularExpression script(u"^["_qs + QString::fromUtf16(c.script) + u" .'’-]+$"_qs);
        for (int seed = 0; seed < 50; ++seed) {
            const QString name = Seeded(QString::fromLatin1(c.locale), seed).FullName();
            ASSERT_TRUE(script.match(name).hasMatch()) << c.locale << ": " << name.toStdString();
        }
    }
}

TEST(FakerLooksRealTest, AddressesAreFilledIn) {
    for (const QString& locale : {u"en"_qs, u"de"_qs, u"fr"_qs, u"ja"_qs, u"zh_CN"_qs}) {
        for (int seed = 0; seed < kSeeds; ++seed) {
            Faker f = Seeded(locale, seed);
            // The five values come from one faker in the written order, so they also cover calls
            // that start in the middle of a sequence. A leftover # would be a digit place that was
            // never filled.
            for (const QString& v : {f.StreetAddress(), f.SecondaryAddress(), f.City(), f.CompanyName(), f.JobTitle()}) {
                ASSERT_FALSE(v.contains(u"{{") || v.contains(u'#')) << locale.toStdString() << ": " << v.toStdString();
            }
        }
    }
    // German street addresses put the number after the street name.
    for (int seed = 0; seed < kSeeds; ++seed) {
        const QString v = Seeded(u"de"_qs, seed).StreetAddress();
        // The number must close the text behind a blank; the optional letter allows for house
        // numbers such as 12a.
        ASSERT_TRUE(Matches(u".+ [0-9]+[a-z]?"_qs, v)) << v.toStdString();
    }
}

}  // namespace
}  // namespace Tarvelin::FakeData
