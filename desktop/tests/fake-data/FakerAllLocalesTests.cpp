/*
 * Runs a shared table of text generators against the locales that Faker::LocaleNames() offers, so
 * that a gap in one locale's data fails under that locale's name. Each table entry pairs a label
 * for the failure message with a callable that draws from the faker and returns text; coordinates
 * and bytes are turned into text first. The tests reseed the faker before each call, so a failure
 * can be repeated from the locale, the label and the seed alone. What the values say is not judged
 * here: they must exist, hold no leftover braces and repeat for the same seed.
 */
#include "FakeDataFiles.h"

#include "fake-data/Faker.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace Tarvelin::FakeData {
namespace {

// Every text generator, by name.
const std::vector<std::pair<const char*, std::function<QString(Faker&)>>>& Generators() {
    static const std::vector<std::pair<const char*, std::function<QString(Faker&)>>> all = {
        {"FirstName", [](Faker& f) { return f.FirstName(); }},
        {"FirstName(Female)", [](Faker& f) { return f.FirstName(Sex::Female); }},
        {"FirstName(Male)", [](Faker& f) { return f.FirstName(Sex::Male); }},
        {"LastName", [](Faker& f) { return f.LastName(); }},
        {"LastName(Female)", [](Faker& f) { return f.LastName(Sex::Female); }},
        {"LastName(Male)", [](Faker& f) { return f.LastName(Sex::Male); }},
        {"FullName", [](Faker& f) { return f.FullName(); }},
        {"Gender", [](Faker& f) { return f.Gender(); }},
        {"JobTitle", [](Faker& f) { return f.JobTitle(); }},
        {"PhoneNumber", [](Faker& f) { return f.PhoneNumber(); }},
        {"CompanyName", [](Faker& f) { return f.CompanyName(); }},
        {"Department", [](Faker& f) { return f.Department(); }},
        {"ProductName", [](Faker& f) { return f.ProductName(); }},
        {"Amount", [](Faker& f) { return f.Amount(1, 1000, 2); }},
        {"CurrencyCode", [](Faker& f) { return f.CurrencyCode(); }},
        {"AccountNumber", [](Faker& f) { return f.AccountNumber(); }},
        {"Iban", [](Faker& f) { return f.Iban(); }},
        {"StreetAddress", [](Faker& f) { return f.StreetAddress(); }},
        {"SecondaryAddress", [](Faker& f) { return f.SecondaryAddress(); }},
        {"City", [](Faker& f) { return f.City(); }},
        {"State", [](Faker& f) { return f.State(); }},
        {"ZipCode", [](Faker& f) { return f.ZipCode(); }},
        {"Country", [](Faker& f) { return f.Country(); }},
        {"CountryCode(alpha-2)", [](Faker& f) { return f.CountryCode(false); }},
        {"CountryCode(alpha-3)", [](Faker& f) { return f.CountryCode(true); }},
        {"Latitude", [](Faker& f) { return QString::number(f.Latitude()); }},
        {"Longitude", [](Faker& f) { return QString::number(f.Longitude()); }},
        {"UserName", [](Faker& f) { return f.UserName(); }},
        {"Email", [](Faker& f) { return f.Email(); }},
        {"DomainName", [](Faker& f) { return f.DomainName(); }},
        {"Url", [](Faker& f) { return f.Url(); }},
        {"IPv4", [](Faker& f) { return f.IPv4(); }},
        {"Password", [](Faker& f) { return f.Password(12); }},
        {"Word", [](Faker& f) { return f.Word(); }},
        {"Words", [](Faker& f) { return f.Words(3); }},
        {"Sentence", [](Faker& f) { return f.Sentence(); }},
        {"Paragraph", [](Faker& f) { return f.Paragraph(); }},
        {"Color", [](Faker& f) { return f.Color(); }},
        {"Bytes", [](Faker& f) { return QString::fromLatin1(f.Bytes(16).toHex()); }},
        {"Code", [](Faker& f) { return f.ReplaceSymbols(u"\?\?\?-#####"); }},
    };
    return all;
}

class FakerEveryLocaleTest : public testing::TestWithParam<QString> {};

TEST_P(FakerEveryLocaleTest, HasItsOwnDataset) {
    // FileOf gives an empty object when the resource is absent and also when it does not parse, so
    // either case fails here instead of hiding behind the fallback to another locale.
    EXPECT_FALSE(Testing::FileOf(GetParam()).isEmpty());
}

TEST_P(FakerEveryLocaleTest, EveryGeneratorMakesAValueForEverySeed) {
    Faker f(GetParam());
    for (int seed = 0; seed < 60; ++seed) {
        for (const auto& [name, make] : Generators()) {
            // Reseeded for each generator and not just for each seed: otherwise a value would
            // depend on how many draws the entries before it made.
            f.SetRandomizer(Randomizer(std::int64_t{seed}));
            QString value;
            ASSERT_NO_THROW(value = make(f)) << name << ", seed " << seed;
            ASSERT_FALSE(value.trimmed().isEmpty()) << name << ", seed " << seed;
            ASSERT_FALSE(value.contains(u"{{") || value.contains(u"}}")) << name << ": " << value.toStdString();
        }
    }
}

TEST_P(FakerEveryLocaleTest, SameSeedGivesTheSameValues) {
    // Two fakers walk the table in step, so a difference points to something that the seed does
    // not reach.
    Faker a(GetParam());
    Faker b(GetParam());
    for (int seed : {3, 777}) {
        for (const auto& [name, make] : Generators()) {
            a.SetRandomizer(Randomizer(std::int64_t{seed}));
            b.SetRandomizer(Randomizer(std::int64_t{seed}));
            ASSERT_EQ(make(a), make(b)) << name << ", seed " << seed;
        }
    }
}

// The last argument turns the locale into the end of the test's name, as in
// HasItsOwnDataset/de_AT. GoogleTest takes only ASCII letters, digits and underscores there, so a
// locale name with a hyphen would have to be mapped first.
INSTANTIATE_TEST_SUITE_P(AllLocales, FakerEveryLocaleTest, testing::ValuesIn(Faker::LocaleNames()),
                         [](const testing::TestParamInfo<QString>& info) { return info.param.toStdString(); });

}  // namespace
}  // namespace Tarvelin::FakeData
