/*
 * Checks one entry of the assistant's conversation with no provider involved: the blocks its text
 * is split into, the lines that show an action's result, and the wait for the user's decision.
 * Text reaches an entry piece by piece through AppendText or whole through SetText, and both must
 * end in the same blocks. The decision tests start DecisionAsync detached, decide or stop on the
 * test's thread, then run the event loop until the wait reports its end.
 */
#include "assistant-views/AssistantBlockViewModel.h"
#include "assistant-views/AssistantMessageViewModel.h"

#include "AssistantViewsTestSupport.h"
#include "base/Error.h"
#include "common/QtPrinters.h"
#include "desktop-shell/Guard.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <optional>

namespace Tarvelin::Assistant {
namespace {

using Testing::Settle;
using Testing::WaitUntil;

AssistantBlockViewModel* BlockAt(const AssistantMessageViewModel& message, int row) {
    return static_cast<AssistantBlockViewModel*>(message.blocks()->at(row));
}

// Starts the decision wait and keeps its outcome.
struct DecisionWait {
    std::optional<AssistantDecision> decision;
    bool cancelled = false;
    // Tests poll this flag, so it is set last, after either outcome has been stored.
    bool done = false;

    // The coroutine goes on using this object and the message after it suspends, so both must live
    // until done is true. A failure other than a cancellation is not caught here and would leave
    // done false.
    QCoro::Task<> Run(AssistantMessageViewModel& message, std::stop_token stop) {
        try {
            decision = co_await message.DecisionAsync(stop);
        } catch (const OperationCancelledError&) {
            cancelled = true;
        }
        done = true;
    }
};

TEST(AssistantMessageViewModel, NamesItsKindAndWhatCanBeCopied) {
    AssistantMessageViewModel user(true, QStringLiteral("Which tables?"));
    AssistantMessageViewModel answer(false, QString());
    // The arguments are JSON text and are shown as one line per member, in the order written: the
    // two members here become "schema: dbo" and "all: true", without quotes or braces.
    AssistantMessageViewModel action(AssistantCall{QStringLiteral("c1"), QStringLiteral("list_tables"),
                                                   QStringLiteral("{\"schema\": \"dbo\", \"all\": true}")},
                                     QString());
    EXPECT_EQ(user.who(), QStringLiteral("You"));
    EXPECT_EQ(answer.who(), QStringLiteral("Assistant"));
    EXPECT_EQ(action.who(), QStringLiteral("Action: list_tables"));
    EXPECT_EQ(action.arguments(), QStringLiteral("schema: dbo\nall: true"));
    EXPECT_EQ(user.arguments(), QString());
    EXPECT_TRUE(user.isUser() && !user.isAnswer() && !user.isAction());
    EXPECT_TRUE(answer.isAnswer() && action.isAction() && !action.isAnswer());

    // Having text is not enough: the user's entry has some and still cannot be copied, while the
    // answer has nothing to copy yet.
    EXPECT_FALSE(user.canCopy());
    EXPECT_FALSE(answer.canCopy());
    EXPECT_TRUE(answer.isThinking());
    QSignalSpy copyChanged(&answer, &AssistantMessageViewModel::canCopyChanged);
    answer.SetText(QStringLiteral("Two."));
    EXPECT_TRUE(answer.canCopy());
    EXPECT_FALSE(answer.isThinking());
    // Asks for at least one announcement, not exactly one, so a single SetText may announce the
    // change more than once.
    EXPECT_GE(copyChanged.count(), 1);

    EXPECT_FALSE(action.canCopy());
    action.SetResult(QStringLiteral("Customers"));
    EXPECT_TRUE(action.canCopy());
    EXPECT_FALSE(action.isThinking());
}

TEST(AssistantMessageViewModel, GrowingAnswerKeepsItsBlockObjects) {
    AssistantMessageViewModel answer(false, QString());
    // Leaves the fence open: the prose is block 0 and the unfinished code, so far SELECT, is block
    // 1. The pointers are kept to prove that later text updates these objects instead of replacing
    // them.
    answer.AppendText(QStringLiteral("Here is the query:\n```sql\nSELECT"));
    ASSERT_EQ(answer.blocks()->count(), 2);
    AssistantBlockViewModel* prose = BlockAt(answer, 0);
    AssistantBlockViewModel* code = BlockAt(answer, 1);
    QSignalSpy proseText(prose, &AssistantBlockViewModel::textChanged);
    QSignalSpy codeText(code, &AssistantBlockViewModel::textChanged);
    QSignalSpy inserted(answer.blocks(), &QAbstractItemModel::rowsInserted);

    // One append makes SELECT into SELECT 1;, closes the fence and starts a third block. Hence one
    // change on the code block, one insertion and silence from the prose.
    answer.AppendText(QStringLiteral(" 1;\n```\nDone"));
    ASSERT_EQ(answer.blocks()->count(), 3);
    EXPECT_EQ(BlockAt(answer, 0), prose);
    EXPECT_EQ(BlockAt(answer, 1), code);
    EXPECT_EQ(code->text(), QStringLiteral("SELECT 1;"));
    EXPECT_EQ(code->language(), QStringLiteral("sql"));
    EXPECT_EQ(proseText.count(), 0);  // unchanged text is not announced
    EXPECT_EQ(codeText.count(), 1);
    EXPECT_EQ(inserted.count(), 1);

    // Fewer blocks: the extra ones go from the end.
    answer.SetText(QStringLiteral("Only prose"));
    ASSERT_EQ(answer.blocks()->count(), 1);
    EXPECT_EQ(BlockAt(answer, 0), prose);
    EXPECT_EQ(prose->text(), QStringLiteral("Only prose"));

    // An empty final answer shows no block and keeps thinking.
    answer.SetText(QString());
    EXPECT_EQ(answer.blocks()->count(), 0);
    EXPECT_TRUE(answer.isThinking());
}

// However AppendText works out its blocks, they must equal one split of the complete text. The
// texts give a piece bad places to end: between the backticks of a fence, inside a CR LF pair or
// between the two halves of an emoji.
TEST(AssistantMessageViewModel, AppendingPieceByPieceGivesTheBlocksOfTheWholeText) {
    const QString longLine = QString(AssistantBlocks::MaxLine + 50, u'w');
    QString manyLines;
    for (int i = 0; i < 300; ++i) manyLines += QStringLiteral("Line %1 tells of `dbo.T%1`.\n").arg(i);
    QString longCode = QStringLiteral("```sql\n");
    for (int i = 0; i < 600; ++i) longCode += QStringLiteral("SELECT %1 FROM dbo.T;\n").arg(i);
    const QString texts[] = {
        QStringLiteral("Tick `dbo.Person`.\n\nThen:\n```sql\nSELECT 1;\n```\nDone \U0001F600.\r\n\r\nBye"),
        QStringLiteral("``\n```py\nx = 1\n  ```  \nafter\n\n\n  \nend"),
        QStringLiteral("```\nunclosed\n\n code"),
        manyLines,
        longCode + QStringLiteral("```\nAfter the code."),
        QStringLiteral("```\nfirst\n```\n") + longCode + QStringLiteral("```"),
        QStringLiteral("Before.\n") + longLine + QStringLiteral("\nAfter."),
    };
    for (const QString& text : texts) {
        const AssistantSplit whole = AssistantBlocks::SplitFrom(text, {});
        // Size 1 cuts at every possible place, while 4096 hands the shorter texts over in a single
        // piece.
        for (const qsizetype size : {1, 3, 12, 100, 4096}) {
            AssistantMessageViewModel answer(false, QString());
            for (qsizetype at = 0; at < text.size(); at += size) answer.AppendText(text.mid(at, size));
            std::vector<AssistantBlock> shown;
            for (int i = 0; i < answer.blocks()->count(); ++i)
                shown.push_back({BlockAt(answer, i)->isCode(), BlockAt(answer, i)->language(), BlockAt(answer, i)->text()});
            ASSERT_EQ(shown, whole.Blocks) << "pieces of " << size << " in " << text.left(40).toStdString();
            EXPECT_EQ(answer.text(), text);
            // A block that began as prose (the first backticks of a fence) copies its fence whole.
            for (int i = 0; i < answer.blocks()->count(); ++i) {
                // CodeAt runs parallel to Blocks and tells where a block's fence is in the text; a
                // negative entry marks a block without one.
                if (whole.CodeAt[i] < 0) continue;
                EXPECT_EQ(BlockAt(answer, i)->Code(), AssistantBlocks::FenceCode(text, whole.CodeAt[i]))
                    << "block " << i << ", pieces of " << size << " in " << text.left(40).toStdString();
            }
        }
    }
}

TEST(AssistantMessageViewModel, EveryPieceOfAFenceCopiesItWholeAfterTheTextIsEdited) {
    QString script;
    for (int i = 0; i < 900; ++i) script += QStringLiteral("SELECT %1 FROM dbo.T;\n").arg(i);
    // Without its last line feed the script equals the code between the fences; the line feed
    // before the closing backticks is added back where the text is built.
    script.chop(1);
    AssistantMessageViewModel answer(false, QStringLiteral("Run:\n```sql\n") + script + QStringLiteral("\n```"));
    const int pieces = answer.blocks()->count();
    ASSERT_GE(pieces, 3);
    // The final text is not what was streamed: the fence now begins further on, and the blocks
    // are updated in place.
    answer.SetText(QStringLiteral("Here is the whole script to run:\n```sql\n") + script + QStringLiteral("\n```\nDone."));
    ASSERT_EQ(answer.blocks()->count(), pieces + 1);
    // Row 0 is prose and the new last row is Done., so rows 1 to pieces - 1 are code. The fence
    // moved from offset 5 to offset 33, and a block that kept the old offset would copy the wrong
    // text.
    for (int i = 1; i < pieces; ++i) {
        ASSERT_TRUE(BlockAt(answer, i)->isCode());
        EXPECT_EQ(BlockAt(answer, i)->Code(), script) << "piece " << i;
    }
    // And back to a shorter start.
    answer.SetText(QStringLiteral("```sql\n") + script);
    // The fence now starts at offset 0 and is not closed, so there is no prose block and the code
    // runs to the end.
    for (int i = 0; i < answer.blocks()->count(); ++i) EXPECT_EQ(BlockAt(answer, i)->Code(), script) << "piece " << i;
}

TEST(AssistantMessageViewModel, AppendingLeavesTheSettledBlocksAlone) {
    AssistantMessageViewModel answer(false, QString());
    answer.AppendText(QStringLiteral("First paragraph with `code`.\n\n```sql\nSELECT 1;\n```\nThird"));
    ASSERT_EQ(answer.blocks()->count(), 3);
    QSignalSpy first(BlockAt(answer, 0), &AssistantBlockViewModel::textChanged);
    QSignalSpy firstKind(BlockAt(answer, 0), &AssistantBlockViewModel::isCodeChanged);
    QSignalSpy code(BlockAt(answer, 1), &AssistantBlockViewModel::textChanged);
    QSignalSpy codeKind(BlockAt(answer, 1), &AssistantBlockViewModel::isCodeChanged);
    QSignalSpy third(BlockAt(answer, 2), &AssistantBlockViewModel::textChanged);
    // The last block is still open, so it takes all twenty changes. The settled blocks are watched
    // for a change of kind as well as of text.
    for (int i = 0; i < 20; ++i) answer.AppendText(QStringLiteral(" more"));
    EXPECT_EQ(first.count() + firstKind.count() + code.count() + codeKind.count(), 0);
    EXPECT_EQ(third.count(), 20);
    EXPECT_EQ(BlockAt(answer, 2)->text(), QStringLiteral("Third") + QStringLiteral(" more").repeated(20));
}

TEST(AssistantMessageViewModel, ALineTooLongToShowIsCutWithANoteAndCopiedWhole) {
    const QString line = QString(AssistantBlocks::MaxLine * 3, u'x');
    AssistantMessageViewModel answer(false, QString());
    for (qsizetype at = 0; at < line.size(); at += 1000) answer.AppendText(line.mid(at, 1000));
    ASSERT_EQ(answer.blocks()->count(), 1);
    // The block stays at the first MaxLine characters and one note, however much more of the line
    // arrives, while text() keeps it whole.
    EXPECT_EQ(BlockAt(answer, 0)->text(), line.left(AssistantBlocks::MaxLine) + AssistantBlocks::LineCutNote());
    EXPECT_EQ(answer.text(), line);
}

TEST(AssistantMessageViewModel, AResultOfThousandsOfLinesShowsWholeAndOnlyALargerOneIsCut) {
    const auto tables = [](int count) {
        QString text;
        for (int i = 0; i < count; ++i) text += QStringLiteral("dbo.T%1: 12 rows\n").arg(i);
        return text;
    };
    const QString emoji = QStringLiteral("\U0001F600");
    struct Case {
        const char* name;
        QString result;
        int lines;
        QString lastLine;
        QString note;
    };
    // The limit is 20,000 lines, as the last one shown is dbo.T19999. A line has 15 characters
    // plus its digits, line feed included, so 20,000 lines make 300,000 + 88,890 = 388,890, and
    // the next line adds 20. The emoji case has 3,999 letters, two UTF-16 units, a line feed and
    // four letters: 4,006.
    const std::vector<Case> cases = {
        {"a short result", QStringLiteral("Customers\r\nOrders"), 2, QStringLiteral("Orders"), QString()},
        {"5,000 tables", tables(5000), 5000, QStringLiteral("dbo.T4999: 12 rows"), QString()},
        {"as many lines as a result shows whole", tables(AssistantBlocks::MaxResultLines), AssistantBlocks::MaxResultLines,
         QStringLiteral("dbo.T19999: 12 rows"), QString()},
        {"one line more", tables(AssistantBlocks::MaxResultLines + 1), AssistantBlocks::MaxResultLines,
         QStringLiteral("dbo.T19999: 12 rows"),
         QStringLiteral("Shows 388,890 of 388,910 characters; Copy gives all of them.")},
        {"a line cut at its limit keeps an emoji whole",
         QString(AssistantBlocks::MaxResultLine - 1, u'a') + emoji + QStringLiteral("\nnext"), 2, QStringLiteral("next"),
         QStringLiteral("Shows 4,003 of 4,006 characters; Copy gives all of them.")},
    };
    for (const Case& c : cases) {
        AssistantMessageViewModel action(AssistantCall{QStringLiteral("c1"), QStringLiteral("list_tables"), QStringLiteral("{}")},
                                         QString());
        action.SetResult(c.result);
        const AssistantTextLines* lines = action.resultLines();
        ASSERT_EQ(lines->count(), c.lines) << c.name;
        EXPECT_EQ(lines->Line(c.lines - 1), c.lastLine) << c.name;
        EXPECT_EQ(action.resultNote(), c.note) << c.name;
        EXPECT_EQ(action.resultText(), c.result) << c.name;  // what Copy gives
    }
    AssistantMessageViewModel cut(AssistantCall{QStringLiteral("c1"), QStringLiteral("list_tables"), QStringLiteral("{}")}, QString());
    cut.SetResult(cases.back().result);
    // The emoji's two UTF-16 units lie across the limit, so the cut comes one earlier, leaving
    // 3,999 letters and the ellipsis and no half of a pair.
    EXPECT_EQ(cut.resultLines()->Line(0), QString(AssistantBlocks::MaxResultLine - 1, u'a') + QStringLiteral("\u2026"));
}

TEST(AssistantTextLines, GivesEachLineWithoutItsEnd) {
    struct Case {
        QString text;
        QStringList lines;
    };
    // A line feed ends a line and does not open another, so a lone line feed is one empty line. A
    // carriage return is dropped when a line feed follows it; at the end of the text it stays.
    const std::vector<Case> cases = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"\n", {""}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r", {"a\r"}},
    };
    AssistantTextLines lines;
    QSignalSpy counted(&lines, &AssistantTextLines::countChanged);
    for (const Case& c : cases) {
        lines.SetText(c.text);
        QStringList shown;
        for (int row = 0; row < lines.rowCount(); ++row)
            shown << lines.data(lines.index(row), lines.roleNames().key("line")).toString();
        EXPECT_EQ(shown, c.lines) << c.text.toStdString();
    }
    EXPECT_EQ(lines.Line(5), QString());
    EXPECT_GT(counted.count(), 0);
}

TEST(AssistantMessageViewModel, DecisionResumesThroughTheEventLoopAndOnlyOnce) {
    AssistantMessageViewModel action(AssistantCall{QStringLiteral("c1"), QStringLiteral("scramble_database"), {}}, {});
    DecisionWait wait;
    Desktop::Guard::Detach(wait.Run(action, std::stop_token()));
    // Detach has run the coroutine to its first suspension by the time it returns, so the entry is
    // already pending.
    EXPECT_TRUE(action.isPending());

    action.skipCommand()->execute();
    // This comes second and must lose: Skip has already decided, so these words reach neither this
    // wait nor the later one.
    action.Decide(false, QStringLiteral("  wait a moment "));
    // The click that decided did not resume the wait.
    EXPECT_FALSE(wait.done);
    ASSERT_TRUE(WaitUntil([&] { return wait.done; }));
    ASSERT_TRUE(wait.decision.has_value());
    EXPECT_EQ(*wait.decision, (AssistantDecision{false, QString()}));
    EXPECT_FALSE(action.isPending());

    // A second decision (Run after the first) changes nothing.
    action.runCommand()->execute();
    // A wait begun after the decision gets the stored one, with the empty words of the Skip that
    // came first.
    DecisionWait again;
    Desktop::Guard::Detach(again.Run(action, std::stop_token()));
    ASSERT_TRUE(WaitUntil([&] { return again.done; }));
    EXPECT_EQ(*again.decision, (AssistantDecision{false, QString()}));
}

TEST(AssistantMessageViewModel, TypedWordsAreTrimmed) {
    AssistantMessageViewModel action(AssistantCall{QStringLiteral("c1"), QStringLiteral("scramble_database"), {}}, {});
    DecisionWait wait;
    Desktop::Guard::Detach(wait.Run(action, std::stop_token()));
    action.Decide(false, QStringLiteral("  only dbo  "));
    ASSERT_TRUE(WaitUntil([&] { return wait.done; }));
    EXPECT_EQ(wait.decision->Words, QStringLiteral("only dbo"));
}

TEST(AssistantMessageViewModel, StoppingTheWaitLeavesTheEntryUndecided) {
    AssistantMessageViewModel action(AssistantCall{QStringLiteral("c1"), QStringLiteral("scramble_database"), {}}, {});
    std::stop_source stop;
    DecisionWait wait;
    Desktop::Guard::Detach(wait.Run(action, stop.get_token()));
    EXPECT_TRUE(action.isPending());
    stop.request_stop();
    ASSERT_TRUE(WaitUntil([&] { return wait.done; }));
    // The entry ends neither pending nor decided, which is what sets a stop apart from a Skip.
    EXPECT_TRUE(wait.cancelled);
    EXPECT_FALSE(action.isPending());
    EXPECT_FALSE(action.IsDecided());

    // A wait asked with a token already stopped ends the same way.
    DecisionWait late;
    Desktop::Guard::Detach(late.Run(action, stop.get_token()));
    ASSERT_TRUE(WaitUntil([&] { return late.done; }));
    EXPECT_TRUE(late.cancelled);
    Settle();
    EXPECT_FALSE(action.isPending());
}

}  // namespace
}  // namespace Tarvelin::Assistant
