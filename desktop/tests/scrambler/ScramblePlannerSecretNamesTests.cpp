// What the planner and the runner write about tables and columns named like secrets reaches the
// log and the assistant whole: the scrubber knows each of their lines by its whole shape.
#include "base/Wording.h"
#include "core/Diagnostics/SecretScrubber.h"
#include "scrambler/ScramblePlanner.h"
#include "scrambler/ScrambleRunner.h"
#include "PlannerFixture.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace Tarvelin;
using namespace Tarvelin::Obscuron;
using namespace Tarvelin::Sql::Schema;
using namespace Tarvelin::Obscuron::PlannerFixture;
using Tarvelin::Core::Diagnostics::SecretScrubber;

namespace {

// A fixed day in place of the clock, so each run plans the same.
const DateTime kToday = DateTime::FromParts(2026, 12, 16);

// A database whose every name is a secret's: dbo.Password keyed by Id, the heap auth.reset_token,
// and tables the planner leaves out.
DatabaseSchema SecretSchema() {
    ColumnInfo rowVersion = Col("pwd", "rowversion", false);
    // The type of each column is picked for the problem it has to draw: an int for a date
    // generator, xml for Shuffle, a rowversion that is locked, ApiKey without NULL for the Null
    // rule, and SecretKey nullable but unique.
    TableInfo password = Table("dbo", "Password",
                               {Col("Id", "int", false), Col("Password", "int", false), Col("token", "varchar(200)"),
                                Col("api_key", "date"), Col("secret", "xml"), Col("ApiKey", "nvarchar(100)", false), rowVersion,
                                Col("SecretKey", "nvarchar(40)"), Col("Email", "nvarchar(100)")},
                               {Index("PK_Password", {"Id"}, true, true), Index("UX_SecretKey", {"SecretKey"}, false, true)});
    password.TemporalType = "SYSTEM_VERSIONED_TEMPORAL_TABLE";
    password.HistoryTable = "dbo.PasswordHistory";
    // Has no index at all, so it brings the note about a missing primary key, and the problem that
    // Mask on its Password column needs one.
    TableInfo resetToken = Table("auth", "reset_token", {Col("token", "char(32)"), Col("Password", "nvarchar(100)")});
    TableInfo external = Table("oauth", "access_token", {Col("token", "nvarchar(100)")});
    external.Kind = TableKind::External;
    TableInfo files = Table("dbo", "ApiKey", {Col("secret", "nvarchar(100)")});
    files.Kind = TableKind::FileTable;
    TableInfo memory = Table("dbo", "Secret", {Col("Password", "nvarchar(100)")});
    memory.IsMemoryOptimized = true;
    TableInfo history = Table("dbo", "PasswordHistory", {Col("Password", "int")});
    history.TemporalType = "HISTORY_TABLE";
    DatabaseSchema s;
    s.Tables = Sql::Schema::SharedList<TableInfo>(std::vector<TableInfo>{password, resetToken, external, files, memory, history});
    return s;
}

ColumnScramble Choice(ScrambleRule rule, std::optional<QString> generator = std::nullopt) {
    ColumnScramble c;
    c.Rule = rule;
    c.Generator = std::move(generator);
    return c;
}

// Choices that give every problem the planner words, each once, for columns named like secrets.
ScramblePlan PlanWithEveryProblem() {
    ColumnScramble keepNegative = Choice(ScrambleRule::Mask);
    keepNegative.Keep = -1;
    ColumnScramble percent = Choice(ScrambleRule::Noise);
    percent.Percent = 0;
    ColumnScramble days = Choice(ScrambleRule::DateShift);
    days.Days = 0;
    ColumnScramble notADate = Choice(ScrambleRule::Fixed);
    notADate.Value = QStringLiteral("not a date");
    ColumnScramble unique = Choice(ScrambleRule::Fixed);
    // A valid text for SecretKey, so what is refused is giving one value to a unique column and
    // not the value itself.
    unique.Value = QStringLiteral("x");
    const auto plan = [&](std::map<QString, ColumnScramble> password) {
        // The batch size 0, dbo.Secrets, which the schema lacks, and Mask on the table without a
        // key give their problems whatever the choices for dbo.Password are.
        return ScramblePlanner::Plan(SecretSchema(),
                                     Options({{"dbo.Password", password},
                                              {"auth.reset_token", {{"Password", Choice(ScrambleRule::Mask)}}},
                                              {"dbo.Secrets", {}},
                                              {"oauth.access_token", {}},
                                              {"dbo.ApiKey", {}},
                                              {"dbo.Secret", {}},
                                              {"dbo.PasswordHistory", {}}},
                                             0),
                                     kToday);
    };
    // One plan per column choice would do as well; a column takes one choice, so there are two.
    ScramblePlan first = plan({{"Password", Choice(ScrambleRule::Fake, QStringLiteral("birth-date"))},
                               {"token", Choice(ScrambleRule::Noise)},
                               {"api_key", days},
                               {"secret", Choice(ScrambleRule::Shuffle)},
                               {"ApiKey", Choice(ScrambleRule::Null)},
                               {"pwd", Choice(ScrambleRule::Mask)},
                               {"SecretKey", unique},
                               {"Passwd", Choice(ScrambleRule::Null)}});
    // The same columns again with other choices: Mask on an int, a Keep of -1, a fixed value that
    // is no date, a generator name that does not exist, and Null on SecretKey, which may be NULL
    // but has a unique index.
    ScramblePlan second = plan({{"Password", Choice(ScrambleRule::Mask)},
                                {"token", keepNegative},
                                {"api_key", notADate},
                                {"ApiKey", Choice(ScrambleRule::Fake, QStringLiteral("Hunter"))},
                                {"SecretKey", Choice(ScrambleRule::Null)}});
    ScramblePlan third = plan({{"Password", percent}, {"token", Choice(ScrambleRule::DateShift)}, {"ApiKey", Choice(ScrambleRule::Fixed)}});
    std::vector<QString> problems;
    for (const ScramblePlan* p : {&first, &second, &third}) {
        for (const QString& problem : p->Problems) problems.push_back(problem);
    }
    // Tables, notes and skipped tables are those of the first plan; only the problems are gathered
    // from all three. The choices for dbo.Password in the first plan are all refused, so its
    // history note, which needs a column that changes, rests on Email, for which no rule is
    // chosen.
    ScramblePlan all = first;
    all.Problems = Sql::Schema::SharedList<QString>(std::move(problems));
    return all;
}

}  // namespace

