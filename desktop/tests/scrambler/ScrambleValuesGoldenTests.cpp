/*
 * Guards the promise that a fixed run seed keeps giving the same values, by reducing the output of
 * all fakeable generators to one hash per locale and comparing it with a recorded one. DigestOf
 * feeds displayed values, or error messages, into a Digest in a fixed order; the test then looks
 * the result up in Recorded. The order of keys, plans, old values and attempts is part of the
 * hash, so reordering any of them changes every digest. On failure the whole table is printed in
 * source form.
 */
#include "scrambler/ScrambleValues.h"

#include "ScrambleValuesSupport.h"

#include "base/Error.h"
#include "fill-rules/FillValues.h"
#include "fill-rules/Generators.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <map>

namespace Tarvelin::Obscuron {
namespace {

using namespace Testing;
using Vellicor::GeneratorOutput;

// A digest of what every generator makes for fixed old values, run seed and day in each locale,
// recorded from the value maker as it has always made them: a fixed run seed promises the same
// values in every version, so a faster value maker must keep each of these.
class Digest {
public:
    // Hashes UTF-16 units, not bytes, so the result does not depend on the machine's byte order.
    // An empty text still adds its end mark and therefore counts as a value.
    void Add(const QString& text) {
        for (QChar c : text) Step(c.unicode());
        Step(0xFFFF);  // ends the value, so that "ab" + "c" and "a" + "bc" differ
    }
    // Padding keeps leading zeros, which the recorded texts contain: without it the digest for
    // id_ID would come out as 14 digits, starting at 3f0e, and never match.
    QString Hex() const { return QString::number(hash_, 16).rightJustified(16, u'0'); }

private:
    // The FNV-1a step, exclusive-or first and then multiply, applied to 16-bit units. The product
    // wraps modulo 2^64, which is well defined for unsigned numbers.
    void Step(char16_t unit) {
        hash_ ^= unit;
        hash_ *= 0x100000001B3ULL;
    }
    // The starting value is part of each recorded digest, as is the multiplier above; changing
    // either invalidates the whole table.
    std::uint64_t hash_ = 0xCBF29CE484222325ULL;
};

// The generator's own kind of column, and a short text column that cuts and codes the values.
QString OwnType(const QString& key) {
    // The pointer is used unchecked, so the key must be one that Find knows; the caller passes
    // keys from Fakeable.
    switch (Vellicor::Generators::Find(key)->Output) {
        case GeneratorOutput::Integer: return S(u"smallint");
        case GeneratorOutput::Decimal: return S(u"decimal(9,3)");
        case GeneratorOutput::Boolean: return S(u"bit");
        case GeneratorOutput::Date: return S(u"datetime2");
        case GeneratorOutput::Time: return S(u"time");
        case GeneratorOutput::Guid: return S(u"uniqueidentifier");
        case GeneratorOutput::Bytes: return S(u"varbinary(20)");
        // Text generators get a column wide enough to show their values uncut, except country
        // codes, which are recorded in a three-character column.
        default: return key == u"country-code" ? S(u"char(3)") : S(u"nvarchar(4000)");
    }
}

QString DigestOf(const QString& locale) {
    // One value maker serves the whole locale, with a seed that must stay as it is for the
    // recorded digests to hold.
    ScrambleValues values = Values(20240615, locale);
    // Covers zero, a negative number, a text with trailing spaces, a single character and a number
    // too large for 32 bits, so a change in how old values are read shows up too.
    const CellValue olds[] = {CellValue(std::int32_t{0}), CellValue(std::int32_t{-7}), CellValue(S(u"Anna Schmidt  ")),
                              CellValue(S(u"x")), CellValue(std::int64_t{123456789012LL})};
    Digest digest;
    for (const QString& key : ScrambleValues::Fakeable()) {
        // Each key adds 20 entries: 2 plans times 5 old values times 2 attempts. The second plan
        // asks for the unique code in only 12 characters, so cutting and coding are recorded as
        // well.
        for (const ColumnPlan& plan : {FakePlan(OwnType(key), key), FakePlan(S(u"nvarchar(12)"), key, true)}) {
            for (const CellValue& old : olds) {
                // Attempt 2 stands beside the first attempt so that the values made on a retry are
                // held fixed too.
                for (std::int32_t attempt : {0, 2}) {
                    try {
                        // A value without display text is hashed as the word "null", so it still
                        // takes its place in the sequence.
                        digest.Add(Vellicor::FillValues::Display(values.Scramble(plan, old, attempt)).value_or(S(u"null")));
                    } catch (const Error& e) {
                        // A refusal is part of the recorded behaviour. Rewording such an error
                        // message therefore changes the digest, even if every value stays the
                        // same.
                        digest.Add(e.Message());
                    }
                }
            }
        }
    }
    return digest.Hex();
}

const std::map<QString, QString>& Recorded() {
    // Built once on first use and then shared by all lookups. A row should change only when
    // different values for the same seed are intended.
    static const std::map<QString, QString> digests = {
        {u"af_ZA"_qs, u"56e716ea1a9b3442"_qs},
        {u"ar"_qs, u"94fab28f3ea66407"_qs},
        {u"az"_qs, u"d8ebd2bf04dc7a7f"_qs},
        {u"cz"_qs, u"1e69db2dddc59168"_qs},
        {u"de"_qs, u"7313b6dabf3f1bd6"_qs},
        {u"de_AT"_qs, u"6972b74399a7c6dd"_qs},
        {u"de_CH"_qs, u"880770a45141b0ac"_qs},
        {u"el"_qs, u"dca716e58a359a33"_qs},
        {u"en"_qs, u"33354f357229a255"_qs},
        {u"en_AU"_qs, u"4d123ed4bec7dd5f"_qs},
        {u"en_AU_ocker"_qs, u"fb1ade6843ffa00d"_qs},
        {u"en_BORK"_qs, u"4429ba980df9e5b0"_qs},
        {u"en_CA"_qs, u"02841f6090e78d63"_qs},
        {u"en_GB"_qs, u"79cf2b538bc651a0"_qs},
        {u"en_IE"_qs, u"2a830af8ea8af1f3"_qs},
        {u"en_IND"_qs, u"a9bd43fdce7ddb87"_qs},
        {u"en_NG"_qs, u"52340870548e861a"_qs},
        {u"en_US"_qs, u"f4227f292c0bfee3"_qs},
        {u"en_ZA"_qs, u"f6cbbecd99a4dec4"_qs},
        {u"es"_qs, u"2b0777abe75418bb"_qs},
        {u"es_MX"_qs, u"e5793a6e5dc3e17f"_qs},
        {u"fa"_qs, u"1ca51f44862541b0"_qs},
        {u"fi"_qs, u"a2890e9b23448162"_qs},
        {u"fr"_qs, u"e84e1d7cf6deee31"_qs},
        {u"fr_CA"_qs, u"4a48f21b9ab0ca8b"_qs},
        {u"fr_CH"_qs, u"e352d983666661d0"_qs},
        {u"ge"_qs, u"c2d5577bf9fc7131"_qs},
        {u"hr"_qs, u"f4e1ae1166fa57c9"_qs},
        {u"id_ID"_qs, u"003f0e81dedad611"_qs},
        {u"it"_qs, u"0f15a6ce36437daa"_qs},
        {u"ja"_qs, u"89a514532b8c7f17"_qs},
        {u"ko"_qs, u"9ad09f266d10f10c"_qs},
        {u"lv"_qs, u"c79db2fdc9e00098"_qs},
        {u"nb_NO"_qs, u"4412ed7f584a1be1"_qs},
        {u"ne"_qs, u"c37201862f050303"_qs},
        {u"nl"_qs, u"0adeda10a791ebc9"_qs},
        {u"nl_BE"_qs, u"df4927fae05a1a1a"_qs},
        {u"pl"_qs, u"9bdcd1354f3f3fce"_qs},
        {u"pt_BR"_qs, u"dea6d2d044c5433f"_qs},
        {u"pt_PT"_qs, u"b17deb7045330886"_qs},
        {u"ro"_qs, u"a230b1949750f844"_qs},
        {u"ru"_qs, u"4152783167ec9363"_qs},
        {u"sk"_qs, u"ce03dcc79fe6fe06"_qs},
        {u"sv"_qs, u"bd3a427ddf4b511f"_qs},
        {u"tr"_qs, u"e48cf6c080b80da8"_qs},
        {u"uk"_qs, u"7fbf95c30cb1bff3"_qs},
        {u"vi"_qs, u"a82e8126fd10e84a"_qs},
        {u"zh_CN"_qs, u"a45c326480f346ae"_qs},
        {u"zh_TW"_qs, u"05d1d41cccc43cbd"_qs},
        {u"zu_ZA"_qs, u"e502716346fd2970"_qs},
    };
    return digests;
}

TEST(ScrambleValuesGoldenTest, EveryGeneratorMakesTheValuesItAlwaysMadeInEveryLocale) {
    QString table;
    for (const QString& locale : FakeData::Faker::LocaleNames()) {
        const QString digest = DigestOf(locale);
        // Each row is written exactly as it stands in Recorded, indentation included, so the
        // printed table can replace the old one.
        table += QStringLiteral("        {u\"%1\"_qs, u\"%2\"_qs},\n").arg(locale, digest);
        const auto it = Recorded().find(locale);
        // The end check comes first because it protects the dereference after it. A locale without
        // a recorded row fails as well, so a new one cannot go unnoticed.
        EXPECT_TRUE(it != Recorded().end() && it->second == digest) << "The values of " << locale.toStdString() << " changed.";
    }
    // Printed after the loop so that one run reports all locales, changed or not.
    if (::testing::Test::HasFailure()) std::cout << "Digests now:\n"
                                                 << table.toStdString();
}

}  // namespace
}  // namespace Tarvelin::Obscuron
