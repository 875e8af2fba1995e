/*
 * These tests pin down the texts ScrambleRunner shows to users and the pieces it hands to the
 * value maker: progress sentences, grouped counts, server messages with row values cut out,
 * bracketed names and column fills. They call its static functions directly, so no database or
 * connection takes part. The count tests share one piece of global state, Qt's default locale,
 * which the fixture sets before and restores after each of them. The other tests run without that
 * fixture, so they do not depend on a particular number format.
 */
#include "scrambler/ScrambleRunner.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace Tarvelin::Obscuron {
namespace {

using Sql::Schema::ColumnInfo;
using Sql::Schema::SharedList;

// Wording such as "1,000 tables" depends on the default locale, so a test that expects grouped
// numbers has to use this fixture to pass on machines with other regional settings.
class ScrambleRunnerTexts : public ::testing::Test {
protected:
    void SetUp() override {
        // A default-constructed QLocale copies the current default, so this must run before
        // setDefault or the original would be lost.
        previous = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // Runs after a failed test too, so the German or C locale set below cannot leak into later
    // tests of the same process.
    void TearDown() override { QLocale::setDefault(previous); }

    // Builds tables numbered from 1, each with its number as its row count: Done(2) gives dbo.T1
    // with 1 row and dbo.T2 with 2 rows.
    static std::vector<ScrambledTable> Done(int count) {
        std::vector<ScrambledTable> done;
        for (int i = 1; i <= count; ++i) done.push_back(ScrambledTable{QStringLiteral("dbo.T%1").arg(i), i});
        return done;
    }

    QLocale previous;
};

TEST_F(ScrambleRunnerTexts, BeforeNamesTheTablesDone) {
    // An empty list gets a sentence of its own instead of "0 tables". The leading space belongs to
    // every expected text, so the sentence can follow another one directly.
    EXPECT_EQ(ScrambleRunner::Before({}), QStringLiteral(" Nothing was changed."));
    EXPECT_EQ(ScrambleRunner::Before(Done(1)), QStringLiteral(" 1 table was scrambled before it: dbo.T1."));
    EXPECT_EQ(ScrambleRunner::Before(Done(2)), QStringLiteral(" 2 tables were scrambled before it: dbo.T1, dbo.T2."));
    // Checks the beginning alone, which leaves open how a long list of names ends. The table count
    // itself must be grouped as well.
    EXPECT_TRUE(ScrambleRunner::Before(Done(1000)).startsWith(QStringLiteral(" 1,000 tables were scrambled before it: dbo.T1, ")));
}

TEST_F(ScrambleRunnerTexts, CountsInTheUsersNumberFormat) {
    EXPECT_EQ(ScrambleRunner::Count(12001), QStringLiteral("12,001"));
    // Five billion is above the 32-bit limit of 4,294,967,295, so the count has to stay 64 bits
    // wide all the way through.
    EXPECT_EQ(ScrambleRunner::Count(5000000000), QStringLiteral("5,000,000,000"));
    // The default changes between two calls, so Count must look it up each time; a locale kept
    // from the first call would still give "12,001".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(ScrambleRunner::Count(12001), QStringLiteral("12.001"));
    // Qt's C locale omits group separators by default, yet the count is still expected to be
    // grouped.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(ScrambleRunner::Count(12001), QStringLiteral("12,001"));
}

// Values go, while names of tables, constraints and columns stay, because a reader needs those to
// find the cause. A value may contain the very marks that delimit it: in 'x' to y' the cut has to
// run to the quote before "to data type", not stop at the first one.
TEST(ScrambleRunnerScrub, CutsRowValuesOutOfServerMessages) {
    // Each pair is the server's message and the text left of it. A cut at the end also drops the
    // space before it, while a cut in the middle leaves that space in front of the line break. A
    // message that is nothing but a value becomes empty; QString treats null and empty as equal
    // here.
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("Violation of PRIMARY KEY constraint 'PK_T'. Cannot insert duplicate key in object 'dbo.T'. The "
                        "duplicate key value is (42)."),
         QStringLiteral("Violation of PRIMARY KEY constraint 'PK_T'. Cannot insert duplicate key in object 'dbo.T'.")},
        // A value holding a closing parenthesis leaves nothing of itself behind.
        {QStringLiteral("Cannot insert duplicate key row in object 'dbo.T' with unique index 'UQ'. The duplicate key value "
                        "is (Ann (Jr.), 5)."),
         QStringLiteral("Cannot insert duplicate key row in object 'dbo.T' with unique index 'UQ'.")},
        {QStringLiteral("  The duplicate key value is (x)  "), QString()},
        {QStringLiteral("String or binary data would be truncated in table 'db.dbo.T', column 'Email'. Truncated value: "
                        "'a'b@c.test'."),
         QStringLiteral("String or binary data would be truncated in table 'db.dbo.T', column 'Email'.")},
        {QStringLiteral("Conversion failed when converting the varchar value 'x' to y' to data type int."),
         QStringLiteral("Conversion failed when converting the varchar value to data type int.")},
        {QStringLiteral("Violation of UNIQUE KEY constraint 'UQ'. The duplicate key value is (1).\nThe statement has been "
                        "terminated."),
         QStringLiteral("Violation of UNIQUE KEY constraint 'UQ'. \nThe statement has been terminated.")},
        {QStringLiteral("Invalid object name 'dbo.T'."), QStringLiteral("Invalid object name 'dbo.T'.")},
        // Values across lines, and a date conversion quoting its text.
        {QStringLiteral("in object 'dbo.T'. The duplicate key value is (Ann\r\nSmith).\r\nThe statement has been terminated."),
         QStringLiteral("in object 'dbo.T'. \r\nThe statement has been terminated.")},
        {QStringLiteral("Truncated value: 'a\nb'."), QString()},
        {QStringLiteral("Conversion failed when converting the nvarchar value 'a\nb' to data type int."),
         QStringLiteral("Conversion failed when converting the nvarchar value to data type int.")},
        {QStringLiteral("Conversion failed when converting date and/or time from character string '1990-02-31\nx'."),
         QStringLiteral("Conversion failed when converting date and/or time from character string.")},
    };
    for (const auto& [message, shown] : cases) EXPECT_EQ(ScrambleRunner::WithoutValues(message), shown) << message.toStdString();
}

