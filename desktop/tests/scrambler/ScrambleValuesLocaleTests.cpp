/*
 * Checks that made values look native to their locale: names and places come from that locale's
 * own lists, and postcodes and phone numbers have its format. Made produces a run of values from
 * numbered old values with a fixed seed, ListOf gathers the permitted entries from the locale
 * data, and Any looks for at least one value with a given trait. Since the seed is fixed, each run
 * sees the same values, so even the checks that need just one hit are repeatable.
 */
#include "scrambler/ScrambleValues.h"

#include "ScrambleValuesSupport.h"

#include "fake-data/LocaleData.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

namespace Tarvelin::Obscuron {
namespace {

using namespace Testing;

// What the value maker makes for `key` in `locale` for a run of old values.
QStringList Made(const QString& locale, const QString& key, int count, const QString& type = S(u"nvarchar(200)")) {
    // The same seed for every locale and key lets the last test put differences down to the locale
    // alone.
    ScrambleValues values = Values(99, locale);
    const ColumnPlan plan = FakePlan(type, key);
    QStringList out;
    // The old values differ ("old 0", "old 1", ...) so that the run samples many entries instead
    // of scrambling one value again and again.
    for (int i = 0; i < count; ++i) out.push_back(TextOf(values.Scramble(plan, S(u"old ") + QString::number(i), 0)));
    return out;
}

// Collects the entries at a dotted path such as person.last_name into one set, whether the node is
// a plain list or is split into named groups.
QSet<QString> ListOf(const QString& locale, const char16_t* path) {
    const FakeData::DataNode* node = FakeData::LocaleData::Get(locale)->Find(S(path));
    EXPECT_NE(node, nullptr) << S(path).toStdString();
    // EXPECT_NE records the failure but does not stop, so this return prevents a null dereference.
    // The empty set then makes the callers' membership checks fail too.
    if (node == nullptr) return {};
    QSet<QString> items;
    if (node->IsList) {
        for (const QString& item : node->Items) items.insert(item);
    }
    // Merges the groups one level down; anything nested deeper is not collected.
    for (const auto& [name, member] : node->Members) {
        for (const QString& item : member.Items) items.insert(item);
    }
    return items;
}

// Succeeds on the first hit, and the pattern may match anywhere in a value unless it is anchored.
bool Any(const QStringList& values, const QRegularExpression& pattern) {
    for (const QString& v : values) {
        if (pattern.match(v).hasMatch()) return true;
    }
    return false;
}

TEST(ScrambleValuesLocaleTest, GermanNamesAndAddresses) {
    const QSet<QString> lastNames = ListOf(S(u"de"), u"person.last_name");
    const QSet<QString> firstNames = ListOf(S(u"de"), u"person.first_name");
    const QSet<QString> streets = ListOf(S(u"de"), u"location.street_name");
    const QSet<QString> states = ListOf(S(u"de"), u"location.state");
    for (const QString& name : Made(S(u"de"), S(u"last-name"), 100)) EXPECT_TRUE(lastNames.contains(name)) << name.toStdString();
    for (const QString& name : Made(S(u"de"), S(u"first-name"), 100)) EXPECT_TRUE(firstNames.contains(name)) << name.toStdString();
    for (const QString& full : Made(S(u"de"), S(u"full-name"), 100)) {
        const QStringList parts = full.split(u' ');
        // Only the last word is looked up, which leaves open what comes before it, such as a title
        // or several given names.
        EXPECT_TRUE(lastNames.contains(parts.back())) << full.toStdString();
    }
    // Street name then house number ("Ahornweg 12a").
    const QRegularExpression street(S(u"^(.+) \\d+[a-c]?$"));
    for (const QString& address : Made(S(u"de"), S(u"street"), 100)) {
        const auto m = street.match(address);
        // Must stop on a mismatch, because captured(1) would be empty. For "Ahornweg 12a" it holds
        // "Ahornweg", which is then looked up in the street list.
        ASSERT_TRUE(m.hasMatch()) << address.toStdString();
        EXPECT_TRUE(streets.contains(m.captured(1))) << address.toStdString();
    }
    for (const QString& code : Made(S(u"de"), S(u"postcode"), 100))
        EXPECT_TRUE(QRegularExpression(S(u"^\\d{5}$")).match(code).hasMatch()) << code.toStdString();
    for (const QString& state : Made(S(u"de"), S(u"state"), 50)) EXPECT_TRUE(states.contains(state)) << state.toStdString();
    // Not every street has one of these endings, so one in 200 is enough. The country check below
    // works the same way, with umlauts as the sign that German names are used.
    EXPECT_TRUE(Any(Made(S(u"de"), S(u"street"), 200), QRegularExpression(S(u"(str\\.|stra\u00dfe|weg|gasse|platz)"))));
    EXPECT_TRUE(Any(Made(S(u"de"), S(u"country"), 300), QRegularExpression(S(u"[\u00c4\u00d6\u00dc\u00e4\u00f6\u00fc]"))));
}

// The pattern adds U+3005, the repeat mark found in many family names, since it lies outside both
// the kana and the kanji ranges.
TEST(ScrambleValuesLocaleTest, JapaneseNamesAndAddresses) {
    // Kanji, hiragana and katakana only.
    const QRegularExpression japanese(S(u"^[\\x{3040}-\\x{30FF}\\x{4E00}-\\x{9FFF}\\x{3005}]+$"));
    const QSet<QString> lastNames = ListOf(S(u"ja"), u"person.last_name");
    for (const QString& full : Made(S(u"ja"), S(u"full-name"), 100)) {
        const QStringList parts = full.split(u' ');
        // Both parts are indexed below, so a name that does not split into exactly two has to end
        // the test here.
        ASSERT_EQ(parts.size(), 2) << full.toStdString();
        EXPECT_TRUE(lastNames.contains(parts[0])) << full.toStdString();  // family name first
        // The given name is checked by script alone; just the family name is compared with the
        // locale's list.
        EXPECT_TRUE(japanese.match(parts[0]).hasMatch() && japanese.match(parts[1]).hasMatch()) << full.toStdString();
    }
    for (const QString& city : Made(S(u"ja"), S(u"city"), 100))
        EXPECT_TRUE(japanese.match(city).hasMatch()) << city.toStdString();
    for (const QString& code : Made(S(u"ja"), S(u"postcode"), 100))
        EXPECT_TRUE(QRegularExpression(S(u"^\\d{3}-\\d{4}$")).match(code).hasMatch()) << code.toStdString();
    for (const QString& phone : Made(S(u"ja"), S(u"phone"), 100))
        EXPECT_TRUE(QRegularExpression(S(u"^0[\\d-]+$")).match(phone).hasMatch()) << phone.toStdString();
}

TEST(ScrambleValuesLocaleTest, BritishPostcodesAndCounties) {
    // One or two letters, a digit, an optional letter or digit, then a space, a digit and two
    // letters: both "A1 2BC" and "AB12 3CD" match.
    const QRegularExpression postcode(S(u"^[A-Z]{1,2}\\d[A-Z\\d]? \\d[A-Z]{2}$"));
    for (const QString& code : Made(S(u"en_GB"), S(u"postcode"), 200))
        EXPECT_TRUE(postcode.match(code).hasMatch()) << code.toStdString();
    // Adding two QSets gives their union, so a value from either the state or the county list is
    // accepted.
    const QSet<QString> regions = ListOf(S(u"en_GB"), u"location.state") + ListOf(S(u"en_GB"), u"location.county");
    for (const QString& state : Made(S(u"en_GB"), S(u"state"), 50)) EXPECT_TRUE(regions.contains(state)) << state.toStdString();
    // Both the national form with a leading 0 and the international one with +44 are valid.
    for (const QString& phone : Made(S(u"en_GB"), S(u"phone"), 100))
        EXPECT_TRUE(phone.startsWith(u'0') || phone.startsWith(S(u"+44"))) << phone.toStdString();
}

// Seed and old values are equal on both sides, so only the locale can cause a difference. Whole
// lists are compared, and a single differing entry is enough to pass.
TEST(ScrambleValuesLocaleTest, LocalesGiveDifferentValuesForTheSameSeed) {
    EXPECT_NE(Made(S(u"de"), S(u"full-name"), 20), Made(S(u"en"), S(u"full-name"), 20));
    EXPECT_NE(Made(S(u"fr"), S(u"city"), 20), Made(S(u"en"), S(u"city"), 20));
}

}  // namespace
}  // namespace Tarvelin::Obscuron
