/*
 * Checks the values that say what to scramble: their defaults, equality, lookups and text. The
 * options hold their tables through a shared pointer to a constant map, and each table holds its
 * columns the same way, so a copy shares the maps and an edit has to put a new map in place.
 * Equality compares these pointers and not the entries behind them, while the other fields compare
 * by value.
 */
#include "scrambler/ObscuronException.h"
#include "scrambler/ScrambleOptions.h"

#include <gtest/gtest.h>

namespace Tarvelin::Obscuron {
namespace {

QString S(const char16_t* s) { return QString::fromUtf16(s); }

// A copy of `tables` with `name` set to `table`, as every edit makes one.
std::shared_ptr<const ScrambleOptions::TableMap> With(const ScrambleOptions::TableMap& tables, const QString& name,
                                                      const TableScramble& table) {
    // Copies the outer map only: the column maps stay shared by pointer. The assignment below
    // finds an entry under any spelling of its name, and then the stored key keeps its old
    // spelling.
    auto copy = std::make_shared<ScrambleOptions::TableMap>(tables);
    (*copy)[name] = table;
    return copy;
}

TEST(ScrambleOptionsTest, Defaults) {
    const ScrambleOptions options;
    // The default is an empty map and not a null pointer, so a reader can go through the tables
    // without a null check.
    ASSERT_NE(options.Tables, nullptr);
    EXPECT_TRUE(options.Tables->empty());
    EXPECT_FALSE(options.Seed.has_value());
    EXPECT_EQ(options.Locale, S(u"en"));
    EXPECT_EQ(options.BatchSize, 5000);
    EXPECT_FALSE(options.FireTriggers);

    const TableScramble table;
    ASSERT_NE(table.Columns, nullptr);
    EXPECT_TRUE(table.Columns->empty());

    const ColumnScramble column;
    EXPECT_EQ(column.Rule, ScrambleRule::Keep);
    EXPECT_FALSE(column.Generator || column.Value || column.Keep || column.Percent || column.Days);
}

TEST(ScrambleOptionsTest, RuleValuesAndNames) {
    struct Case {
        ScrambleRule rule;
        int value;
        const char16_t* name;
    };
    // Number and name are both pinned, so a rule put in between two others fails here. The loop
    // covers just this list, so a new rule needs a row of its own.
    const Case cases[] = {{ScrambleRule::Keep, 0, u"Keep"}, {ScrambleRule::Fake, 1, u"Fake"}, {ScrambleRule::Shuffle, 2, u"Shuffle"}, {ScrambleRule::Mask, 3, u"Mask"}, {ScrambleRule::Null, 4, u"Null"}, {ScrambleRule::Fixed, 5, u"Fixed"}, {ScrambleRule::Noise, 6, u"Noise"}, {ScrambleRule::DateShift, 7, u"DateShift"}};
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int>(c.rule), c.value);
        EXPECT_EQ(ToString(c.rule), S(c.name));
    }
}

TEST(ScrambleOptionsTest, MapsCompareByIdentity) {
    ScrambleOptions::TableMap entries;
    entries.emplace(S(u"dbo.Person"), TableScramble{});
    ScrambleOptions a;
    a.Tables = std::make_shared<const ScrambleOptions::TableMap>(entries);
    a.Seed = 42;
    ScrambleOptions b;
    b.Tables = std::make_shared<const ScrambleOptions::TableMap>(entries);
    b.Seed = 42;
    EXPECT_NE(a, b);  // same entries, different maps

    // A copy that changes only the seed keeps the map.
    ScrambleOptions changed = a;
    changed.Seed = 7;
    EXPECT_NE(changed, a);
    ScrambleOptions expected;
    // Takes the pointer of a, not an equal map, as equal entries in a new map would make the last
    // comparison fail.
    expected.Tables = a.Tables;
    expected.Seed = 7;
    EXPECT_EQ(changed, expected);

    // Each default value has a map of its own.
    EXPECT_NE(ScrambleOptions{}, ScrambleOptions{});
    // A copy shares the map its source made, so it equals the source although two fresh defaults
    // differ.
    const ScrambleOptions d;
    EXPECT_EQ(ScrambleOptions(d), d);

    const TableScramble t1;
    const TableScramble t2;
    EXPECT_NE(t1, t2);
    EXPECT_EQ(TableScramble(t1), t1);
}

TEST(ScrambleOptionsTest, EveryFieldCounts) {
    const ScrambleOptions base;
    ScrambleOptions c = base;
    c.Locale = S(u"EN");
    EXPECT_NE(c, base);
    // Going back to base before each change leaves one difference at a time; otherwise the first
    // change would make the later checks pass by itself.
    c = base;
    c.BatchSize = 10;
    EXPECT_NE(c, base);
    c = base;
    c.FireTriggers = true;
    EXPECT_NE(c, base);
    c = base;
    // A seed of 0 is a seed that was set, which is not the same as having none.
    c.Seed = 0;
    EXPECT_NE(c, base);
}