TEST(ScrambleRunnerScrub, TheDuplicatePatternMatchesTheValuePart) {
    // The match has to take in the closing full stop but not the space before the sentence, as the
    // captured text below shows.
    const QRegularExpressionMatch m =
        ScrambleRunner::DuplicateValue().match(QStringLiteral("in object 'dbo.T'. The duplicate key value is (7, a)."));
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(m.captured(), QStringLiteral("The duplicate key value is (7, a)."));
}

TEST(ScrambleRunnerNames, QuotesWithBrackets) {
    EXPECT_EQ(ScrambleRunner::Quote(u"Email"), QStringLiteral("[Email]"));
    // Inside brackets only the closing one needs escaping, by doubling it: a]b becomes [a]]b].
    EXPECT_EQ(ScrambleRunner::Quote(u"a]b"), QStringLiteral("[a]]b]"));
}

TEST(ScrambleRunnerFills, StagesTheKeyThenTheRowByRowColumns) {
    ColumnInfo id{.Name = QStringLiteral("Id"), .Type = QStringLiteral("dbo.Ident"), .IsIdentity = true};
    // The declared type is the alias dbo.Ident, which says nothing of its storage, so the fill is
    // expected to use this base type.
    id.BaseType = QStringLiteral("bigint");
    ColumnInfo email{.Name = QStringLiteral("Email"), .Type = QStringLiteral("nvarchar(80)")};
    Sql::Schema::TableInfo table;
    table.Schema = QStringLiteral("dbo");
    table.Name = QStringLiteral("Person");
    table.Columns = SharedList<ColumnInfo>({id, email});
    TablePlan plan;
    plan.Table = table;
    // Spelled "ID" while the column is "Id": the key column must be found regardless of case.
    plan.Key = SharedList<QString>({QStringLiteral("ID")});
    ColumnPlan fake;
    fake.Column = email;
    fake.Type = Vellicor::FillType::Parse(email.Type);
    fake.Rule = ScrambleRule::Fake;
    // The generator and reason are set to something other than the defaults so that the loop at
    // the end can prove they are not carried into the fill.
    fake.Generator = QStringLiteral("email");
    fake.Why = QStringLiteral("A fake email, as you chose");

    const auto fills = ScrambleRunner::Fills(plan, {fake});
    // Stops here on a wrong size, since the indexing below would read past the end.
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].Column, id);
    EXPECT_EQ(fills[0].Type, Vellicor::FillType::Parse(QStringLiteral("bigint")));
    EXPECT_EQ(fills[1].Column, email);
    EXPECT_EQ(fills[1].Type, fake.Type);
    for (const auto& fill : fills) {
        EXPECT_EQ(fill.Role, Vellicor::ColumnRole::Value);
        EXPECT_EQ(fill.Generator, QStringLiteral("default"));
        EXPECT_EQ(fill.Rule, Vellicor::ValueRule{});
        EXPECT_TRUE(fill.Why.isEmpty());
    }
}

TEST(ScrambleRunnerResult, CountsRowsInSixtyFourBits) {
    // Three billion exceeds the signed 32-bit maximum of 2,147,483,647. The expected text has
    // plain digits without grouping, unlike the counts shown to users.
    const ScrambledTable table{QStringLiteral("dbo.Huge"), 3'000'000'000LL};
    EXPECT_EQ(table.ToString(), QStringLiteral("ScrambledTable { Table = dbo.Huge, Rows = 3000000000, Columns = String[0], "
                                               "Notes = String[0] }"));
}

}  // namespace
}  // namespace Tarvelin::Obscuron
