/*
 * Checks the catalogue of value generators, which column types each one can fill, and the records
 * that carry a choice to a column. A generator is looked up by key, and its fit is asked with that
 * key and a parsed column type, so the fit tests are tables of key, type and expected answer. The
 * record tests then pin equality and the text form of ValueRule, GeneratorChoice and ColumnFill,
 * where the rule is part of both the others. The tests share nothing but the catalogue, which they
 * only read.
 */
#include "fill-rules/ColumnFill.h"
#include "fill-rules/GeneratorChoice.h"
#include "fill-rules/Generators.h"

#include <gtest/gtest.h>

#include <set>

namespace Tarvelin::Vellicor {
namespace {

QString S(const char16_t* s) { return QString::fromUtf16(s); }
FillType T(const char16_t* s) { return FillType::Parse(QString::fromUtf16(s)); }

TEST(GeneratorsTest, CatalogueOrderAndEntries) {
    const auto& all = Generators::All();
    // The count is an assertion because the lines below index as far as 42, which a shorter list
    // would not hold. The spot checks also fix the order: an entry put in before position 8 moves
    // birth-date and each checked entry after it.
    ASSERT_EQ(all.size(), 51u);
    EXPECT_EQ(all.front(), (GeneratorInfo{S(u"first-name"), S(u"First name"), S(u"Person"), GeneratorOutput::Text}));
    EXPECT_EQ(all[8], (GeneratorInfo{S(u"birth-date"), S(u"Date of birth"), S(u"Person"), GeneratorOutput::Date}));
    EXPECT_EQ(all[12], (GeneratorInfo{S(u"amount"), S(u"Amount of money"), S(u"Business"), GeneratorOutput::Decimal}));
    EXPECT_EQ(all[35], (GeneratorInfo{S(u"code"), S(u"Code, such as ABC-12345"), S(u"Text"), GeneratorOutput::Text}));
    EXPECT_EQ(all[39], (GeneratorInfo{S(u"sequence"), S(u"Sequence, 1, 2, 3"), S(u"Number"), GeneratorOutput::Integer}));
    EXPECT_EQ(all[42], (GeneratorInfo{S(u"time"), S(u"Time of day"), S(u"Date and time"), GeneratorOutput::Time}));
    EXPECT_EQ(all.back(),
              (GeneratorInfo{S(u"empty"), S(u"Always empty (NULL)"), S(u"Your own values"), GeneratorOutput::Any}));

    // Keys are unique, lower case, and each is found again by ByKey.
    std::set<QString> keys;
    for (const GeneratorInfo& g : all) {
        // insert reports false when the key is already in the set, so a duplicate key is named in
        // the message.
        EXPECT_TRUE(keys.insert(g.Key).second) << g.Key.toStdString();
        EXPECT_EQ(g.Key, g.Key.toLower());
        const GeneratorInfo* found = Generators::Find(g.Key);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(*found, g);
    }
    EXPECT_EQ(Generators::ByKey().size(), 51u);
}

TEST(GeneratorsTest, ByKeyIgnoresCase) {
    const GeneratorInfo* found = Generators::Find(u"Date-Time");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Key, S(u"date-time"));
    EXPECT_EQ(found->Label, S(u"Date and time"));
    // The map's own comparison ignores case, so a direct lookup works without going through Find.
    EXPECT_NE(Generators::ByKey().find(S(u"EMAIL")), Generators::ByKey().end());
    // An unknown or empty key gives a null pointer, so a caller has to test the result before
    // reading it.
    EXPECT_EQ(Generators::Find(u"nickname"), nullptr);
    EXPECT_EQ(Generators::Find(u""), nullptr);
}

TEST(GeneratorsTest, Fits) {
    struct Case {
        const char16_t* key;
        const char16_t* type;
        bool fits;
    };
    // The pairs mark the edges between kinds of value. Email goes into xml and sql_variant while
    // bytes goes into neither; boolean fits tinyint but not decimal(5,2); amount fits int and
    // varchar(20) but not bit. A key that is not in the catalogue, such as nickname, does not fit
    // even a text column.
    const Case cases[] = {
        {u"email", u"nvarchar(100)", true},
        {u"email", u"int", false},
        {u"EMAIL", u"nvarchar(100)", true},
        {u"email", u"xml", true},
        {u"email", u"sql_variant", true},
        {u"email", u"date", false},
        {u"nickname", u"nvarchar(100)", false},
        {u"bytes", u"nvarchar(10)", false},
        {u"bytes", u"sql_variant", false},
        {u"bytes", u"varbinary(16)", true},
        {u"bytes", u"xml", false},
        {u"guid", u"uniqueidentifier", true},
        {u"guid", u"char(36)", true},
        {u"guid", u"varbinary(16)", false},
        {u"boolean", u"bit", true},
        {u"boolean", u"tinyint", true},
        {u"boolean", u"decimal(5,2)", false},
        {u"time", u"datetime2", false},
        {u"time", u"time", true},
        {u"date", u"time", false},
        {u"amount", u"int", true},
        {u"amount", u"real", true},
        {u"amount", u"decimal(10,2)", true},
        {u"amount", u"varchar(20)", true},
        {u"amount", u"bit", false},
        {u"integer", u"money", true},
        {u"birth-date", u"date", true},
        {u"birth-date", u"datetimeoffset", true},
        {u"birth-date", u"nvarchar(20)", true},
        {u"birth-date", u"int", false},
        {u"date-time", u"smalldatetime", true},
        {u"list", u"int", true},
        {u"empty", u"varbinary(max)", true},
        {u"sql", u"uniqueidentifier", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((QString::fromUtf16(c.key) + QStringLiteral(" / ") + QString::fromUtf16(c.type)).toStdString());
        EXPECT_EQ(Generators::Fits(c.key, T(c.type)), c.fits);
    }
}

TEST(GeneratorsTest, NothingFitsRowVersionOrUnsupportedColumns) {
    // The loop runs over the whole catalogue, so even empty is refused for these types, though it
    // fits varbinary(max) above.
    for (const char16_t* type : {u"rowversion", u"timestamp", u"geography", u"hierarchyid", u"mytype"})
        for (const GeneratorInfo& g : Generators::All())
            EXPECT_FALSE(Generators::Fits(g.Key, T(type))) << g.Key.toStdString();
}

TEST(ValueRuleTest, DefaultsAndEquality) {
    const ValueRule empty;
    // One set field makes the whole chain true, so a default rule has none of these eight.
    EXPECT_FALSE(empty.Min || empty.Max || empty.From || empty.To || empty.Pattern || empty.Query || empty.File ||
                 empty.FileColumn);
    ASSERT_NE(empty.Values, nullptr);
    EXPECT_TRUE(empty.Values->isEmpty());
    EXPECT_EQ(empty.NullPercent, 0);
    EXPECT_FALSE(empty.Unique);
    EXPECT_EQ(empty, ValueRule{});

    // Numbers compare as numbers and dates by ticks.
    ValueRule a;
    a.Min = *Decimal::Parse(u"1.0");
    a.From = DateTime::FromParts(2024, 1, 1, 0, 0, 0, 0, DateTimeKind::Utc);
    // b differs from a only in how its values are given: 1.00 against 1.0, and a local date
    // against a UTC one.
    ValueRule b;
    b.Min = *Decimal::Parse(u"1.00");
    b.From = DateTime::FromParts(2024, 1, 1, 0, 0, 0, 0, DateTimeKind::Local);
    EXPECT_EQ(a, b);
    b.Max = Decimal(5);
    EXPECT_NE(a, b);

    // The list of values counts as the same only when it is the same list.
    ValueRule withList;
    withList.Values = ValueRule::MakeValues({S(u"F"), S(u"M")});
    ValueRule sameContent;
    sameContent.Values = ValueRule::MakeValues({S(u"F"), S(u"M")});
    EXPECT_NE(withList, sameContent);
    // The copy holds the same list as its source, so it stays equal until another field changes.
    ValueRule copy = withList;
    copy.Unique = false;
    EXPECT_EQ(copy, withList);
    copy.Unique = true;
    EXPECT_NE(copy, withList);
}

TEST(ValueRuleTest, TextForm) {
    ValueRule rule;
    rule.Min = Decimal(1);
    rule.Max = Decimal(1000);
    rule.Values = ValueRule::MakeValues({S(u"F"), S(u"M")});
    // An unset field prints nothing after its equals sign, and the list prints as its count, not
    // its contents. That is why two spaces stand before the closing brace: one follows the last
    // equals sign and one precedes the brace.
    EXPECT_EQ(rule.ToString(),
              S(u"ValueRule { Min = 1, Max = 1000, From = , To = , Values = String[2], Pattern = , NullPercent = 0, "
                u"Unique = False, Query = , File = , FileColumn =  }"));
    const GeneratorChoice choice{S(u"email"), ValueRule{}, S(u"Email, from the column's name")};
    EXPECT_TRUE(choice.ToString().startsWith(S(u"GeneratorChoice { Generator = email, Rule = ValueRule { Min = ")));
    EXPECT_TRUE(choice.ToString().endsWith(S(u"Why = Email, from the column's name }")));
}

TEST(GeneratorChoiceTest, Equality) {
    const GeneratorChoice a{S(u"email"), ValueRule{}, S(u"why")};
    EXPECT_EQ(a, (GeneratorChoice{S(u"email"), ValueRule{}, S(u"why")}));
    // Keys compare exactly here, unlike lookups in the catalogue, where EMAIL and email are the
    // same key.
    EXPECT_NE(a, (GeneratorChoice{S(u"Email"), ValueRule{}, S(u"why")}));
    EXPECT_NE(a, (GeneratorChoice{S(u"email"), ValueRule{}, S(u"Why")}));
}

TEST(ColumnFillTest, NameAndWhichRolesAreWritten) {
    ColumnFill fill;
    fill.Column.Name = S(u"Email");
    fill.Column.Type = S(u"nvarchar(100)");
    fill.Type = T(u"nvarchar(100)");
    fill.Generator = S(u"default");
    EXPECT_EQ(fill.Name(), S(u"Email"));
    EXPECT_FALSE(fill.Chosen);
    struct Case {
        ColumnRole role;
        bool written;
    };
    // Default and Server are the two roles left out of the write; Empty is still written. Only the
    // role changes between rounds, so each answer comes from the role.
    const Case cases[] = {{ColumnRole::Value, true}, {ColumnRole::Identity, true}, {ColumnRole::ForeignKey, true}, {ColumnRole::Default, false}, {ColumnRole::Server, false}, {ColumnRole::Empty, true}};
    for (const Case& c : cases) {
        fill.Role = c.role;
        EXPECT_EQ(fill.IsWritten(), c.written) << ToString(c.role).toStdString();
    }
}

TEST(ColumnFillTest, EqualityAndTextForm) {
    ColumnFill a;
    a.Column.Name = S(u"Email");
    a.Type = T(u"nvarchar(100)");
    a.Generator = S(u"default");
    ColumnFill b = a;
    EXPECT_EQ(a, b);
    b.Chosen = true;
    EXPECT_NE(a, b);
    b = a;
    b.Role = ColumnRole::Server;
    EXPECT_NE(a, b);

    const QString text = a.ToString();
    EXPECT_TRUE(text.startsWith(S(u"ColumnFill { Column = ColumnInfo { Name = Email"))) << text.toStdString();
    EXPECT_TRUE(text.contains(S(u", Role = Value, Generator = default, Rule = ValueRule {"))) << text.toStdString();
    // Name and IsWritten are methods rather than fields, yet they close the text. IsWritten is
    // True because no role was set and a new fill has the role Value.
    EXPECT_TRUE(text.endsWith(S(u"Why = , Chosen = False, Name = Email, IsWritten = True }"))) << text.toStdString();
}

}  // namespace
}  // namespace Tarvelin::Vellicor
