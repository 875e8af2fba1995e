/*
 * Checks the assistant's small value types: what a reply answers about itself, how contexts and
 * requests compare, the text form of the records, and what the exception keeps. Many records are
 * built by listing values in field order, so inserting or moving a field shifts what these tests
 * pass. A distinction that runs through them is the one between no value and an empty one, for
 * texts as well as for lists.
 */
#include "assistant/AssistantException.h"
#include "assistant/AssistantRecords.h"
#include "common/QtPrinters.h"

#include <gtest/gtest.h>

namespace Tarvelin::Assistant {
namespace {

// Sets only the stop reason, so nothing else in the reply can decide WasCut. The optional lets a
// test tell an absent reason from an empty one.
AssistantReply ReplyStoppedBy(std::optional<QString> reason) {
    AssistantReply reply;
    reply.StopReason = std::move(reason);
    return reply;
}

TEST(AssistantReply, WasCutOnlyForTheExactOutputLimitWords) {
    // The match is exact: another case or a leading blank makes the answer false. A null text and
    // no text at all are separate rows, because reading the reason without checking for nullopt
    // would go wrong only in the last.
    const struct {
        std::optional<QString> reason;
        bool cut;
    } cases[] = {
        {QStringLiteral("max_tokens"), true},
        {QStringLiteral("length"), true},
        {QStringLiteral("MAX_TOKENS"), false},
        {QStringLiteral("Length"), false},
        {QStringLiteral("end_turn"), false},
        {QStringLiteral("stop"), false},
        {QStringLiteral(" length"), false},
        {QString(), false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReplyStoppedBy(c.reason).WasCut(), c.cut) << (c.reason ? c.reason->toStdString() : "none");
    }
}

TEST(AssistantReply, NeedsActionsOnlyWithAtLeastOneCall) {
    // Takes the list of calls through three states: absent, present but empty, and holding one
    // call. Asking only whether a list is there would get the second one wrong.
    AssistantReply reply;
    EXPECT_FALSE(reply.NeedsActions());
    reply.Calls = SharedList<AssistantCall>();
    EXPECT_FALSE(reply.NeedsActions());
    reply.Calls = SharedList<AssistantCall>{{QStringLiteral("c1"), QStringLiteral("list_tables"), QStringLiteral("{}")}};
    EXPECT_TRUE(reply.NeedsActions());
}

TEST(AssistantContext, EqualWithTheSameThirteenTextsAndDifferentWhenOneChangesCase) {
    // Fills all the fields and varies only Rules, so an inequality can come from nowhere else.
    const auto make = [](const QString& rules) {
        AssistantContext c;
        c.Tool = QStringLiteral("Tarvelin");
        c.Platform = QStringLiteral("SQL Server");
        c.Dialect = QStringLiteral("T-SQL");
        c.SignedInAs = QStringLiteral("ann@example.com");
        c.Server = QStringLiteral("srv");
        c.Database = QStringLiteral("Shop");
        c.Target = QStringLiteral("Shop (a test copy)");
        c.Selection = QStringLiteral("dbo.Customer");
        c.Objects = QStringLiteral("objects");
        c.Differences = QStringLiteral("differences");
        c.Statistics = QStringLiteral("statistics");
        c.Rules = rules;
        c.Output = QStringLiteral("output");
        return c;
    };
    EXPECT_EQ(make(QStringLiteral("rules")), make(QStringLiteral("rules")));
    EXPECT_NE(make(QStringLiteral("rules")), make(QStringLiteral("Rules")));
    // The two contexts differ only in that Tool holds an empty text in one and nothing in the
    // other.
    AssistantContext blank;
    blank.Tool = QString();
    EXPECT_NE(blank, AssistantContext()) << "an empty text is not the same as none";
}

TEST(AssistantRequest, ListsCompareByIdentityNotByContent) {
    const AssistantMessage question{AssistantRole::User, QStringLiteral("How many tables?"), {}, {}, {}};
    // Both requests hold the same question, but each builds its own list, and that alone makes
    // them unequal until b takes over a's list. Code that relies on equal requests must pass the
    // same list on, not rebuild one with the same content.
    AssistantRequest a{{}, SharedList<AssistantMessage>{question}, QStringLiteral("task"), std::nullopt};
    AssistantRequest b{{}, SharedList<AssistantMessage>{question}, QStringLiteral("task"), std::nullopt};
    EXPECT_NE(a, b);
    b.History = a.History;
    EXPECT_EQ(a, b);
    // Actions follows the same rule. Here the contents differ too, one list being empty and the
    // other holding a default action, until both requests share one list.
    a.Actions = SharedList<AssistantAction>{};
    b.Actions = SharedList<AssistantAction>{AssistantAction{}};
    EXPECT_NE(a, b);
    b.Actions = a.Actions;
    EXPECT_EQ(a, b);
}

TEST(AssistantRecords, TextFormsNameTheTypeAndEachFieldInOrder) {
    // Values are written without quotes or escapes, so the inner braces here are the arguments
    // themselves and not a nested record.
    EXPECT_EQ(AssistantCall({QStringLiteral("c1"), QStringLiteral("list_tables"), QStringLiteral("{}")}).ToString(),
              QStringLiteral("AssistantCall { Id = c1, Name = list_tables, Arguments = {} }"));
    EXPECT_EQ((AssistantMessage{AssistantRole::Action, QString(), QStringLiteral("c1"), QStringLiteral("list_tables"),
                                QStringLiteral("{}")})
                  .ToString(),
              QStringLiteral("AssistantMessage { Role = Action, Text = , CallId = c1, Action = list_tables, "
                             "Arguments = {} }"));
    EXPECT_EQ((AssistantAction{QStringLiteral("scramble_database"), QStringLiteral("Scrambles."), QStringLiteral("{}"),
                               true})
                  .ToString(),
              QStringLiteral("AssistantAction { Name = scramble_database, Description = Scrambles., Parameters = {}, "
                             "Changes = True }"));

    // The answers WasCut and NeedsActions are printed after the stored fields: max_tokens makes
    // the first True, and a single default call the second. A list appears as its element type and
    // count, not its contents.
    AssistantReply reply{QStringLiteral("Hi"), QStringLiteral("m"), 12, 3, QStringLiteral("max_tokens"), false,
                         SharedList<AssistantCall>{AssistantCall{}}};
    EXPECT_EQ(reply.ToString(),
              QStringLiteral("AssistantReply { Text = Hi, Model = m, InputTokens = 12, OutputTokens = 3, "
                             "StopReason = max_tokens, Refused = False, Calls = AssistantCall[1], EndedEarly = , "
                             "WasCut = True, NeedsActions = True }"));
    // Clearing the calls and the stop reason turns both answers to False, and a value that is
    // absent prints as nothing after its equals sign.
    reply.Calls.reset();
    reply.StopReason.reset();
    reply.EndedEarly = QStringLiteral("Closed.");
    EXPECT_EQ(reply.ToString(),
              QStringLiteral("AssistantReply { Text = Hi, Model = m, InputTokens = 12, OutputTokens = 3, "
                             "StopReason = , Refused = False, Calls = , EndedEarly = Closed., WasCut = False, "
                             "NeedsActions = False }"));

    // A nested record is printed whole inside the outer one. History left at its default prints as
    // a list of 0, while the absent Actions prints as nothing. The two blanks after the last
    // equals signs enclose the missing value.
    AssistantContext context;
    context.Tool = QStringLiteral("Tarvelin");
    const AssistantRequest request{context, {}, QStringLiteral("Why?"), std::nullopt};
    EXPECT_EQ(request.ToString(),
              QStringLiteral("AssistantRequest { Context = AssistantContext { Tool = Tarvelin, Platform = , "
                             "Dialect = , SignedInAs = , Server = , Database = , Target = , Selection = , "
                             "Objects = , Differences = , Statistics = , Rules = , Output =  }, "
                             "History = AssistantMessage[0], Task = Why?, Actions =  }"));

    // The date is printed with seven decimals of a second and with its offset, so an offset of 0
    // reads +00:00.
    const AssistantModel model{QStringLiteral("gpt-x"), QStringLiteral("GPT X"),
                               DateTimeOffset(DateTime::FromParts(2026, 1, 2, 3, 4, 5), 0)};
    EXPECT_EQ(model.ToString(), QStringLiteral("AssistantModel { Id = gpt-x, Name = GPT X, "
                                               "Released = 2026-01-02T03:04:05.0000000+00:00 }"));
}

TEST(AssistantException, KeepsItsSentenceAndTheFailureBehindIt) {
    // Equal exception_ptr values refer to the same exception object, so the comparison below
    // proves that the cause is kept as handed over, not replaced by another error with the same
    // text.
    const auto inner = std::make_exception_ptr(IoError(QStringLiteral("Disk full.")));
    const AssistantException e(QStringLiteral("The key is empty."), inner);
    EXPECT_EQ(e.Message(), QStringLiteral("The key is empty."));
    EXPECT_EQ(e.Inner(), inner);
    EXPECT_EQ(e.TypeName(), QStringLiteral("AssistantException"));
}

}  // namespace
}  // namespace Tarvelin::Assistant
