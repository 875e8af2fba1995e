/*
 * Checks how names become bracketed SQL Server identifiers. Quote wraps one name and doubles its
 * closing brackets, and QuoteName quotes schema and name on their own and joins them with a dot. A
 * table of samples fixes the exact results, and the last test walks through a quoted text to check
 * the doubling rule itself.
 */
#include "sql/Schema/TableScript.h"

#include <gtest/gtest.h>

#include <string>

namespace Tarvelin::Sql::Schema {
namespace {

struct QuoteCase {
    const char16_t* name;
    std::string quoted;
};

class SchemaTableScriptQuote : public testing::TestWithParam<QuoteCase> {};

TEST_P(SchemaTableScriptQuote, BracketsTheNameAndDoublesClosingBrackets) {
    const QuoteCase& c = GetParam();
    EXPECT_EQ(TableScript::Quote(QString::fromUtf16(c.name)).toStdString(), c.quoted);
}

// In "]]x]" the three closing brackets become six, and the outer pair is added around them.
// Opening brackets, quotes, dots and spaces pass unchanged, since just a closing bracket can end
// the identifier.
INSTANTIATE_TEST_SUITE_P(Names, SchemaTableScriptQuote,
                         testing::Values(QuoteCase{u"Orders", "[Orders]"},
                                         QuoteCase{u"", "[]"},
                                         QuoteCase{u"a]b", "[a]]b]"},
                                         QuoteCase{u"]", "[]]]"},
                                         QuoteCase{u"]]x]", "[]]]]x]]]"},
                                         QuoteCase{u"a[b", "[a[b]"},
                                         QuoteCase{u"dbo.Orders", "[dbo.Orders]"},
                                         QuoteCase{u"Order Details", "[Order Details]"},
                                         QuoteCase{u"x'; DROP TABLE t; --", "[x'; DROP TABLE t; --]"},
                                         QuoteCase{u"Stra\u00dfe \u65e5\u672c", "[Stra\u00dfe \u65e5\u672c]"}));

TEST(SchemaTableScript, QuoteNameJoinsTheTwoQuotedParts) {
    EXPECT_EQ(TableScript::QuoteName(u"dbo", u"Order Details"), QStringLiteral("[dbo].[Order Details]"));
    // The dot of the schema stays inside its brackets, and the separating dot stands outside, so
    // the two parts remain distinct.
    EXPECT_EQ(TableScript::QuoteName(u"sales.eu", u"x]y"), QStringLiteral("[sales.eu].[x]]y]"));
    EXPECT_EQ(TableScript::QuoteName(u"", u""), QStringLiteral("[].[]"));
}

TEST(SchemaTableScript, AQuotedNameCannotEndTheIdentifierEarly) {
    // Whatever the name holds, the text between the outer brackets has no lone "]".
    const QString quoted = TableScript::Quote(u"a]];SELECT 1;--]");
    ASSERT_TRUE(quoted.startsWith(u'[') && quoted.endsWith(u']'));
    const QString inner = quoted.mid(1, quoted.size() - 2);
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner[i] != u']') continue;
        // A closing bracket in last place would have no partner and would end the name too soon.
        ASSERT_LT(i + 1, inner.size());
        EXPECT_EQ(inner[i + 1], u']');
        // Steps over the second bracket of the pair. Otherwise it would be taken as the start of a
        // new pair and fail.
        ++i;
    }
}

}  // namespace
}  // namespace Tarvelin::Sql::Schema
