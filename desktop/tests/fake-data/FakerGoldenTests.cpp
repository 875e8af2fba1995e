/*
 * Folds what the generators make for fixed seeds into one 64-bit digest per locale and compares it
 * with a recorded table. DigestOf feeds a Digest with each value, or with the message of the Error
 * thrown instead, followed by the randomizer's next draw; the test then looks the hex text up in
 * Recorded(). The digest depends on order, so adding, removing or moving an entry of Generators(),
 * or changing its arguments, means recording the locales anew. When a locale differs, the test
 * prints a full table in the form of the source.
 */
#include "base/Error.h"
#include "fake-data/Faker.h"

#include <gtest/gtest.h>

#include <iostream>

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace Tarvelin::FakeData {
namespace {

// A digest of every generator's values for fixed seeds in each locale, recorded from the
// generators as they have always made them. A fixed seed promises the same values in every
// version, so a faster generator must keep each of these; a change here is a change of results.
class Digest {
public:
    // Works on UTF-16 units, so no 8-bit encoding or byte order plays a part. An empty text still
    // takes the closing step and so leaves its mark in the digest.
    void Add(const QString& text) {
        for (QChar c : text) Step(c.unicode());
        Step(0xFFFF);  // ends the value, so that "ab" + "c" and "a" + "bc" differ
    }
    // Goes through the decimal text, so a number gets the same end mark as any other value.
    void Add(std::uint64_t n) { Add(QString::number(n)); }
    // QString::number drops leading zeros, hence the padding: the digest of id_ID starts with 0
    // and would otherwise come out one digit short and never match its entry.
    QString Hex() const { return QString::number(hash_, 16).rightJustified(16, u'0'); }

private:
    // One round of FNV-1a, xor before multiply, with the unsigned product wrapping modulo 2^64. It
    // takes a whole 16-bit unit where the usual form takes a byte, so a stock FNV-1a routine does
    // not give these digests.
    void Step(char16_t unit) {
        hash_ ^= unit;
        hash_ *= 0x100000001B3ULL;
    }
    // The usual start value of 64-bit FNV-1a. It is part of every recorded digest, as is the
    // multiplier in Step.
    std::uint64_t hash_ = 0xCBF29CE484222325ULL;
};

using Generator = std::function<QString(Faker&)>;

const std::vector<std::pair<const char*, Generator>>& Generators() {
    // Unlike a table of values that must be present, this one may hold generators that return
    // empty text or throw for some locale; both outcomes are recorded. The coordinates are written
    // with 17 significant digits, enough to tell any two doubles apart, so a change in the last
    // bit shows as well.
    static const std::vector<std::pair<const char*, Generator>> all = {
        {"FirstName", [](Faker& f) { return f.FirstName(); }},
        {"FirstName(Female)", [](Faker& f) { return f.FirstName(Sex::Female); }},
        {"FirstName(Male)", [](Faker& f) { return f.FirstName(Sex::Male); }},
        {"LastName", [](Faker& f) { return f.LastName(); }},
        {"LastName(Female)", [](Faker& f) { return f.LastName(Sex::Female); }},
        {"LastName(Male)", [](Faker& f) { return f.LastName(Sex::Male); }},
        {"MiddleName", [](Faker& f) { return f.MiddleName(); }},
        {"Prefix", [](Faker& f) { return f.Prefix(); }},
        {"Suffix", [](Faker& f) { return f.Suffix(); }},
        {"FullName", [](Faker& f) { return f.FullName(); }},
        {"Gender", [](Faker& f) { return f.Gender(); }},
        {"JobTitle", [](Faker& f) { return f.JobTitle(); }},
        {"PhoneNumber", [](Faker& f) { return f.PhoneNumber(); }},
        {"CompanyName", [](Faker& f) { return f.CompanyName(); }},
        {"Department", [](Faker& f) { return f.Department(); }},
        {"ProductName", [](Faker& f) { return f.ProductName(); }},
        {"Amount", [](Faker& f) { return f.Amount(-5, 5, 3); }},
        {"CurrencyCode", [](Faker& f) { return f.CurrencyCode(); }},
        {"AccountNumber", [](Faker& f) { return f.AccountNumber(); }},
        {"Iban", [](Faker& f) { return f.Iban(); }},
        {"BuildingNumber", [](Faker& f) { return f.BuildingNumber(); }},
        {"Street", [](Faker& f) { return f.Street(); }},
        {"StreetAddress", [](Faker& f) { return f.StreetAddress(); }},
        {"SecondaryAddress", [](Faker& f) { return f.SecondaryAddress(); }},
        {"City", [](Faker& f) { return f.City(); }},
        {"State", [](Faker& f) { return f.State(); }},
        {"ZipCode", [](Faker& f) { return f.ZipCode(); }},
        {"Country", [](Faker& f) { return f.Country(); }},
        {"CountryCode", [](Faker& f) { return f.CountryCode(); }},
        {"CountryCode(alpha3)", [](Faker& f) { return f.CountryCode(true); }},
        {"Latitude", [](Faker& f) { return QString::number(f.Latitude(), 'g', 17); }},
        {"Longitude", [](Faker& f) { return QString::number(f.Longitude(), 'g', 17); }},
        {"UserName", [](Faker& f) { return f.UserName(); }},
        {"Email", [](Faker& f) { return f.Email(); }},
        {"DomainWord", [](Faker& f) { return f.DomainWord(); }},
        {"DomainName", [](Faker& f) { return f.DomainName(); }},
        {"Url", [](Faker& f) { return f.Url(); }},
        {"IPv4", [](Faker& f) { return f.IPv4(); }},
        {"Password", [](Faker& f) { return f.Password(12); }},
        {"Words", [](Faker& f) { return f.Words(4); }},
        {"Sentence", [](Faker& f) { return f.Sentence(); }},
        {"Paragraph", [](Faker& f) { return f.Paragraph(2); }},
        {"Color", [](Faker& f) { return f.Color(); }},
        {"Bytes", [](Faker& f) { return QString::fromLatin1(f.Bytes(5).toHex()); }},
        {"Fake", [](Faker& f) {
             // Puts a camel-case name, a data path and a number call with JSON arguments into one
             // text, so the order in which Fake resolves them is recorded along with the values.
             return f.Fake(u"{{person.firstName}}/{{location.city_pattern}}/{{number.int({\"min\": 3, \"max\": 77})}}"_qs);
         }},
    };
    return all;
}

// Each generator's values for twelve seeds, and after each the randomizer's next draw, so that
// a generator that draws more or less than before shows too.
QString DigestOf(const QString& locale) {
    Faker f(locale);
    Digest digest;
    for (const auto& [name, make] : Generators()) {
        for (std::int64_t seed = 0; seed < 12; ++seed) {
            // Reseeding before each call keeps a value independent of the draws made by the
            // generators before it. The seeds run from 3 over 7922 up to 11 * 7919 + 3 = 87112.
            f.SetRandomizer(Randomizer(seed * 7919 + 3));
            try {
                digest.Add(make(f));
            } catch (const Error& e) {
                // A failure counts as a result: its message enters the digest, so rewording an
                // error that some locale reaches changes that locale's digest. The draw after it
                // is added in this case too, which records how far the generator got before it
                // threw. An exception of another type is not caught and fails the test.
                digest.Add(e.Message());
            }
            digest.Add(f.Random().NextUInt64());
        }
    }
    return digest.Hex();
}

const std::map<QString, QString>& Recorded() {
    // Looked up by the names from Faker::LocaleNames(), so a newly offered locale fails until its
    // digest is entered here.
    static const std::map<QString, QString> digests = {
        {u"af_ZA"_qs, u"a96039a401153183"_qs},
        {u"ar"_qs, u"26d25eb0f4187643"_qs},
        {u"az"_qs, u"6fc42b26ac8dddf1"_qs},
        {u"cz"_qs, u"9400decfc89ed4b4"_qs},
        {u"de"_qs, u"5adcd26130c8b5d4"_qs},
        {u"de_AT"_qs, u"7de15b5317e845b3"_qs},
        {u"de_CH"_qs, u"bb7ce5d3c2228416"_qs},
        {u"el"_qs, u"71012367271e6d0d"_qs},
        {u"en"_qs, u"4303754e6d4cabd9"_qs},
        {u"en_AU"_qs, u"60fc2922f8035bb5"_qs},
        {u"en_AU_ocker"_qs, u"da3422d6632556b1"_qs},
        {u"en_BORK"_qs, u"37c17224576dd0e6"_qs},
        {u"en_CA"_qs, u"1e72460cd74e2089"_qs},
        {u"en_GB"_qs, u"c557ca3e086faba2"_qs},
        {u"en_IE"_qs, u"9eb7ab108f1a5c6d"_qs},
        {u"en_IND"_qs, u"33297c50c5b02cb9"_qs},
        {u"en_NG"_qs, u"9dcaf33c5fe184b2"_qs},
        {u"en_US"_qs, u"5271895b873f40f8"_qs},
        {u"en_ZA"_qs, u"8f1731873af4fa36"_qs},
        {u"es"_qs, u"fff49bf7e30371e9"_qs},
        {u"es_MX"_qs, u"c44e83576f91646d"_qs},
        {u"fa"_qs, u"983642a57f89c4ca"_qs},
        {u"fi"_qs, u"87d13d457a945f6b"_qs},
        {u"fr"_qs, u"ad2cfb58f2ecb8dd"_qs},
        {u"fr_CA"_qs, u"1ada2b3f089113da"_qs},
        {u"fr_CH"_qs, u"8c6e594dc7f8ba84"_qs},
        {u"ge"_qs, u"8a51c0a587332e04"_qs},
        {u"hr"_qs, u"4f9ed3bcf67af74e"_qs},
        {u"id_ID"_qs, u"0f459830a9d01c9b"_qs},
        {u"it"_qs, u"40f2a6ca8fb2260f"_qs},
        {u"ja"_qs, u"cbc068773ed41784"_qs},
        {u"ko"_qs, u"dc4f73ae17135694"_qs},
        {u"lv"_qs, u"c55687f6caead581"_qs},
        {u"nb_NO"_qs, u"3dd7e64279b48231"_qs},
        {u"ne"_qs, u"f0fdeea9f8e4bbc6"_qs},
        {u"nl"_qs, u"17bfd3f7036d80b1"_qs},
        {u"nl_BE"_qs, u"ed2d4e3b924c11a3"_qs},
        {u"pl"_qs, u"e33e031b8814c2d6"_qs},
        {u"pt_BR"_qs, u"32fab88396786a6c"_qs},
        {u"pt_PT"_qs, u"87e3fe914d62cbe3"_qs},
        {u"ro"_qs, u"2e4abe12aa594555"_qs},
        {u"ru"_qs, u"46109d6a195d1d18"_qs},
        {u"sk"_qs, u"52f5e06f22ed1076"_qs},
        {u"sv"_qs, u"0670e7daf1cf86db"_qs},
        {u"tr"_qs, u"c2cdee1024262f90"_qs},
        {u"uk"_qs, u"b70ce91fc0e5f8c2"_qs},
        {u"vi"_qs, u"25296e14452edb84"_qs},
        {u"zh_CN"_qs, u"0a2832bc708ce0dd"_qs},
        {u"zh_TW"_qs, u"7539c70840389ab6"_qs},
        {u"zu_ZA"_qs, u"175c4fb6ee187fbf"_qs},
    };
    return digests;
}

TEST(FakerGoldenTest, EveryLocaleMakesTheValuesItAlwaysMadeForFixedSeeds) {
    QString table;
    for (const QString& locale : Faker::LocaleNames()) {
        const QString digest = DigestOf(locale);
        // Added for matching locales too, and in the layout of the entries above, so the printed
        // table can replace the old one as a whole.
        table += QStringLiteral("        {u\"%1\"_qs, u\"%2\"_qs},\n").arg(locale, digest);
        const auto it = Recorded().find(locale);
        // A locale without an entry fails just as a changed one does, and the comparison with
        // end() must come first because it guards the dereference. EXPECT lets the loop go on, so
        // one run names all the locales that changed.
        EXPECT_TRUE(it != Recorded().end() && it->second == digest) << "The values of " << locale.toStdString() << " changed.";
    }
    if (::testing::Test::HasFailure()) std::cout << "Digests now:\n"
                                                 << table.toStdString();
}

}  // namespace
}  // namespace Tarvelin::FakeData