TEST(ScramblePlannerSecretNames, EveryProblemReasonAndNoteAboutSecretNamesStaysWhole) {
    const ScramblePlan plan = PlanWithEveryProblem();
    // Each of the planner's problem wordings is among them, so a new wording can not pass untried.
    const std::vector<QString> problems = plan.Problems.Items();
    // Fragments and not whole sentences, because names and types fill the gaps. Each has to occur
    // in at least one problem, so a fragment fails here when the planner's wording changes or the
    // choices above no longer lead to it.
    for (const char* start : {"The rows changed at a time", " is not in the database.", " has no column ", ", so it can not be scrambled.",
                              ", so it can only be set to NULL", " can not go in a ", ": there is no generator called ",
                              ": the characters Mask keeps", ": Mask changes text", ": Noise moves numbers",
                              ": Noise moves a number by", ": Date shift moves a date", ": Date shift moves dates",
                              " can not be NULL.", ": Fixed needs the value", ": the fixed value is not a",
                              " is unique, so Fixed", " is unique, and a unique index", " changes each row on its own"}) {
        EXPECT_TRUE(std::any_of(problems.begin(), problems.end(),
                                [&](const QString& p) { return p.contains(QString::fromUtf8(start)); }))
            << "no problem says " << start;
    }
    QStringList lines;
    for (const QString& problem : problems) lines << problem << Wording::Fill(Wording::kStops, {problem});
    // Problems are tried alone, inside the kStops wording, and here all on one line, where the end
    // of one sentence and the start of the next also meet the scrubber.
    lines << QStringList(problems.begin(), problems.end()).join(u' ');
    for (const SkippedTable& skipped : plan.Skipped) {
        lines << Wording::Fill(Wording::kNotPreviewedNothingChanges, {skipped.Table, Wording::Fill(Wording::kSkipTail, {skipped.Why})});
    }
    // The external table, the FileTable, the memory-optimized table and the history table. The two
    // tables that remain, dbo.Password and auth.reset_token, are counted further down.
    EXPECT_EQ(plan.Skipped.size(), 4u);
    for (const TablePlan& table : plan.Tables) {
        const QString tail = table.Notes.empty() ? QString()
                                                 : Wording::Fill(Wording::kTableNotes, {QStringList(table.Notes.begin(), table.Notes.end()).join(QStringLiteral("; "))});
        lines << Wording::Fill(Wording::kTableLine, {table.FullName(), Wording::Fill(Wording::kRowsNow, {QStringLiteral("5 rows")}),
                                                     Wording::Fill(Wording::kTickedChanges, {QStringLiteral("2 columns")}), tail});
    }
    EXPECT_EQ(plan.Tables.size(), 2u);
    // Both notes, so both wordings are tried.
    EXPECT_EQ(plan.Tables[0].Notes.size() + plan.Tables[1].Notes.size(), 2u);
    for (const QString& line : lines) EXPECT_EQ(SecretScrubber::Scrub(line).toStdString(), line.toStdString());
}

// The runner counts the rows read in the user's locale; the line stays whole in each.
TEST(ScramblePlannerSecretNames, TheRunnersProgressAboutASecretNamedTableStaysWholeInAnyLocale) {
    // Keeps the current default, since setDefault changes it for the whole process and later tests
    // would otherwise count in the last locale. The loop uses EXPECT because a failed ASSERT would
    // return before the default is put back.
    const QLocale before;
    for (const QLocale& locale : {QLocale(QLocale::German, QLocale::Switzerland), QLocale(QLocale::Arabic, QLocale::Egypt),
                                  QLocale(QLocale::French, QLocale::France), QLocale(QLocale::English, QLocale::India)}) {
        QLocale::setDefault(locale);
        for (const char* table : {"dbo.Password", "auth.reset_token", "token"}) {
            // The number is long enough to be grouped, and the grouping depends on the locale:
            // English for India writes 12,34,567. Count has to run after setDefault to pick this
            // up.
            const QString line = Wording::Fill(Wording::kRowsRead, {QString::fromUtf8(table), ScrambleRunner::Count(1234567)});
            EXPECT_EQ(SecretScrubber::Scrub(line).toStdString(), line.toStdString());
        }
    }
    QLocale::setDefault(before);
}
