/*
 * Pins down the exact text the assistant sends: the CONTEXT block made from a context and a task,
 * the way long sections are cut to fit, and the fixed system prompt. The block tests fill an
 * AssistantContext, pass it with a task to ContextBlock, and compare the whole string, its ending
 * or a telling part of it. The length tests use sizes chosen so that the cut falls at a known
 * character, so a change to a label, a separator, the note or the limit moves their numbers. Fit
 * is also tested alone, with the same cutting rule at small sizes.
 */
#include "assistant/AssistantPrompt.h"
#include "common/QtPrinters.h"

#include <gtest/gtest.h>

namespace Tarvelin::Assistant {
namespace {

// Sets the tool and nothing else, so that whatever a test adds is the only thing between the Tool
// line and the Task line.
AssistantContext ToolOnly(const QString& tool = QStringLiteral("Tarvelin")) {
    AssistantContext c;
    c.Tool = tool;
    return c;
}

// Lines of 99 x's, each ending in a line feed.
QString ManyLines(int count) {
    // With its line feed a line is 100 characters long, so the line feeds stand at offsets 99,
    // 199, 299 and so on. The cut positions expected below follow from that.
    QString text;
    for (int i = 0; i < count; ++i) text += QString(99, u'x') + u'\n';
    return text;
}

// Tool and Task keep their lines even when nothing is given for them, as the second case shows
// with a default context and no task.
TEST(AssistantPromptContextBlock, MinimalBlockIsFourLines) {
    EXPECT_EQ(AssistantPrompt::ContextBlock(ToolOnly(), QStringLiteral("Reply with the single word OK.")),
              QStringLiteral("CONTEXT\nTool: Tarvelin\nTask: Reply with the single word OK.\nEND CONTEXT"));
    EXPECT_EQ(AssistantPrompt::ContextBlock(AssistantContext(), std::nullopt),
              QStringLiteral("CONTEXT\nTool: \nTask: \nEND CONTEXT"));
}

TEST(AssistantPromptContextBlock, HeadLinesInOrderTrimmedAndOnlyWhenGiven) {
    // The blanks around Platform, Rules and the task are trimmed away, the all-blank SignedInAs
    // gives no line, and the CR LF inside Rules comes out as a line feed. Server and Database
    // share one Connection line.
    AssistantContext c = ToolOnly();
    c.Platform = QStringLiteral(" SQL Server ");
    c.Dialect = QStringLiteral("T-SQL");
    c.SignedInAs = QStringLiteral("   ");
    c.Server = QStringLiteral("db01");
    c.Database = QStringLiteral("Shop");
    c.Target = QStringLiteral("Shop, a test copy");
    c.Selection = QStringLiteral("dbo.Customer");
    c.Rules = QStringLiteral("  seed 42\r\nlanguage en  ");
    EXPECT_EQ(AssistantPrompt::ContextBlock(c, QStringLiteral("  Why?  ")),
              QStringLiteral("CONTEXT\nTool: Tarvelin\nPlatform: SQL Server\nDialect: T-SQL\n"
                             "Connection: server db01, database Shop\nTarget: Shop, a test copy\n"
                             "Selection: dbo.Customer\nRules:\nseed 42\nlanguage en\nTask: Why?\nEND CONTEXT"));

    // With a blank server the Connection line names the database alone, without a leading comma,
    // and the null task leaves an empty Task line.
    AssistantContext databaseOnly;
    databaseOnly.Database = QStringLiteral("Shop");
    databaseOnly.Server = QStringLiteral(" ");
    EXPECT_EQ(AssistantPrompt::ContextBlock(databaseOnly, QString()),
              QStringLiteral("CONTEXT\nTool: \nConnection: database Shop\nTask: \nEND CONTEXT"));
}

// Selection is written on its label's line and Statistics under a heading of its own. In both, and
// in the task, a CR LF must become one line feed: turning the CR into a second one would fail the
// comparison.
TEST(AssistantPromptContextBlock, LineBreaksInsideValuesBecomeLineFeeds) {
    AssistantContext c = ToolOnly();
    c.Selection = QStringLiteral("dbo.A\r\ndbo.B");
    c.Statistics = QStringLiteral("1 table\r\n2 columns");
    const QString block = AssistantPrompt::ContextBlock(c, QStringLiteral("one\r\ntwo"));
    EXPECT_EQ(block, QStringLiteral("CONTEXT\nTool: Tarvelin\nSelection: dbo.A\ndbo.B\nStatistics:\n1 table\n2 columns\n"
                                    "Task: one\ntwo\nEND CONTEXT"));
    EXPECT_FALSE(block.contains(u'\r'));
}

// The password goes in once through a context field and once through the task, so scrubbing only
// one of the two would leave hunter2 in the block. Only the value is masked; the word before it
// stays.
TEST(AssistantPromptContextBlock, SecretsAreScrubbedFromTaskAndFields) {
    AssistantContext c = ToolOnly();
    c.Server = QStringLiteral("Server=db01;User ID=sa;Password=hunter2");
    const QString block =
        AssistantPrompt::ContextBlock(c, QStringLiteral("Use Server=db01;User ID=sa;Password=hunter2;Database=Sales"));
    EXPECT_FALSE(block.contains(QStringLiteral("hunter2"))) << block.toStdString();
    EXPECT_TRUE(block.contains(QStringLiteral("Password=***"))) << block.toStdString();
}

TEST(AssistantPromptContextBlock, LongObjectsAreCutAtALineEndWithTheNoteWithinTheBudget) {
    AssistantContext c = ToolOnly();
    const QString objects = ManyLines(400);  // 40,000 characters
    c.Objects = objects;
    const QString block = AssistantPrompt::ContextBlock(c, QStringLiteral("t"));
    // Head 25 with its CR LFs, tail 19, "Objects" 7 + 3: the budget is 32714, the cut at most 32578
    // characters, so the last line feed at or before it is at 32499.
    EXPECT_EQ(block, QStringLiteral("CONTEXT\nTool: Tarvelin\nObjects:\n") + objects.left(32499) + u'\n' +
                         AssistantPrompt::TrimmedNote() + QStringLiteral("\nTask: t\nEND CONTEXT"));
    EXPECT_LE(block.size() + 2, AssistantPrompt::MaxLength) << "the head's two CR LFs counted as two";

    // Rules is added to the same context, so an equal block proves that a blank section neither
    // prints its heading nor reserves characters that would move the cut in Objects.
    c.Rules = QStringLiteral(" \r\n ");
    EXPECT_EQ(AssistantPrompt::ContextBlock(c, QStringLiteral("t")), block) << "a blank section takes no room";
}

TEST(AssistantPromptContextBlock, ALaterSectionKeepsItsRoomAndIsWrittenWhole) {
    AssistantContext c = ToolOnly();
    c.Objects = ManyLines(400);
    // Rules reserves 15 characters, 5 for its name, 3 around it and 7 of text, before Objects is
    // cut. The budget of Objects falls from 32714 to 32699 and the latest cut to 32563, so the
    // line feed at 32499 still serves.
    c.Rules = QStringLiteral("seed 42");
    const QString block = AssistantPrompt::ContextBlock(c, QStringLiteral("t"));
    EXPECT_TRUE(block.endsWith(AssistantPrompt::TrimmedNote() + QStringLiteral("\nRules:\nseed 42\nTask: t\nEND CONTEXT")));
    EXPECT_LE(block.size() + 2, AssistantPrompt::MaxLength);
}

TEST(AssistantPromptContextBlock, ASectionWithTooSmallABudgetIsLeftOutWhileALaterShortOneStays) {
    AssistantContext c = ToolOnly(QStringLiteral("T"));
    // Head 31 + 32500, tail 19: Objects gets a budget of 100, Rules (reserving 108) one of 210.
    c.Selection = QString(32500, u's');
    // A budget of 100 cannot hold even the note of 135 characters, so Objects goes together with
    // its heading. Its room falls to Rules, whose 100 characters fit into 210 uncut.
    c.Objects = QString(1000, u'o');
    c.Rules = QString(100, u'r');
    const QString block = AssistantPrompt::ContextBlock(c, QStringLiteral("t"));
    EXPECT_FALSE(block.contains(QStringLiteral("Objects"))) << "no part of it and no note";
    EXPECT_FALSE(block.contains(AssistantPrompt::TrimmedNote()));
    EXPECT_TRUE(block.endsWith(QStringLiteral("Rules:\n") + QString(100, u'r') + QStringLiteral("\nTask: t\nEND CONTEXT")));
}

TEST(AssistantPromptContextBlock, AHeadLongerThanTheLimitIsSentWholeWithoutSections) {
    AssistantContext c = ToolOnly();
    // The selection alone is longer than the limit. Head lines are not cut, so this block exceeds
    // MaxLength, and no budget is left for Rules, short as it is.
    c.Selection = QString(40000, u's');
    c.Rules = QStringLiteral("seed 42");
    const QString block = AssistantPrompt::ContextBlock(c, QStringLiteral("t"));
    EXPECT_TRUE(block.contains(QString(40000, u's')));
    EXPECT_FALSE(block.contains(QStringLiteral("Rules")));
}

TEST(AssistantPromptFit, CutsAtTheLastLineFeedOrGivesTheNoteAlone) {
    const QString& note = AssistantPrompt::TrimmedNote();
    // The budgets below are written as 136 plus an offset: 135 for the note and one for the line
    // feed before it. The offset is the last position where the cutting line feed may stand, so a
    // note of another length changes them all.
    EXPECT_EQ(note.size(), 135);
    // The line feeds stand at 4 and 9. An offset of 9 keeps both short lines, 8 falls back to the
    // line feed at 4, and 3 finds none.
    const QString text = QStringLiteral("aaaa\nbbbb\n") + QString(300, u'c');
    EXPECT_EQ(AssistantPrompt::Fit(text, text.size()), text);
    EXPECT_EQ(AssistantPrompt::Fit(text, 136 + 9), QStringLiteral("aaaa\nbbbb\n") + note);
    EXPECT_EQ(AssistantPrompt::Fit(text, 136 + 8), QStringLiteral("aaaa\n") + note);
    EXPECT_EQ(AssistantPrompt::Fit(text, 136 + 3), note) << "no line feed early enough";
    EXPECT_EQ(AssistantPrompt::Fit(QStringLiteral("\n") + QString(300, u'x'), 200), note)
        << "a line feed at the very start does not count";
    EXPECT_EQ(AssistantPrompt::Fit(QString(500, u'x'), 300), note) << "no line feed at all";
    // Up to a budget of 234 the result is the note alone, 135 characters. From 235 on the line
    // feed at 99 is early enough, and the result is 100 + 135 = 235, exactly the budget at that
    // point.
    for (int budget = 136; budget < 260; ++budget) {
        EXPECT_LE(AssistantPrompt::Fit(ManyLines(3), budget).size(), budget) << budget;
    }
}

TEST(AssistantSystemPrompt, IsThirtyTwoCrLfLinesInFivePartsWithTheOpeningLine) {
    const QString& prompt = AssistantPrompt::SystemPrompt();
    const QStringList lines = prompt.split(QStringLiteral("\r\n"));
    // Splitting gives one piece more than there are separators, so 32 lines mean 31 CR LF pairs,
    // the same number as the carriage returns counted below.
    EXPECT_EQ(lines.size(), 32);
    EXPECT_EQ(prompt.count(u'\n'), prompt.count(QStringLiteral("\r\n"))) << "no bare line feeds";
    EXPECT_EQ(prompt.count(u'\r'), 31) << "no bare carriage returns, none at the end";
    EXPECT_EQ(lines.front(),
              QStringLiteral("You are the Tarvelin AI Assistant, a helper inside a Tarvelin developer tool."));
    EXPECT_EQ(lines.count(QString()), 4) << "five parts, separated by blank lines";
    // These sentences are matched letter by letter but not by position, so they may move within
    // the prompt as long as the line and part counts above still hold.
    for (const char* quoted :
         {"Be direct. No greetings, no filler, no apologies.", "Never invent a table, column, vault, secret or setting.",
          "Never ask for, repeat, guess or include a secret value, password, connection string or token. Refer to "
          "secrets by name only.",
          "Schema qualify every object. Use the exact casing from CONTEXT.",
          "Never produce a DROP or TRUNCATE unless the user asked for that exact action by name.",
          "Do not explain SQL basics unless asked. Do not pad.", "Plain text answers are at most five sentences.",
          "No headings, no tables, no em dashes.",
          "respect every foreign key, check constraint and unique index in CONTEXT. Never generate real personal data. "
          "Use obviously fake values."}) {
        EXPECT_TRUE(prompt.contains(QString::fromUtf8(quoted))) << quoted;
    }
    EXPECT_FALSE(prompt.contains(QStringLiteral("command line"))) << "this product has no command line to point to";
}

TEST(AssistantSystemPrompt, NamesTheApplicationsSevenActions) {
    // The lists are compared in order, so an action that is renamed, added or moved fails here.
    EXPECT_EQ(AssistantPrompt::ActionNames(),
              (QStringList{"list_tables", "show_table", "tick_table", "tick_suggested", "preview_table",
                           "scramble_database", "select_table"}));
}

}  // namespace
}  // namespace Tarvelin::Assistant