TEST(ScrambleOptionsTest, LookupsIgnoreCase) {
    ScrambleOptions options;
    TableScramble person;
    person.Columns = std::make_shared<const TableScramble::ColumnMap>(
        TableScramble::ColumnMap{{S(u"Email"), ColumnScramble{ScrambleRule::Fake, S(u"email")}}});
    options.Tables = With(*options.Tables, S(u"dbo.Person"), person);

    const auto table = options.Tables->find(S(u"DBO.PERSON"));
    ASSERT_NE(table, options.Tables->end());
    EXPECT_EQ(table->first, S(u"dbo.Person"));
    const auto column = table->second.Columns->find(S(u"EMAIL"));
    ASSERT_NE(column, table->second.Columns->end());
    EXPECT_EQ(column->second.Rule, ScrambleRule::Fake);

    // An edit under another spelling replaces the entry rather than adding one.
    const auto edited = With(*options.Tables, S(u"DBO.person"), TableScramble{});
    // The name differs from the stored one only in case, so the copy still has one entry.
    EXPECT_EQ(edited->size(), 1u);
    EXPECT_EQ(options.Tables->size(), 1u);
    EXPECT_EQ(options.Tables->at(S(u"dbo.person")).Columns, person.Columns);  // the original map is untouched
}

TEST(ColumnScrambleTest, ComparesAllSixFields) {
    // The fields are Rule, Generator, Value, Keep, Percent and Days. Each unequal line below
    // changes one of them, so a field left out of the comparison fails its line. Texts compare
    // with case: "email" is not "Email".
    const ColumnScramble base{ScrambleRule::Fake, S(u"email"), S(u"x"), 4, 10, 365};
    EXPECT_EQ(base, (ColumnScramble{ScrambleRule::Fake, S(u"email"), S(u"x"), 4, 10, 365}));
    EXPECT_NE(base, (ColumnScramble{ScrambleRule::Fake, S(u"Email"), S(u"x"), 4, 10, 365}));
    EXPECT_NE(base, (ColumnScramble{ScrambleRule::Mask, S(u"email"), S(u"x"), 4, 10, 365}));
    EXPECT_NE(base, (ColumnScramble{ScrambleRule::Fake, S(u"email"), S(u"X"), 4, 10, 365}));
    EXPECT_NE(base, (ColumnScramble{ScrambleRule::Fake, S(u"email"), S(u"x"), 3, 10, 365}));
    EXPECT_NE(base, (ColumnScramble{ScrambleRule::Fake, S(u"email"), S(u"x"), 4, 11, 365}));
    EXPECT_NE(base, (ColumnScramble{ScrambleRule::Fake, S(u"email"), S(u"x"), 4, 10, std::nullopt}));
}

TEST(ScrambleOptionsTest, TextForms) {
    // An unset field is written as nothing after its equals sign, which leaves two spaces before
    // the closing brace. A map is written as a type name and its count, as in TableScramble[0].
    EXPECT_EQ(ColumnScramble{}.ToString(),
              S(u"ColumnScramble { Rule = Keep, Generator = , Value = , Keep = , Percent = , Days =  }"));
    EXPECT_EQ((ColumnScramble{ScrambleRule::Noise, std::nullopt, std::nullopt, std::nullopt, 15}).ToString(),
              S(u"ColumnScramble { Rule = Noise, Generator = , Value = , Keep = , Percent = 15, Days =  }"));
    EXPECT_EQ(TableScramble{}.ToString(), S(u"TableScramble { Columns = ColumnScramble[0] }"));
    ScrambleOptions options;
    options.Seed = 42;
    EXPECT_EQ(options.ToString(),
              S(u"ScrambleOptions { Tables = TableScramble[0], Seed = 42, Locale = en, BatchSize = 5000, "
                u"FireTriggers = False }"));
}

TEST(ObscuronExceptionTest, CarriesItsMessageOnly) {
    const ObscuronException e(S(u"The table dbo.Person has no primary key."));
    EXPECT_EQ(e.Message(), S(u"The table dbo.Person has no primary key."));
    // Made from a message alone, the exception has no inner error, so code that follows Inner()
    // has to expect null.
    EXPECT_EQ(e.Inner(), nullptr);
    EXPECT_EQ(e.TypeName(), S(u"ObscuronException"));
    EXPECT_STREQ(e.what(), "The table dbo.Person has no primary key.");
}

}  // namespace
}  // namespace Tarvelin::Obscuron
