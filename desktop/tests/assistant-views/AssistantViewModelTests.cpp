/*
 * Drives whole questions through AssistantViewModel, from the input box to the entries on show,
 * with a scripted provider, a fake action runner and settings written by a fixture. Sending a
 * question makes a request on a worker thread; text pieces come back to the UI thread in takes,
 * and calls either run at once or wait for the user's decision before their results go out with
 * the next request. Replies are consumed in the order they were queued, so a test queues them
 * before it sends. WaitUntil runs the event loop that all of this depends on, and a question is
 * over when isBusy turns false.
 */
#include "assistant-views/AssistantViewModel.h"

#include "assistant/AssistantException.h"
#include "assistant-views/AssistantBlockViewModel.h"
#include "AssistantViewsTestSupport.h"
#include "base/Error.h"
#include "common/QtPrinters.h"
#include "common/ReaderCharacters.h"
#include "common/SilentServer.h"
#include "assistant/Providers/AnthropicProvider.h"
#include "ProviderFakes.h"
#include "ProviderTestSupport.h"
#include "desktop-shell/Worker.h"
#include "core/Clipboard/ClipboardErrors.h"
#include "desktop-shell/Guard.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <optional>
#include <set>
#include <thread>

namespace Tarvelin::Assistant {
namespace {

using Testing::FakeRunner;
using Testing::ScriptedProvider;
using Testing::ServiceFixture;
using Testing::Settle;
using Testing::WaitUntil;

// Arguments default to an empty JSON object, for the tests in which what the action is called with
// does not matter.
AssistantCall CallOf(const QString& id, const QString& name, const QString& arguments = QStringLiteral("{}")) {
    return AssistantCall{id, name, arguments};
}

// Turns a request or a history into names that compare in one line. The switch has no default, so
// a role without a case here would add nothing and the list would come out shorter than the
// messages.
QStringList Roles(const std::vector<AssistantMessage>& messages) {
    QStringList roles;
    for (const AssistantMessage& m : messages) {
        switch (m.Role) {
            case AssistantRole::User: roles << QStringLiteral("User"); break;
            case AssistantRole::Assistant: roles << QStringLiteral("Assistant"); break;
            case AssistantRole::Action: roles << QStringLiteral("Action"); break;
            case AssistantRole::Result: roles << QStringLiteral("Result"); break;
        }
    }
    return roles;
}

// Collects what escapes to the guard, so a failure that would reach the crash window is seen.
struct GuardCatcher {
    // The handler holds a pointer to this object, so the destructor has to take it off again; a
    // guard left in place would count into an object that is gone.
    GuardCatcher() {
        Desktop::Guard::SetHandler([this](std::exception_ptr) { ++escaped; });
    }
    ~GuardCatcher() { Desktop::Guard::SetHandler({}); }
    int escaped = 0;
};

// A new fixture is built for each test, but cases looped inside one test share its provider,
// runner and counters. Such loops clear what they count, or make a new view model, before the next
// case.
class AssistantViewModelTest : public testing::Test {
protected:
    void SetUp() override { fixture_.SetUp(); }

    // The callbacks hold a pointer to the fixture, so the view model must not outlive it; tests
    // keep it in a local that goes first. Without tools it gets no actions at all, which differs
    // from having actions and refusing a call.
    std::unique_ptr<AssistantViewModel> Make(bool withTools = true) {
        AssistantContext context;
        context.Tool = QStringLiteral("Tarvelin SQL Obscuron");
        auto vm = std::make_unique<AssistantViewModel>(
            fixture_.Service(provider_), [this, context] {
                ++contextCalls_;
                return context; },
            [this](const QString& text) {
                // Throws before the text is recorded, so copied_ lists just the copies that
                // succeeded.
                if (copyFails_) throw Core::Clipboard::ClipboardError(QStringLiteral("Could not set the clipboard text."));
                copied_.append(text);
                return true;
            },
            withTools ? std::optional<AssistantActions>(runner_.Actions()) : std::nullopt);
        return vm;
    }

    // Types the question and sends it, then waits for the question to end.
    static void Ask(AssistantViewModel& vm, const QString& question) {
        // An ASSERT in a helper ends that helper and not the test, and it needs a function
        // returning void, which is why Ask and Start hand nothing back.
        Start(vm, question);
        ASSERT_TRUE(WaitUntil([&] { return !vm.isBusy(); }));
    }
    static void Start(AssistantViewModel& vm, const QString& question) {
        // The input comes first because sendCommand can run only while the box holds more than
        // blanks. The view model is busy as soon as execute returns, before the event loop has
        // run, so a test can wait for isBusy to turn false without missing the start.
        vm.setInput(question);
        ASSERT_TRUE(vm.sendCommand()->canExecute());
        vm.sendCommand()->execute();
        ASSERT_TRUE(vm.isBusy());
    }
    static QStringList Who(const AssistantViewModel& vm) {
        QStringList who;
        for (int i = 0; i < vm.messages()->count(); ++i) who << vm.MessageAt(i)->who();
        return who;
    }

    ServiceFixture fixture_;
    // Shared with the service inside the view model, so a test can queue replies and read the
    // recorded requests while a question is under way.
    std::shared_ptr<ScriptedProvider> provider_ = std::make_shared<ScriptedProvider>();
    FakeRunner runner_;
    int contextCalls_ = 0;
    QStringList copied_;
    bool copyFails_ = false;
};

TEST_F(AssistantViewModelTest, BlankQuestionCannotBeAskedAndTheAskedOneIsTrimmed) {
    auto vm = Make();
    vm->setInput(QStringLiteral("  \n "));
    EXPECT_FALSE(vm->askCommand()->canExecute());
    EXPECT_FALSE(vm->sendCommand()->canExecute());
    provider_->ThenAnswer(QStringLiteral("Three tables."));
    Ask(*vm, QStringLiteral("  How many tables?  "));
    // The question is shown trimmed, without the two spaces on either side, and the box is emptied
    // once it is sent.
    EXPECT_EQ(Who(*vm), (QStringList{"You", "Assistant"}));
    EXPECT_EQ(vm->MessageAt(0)->text(), QStringLiteral("How many tables?"));
    EXPECT_EQ(vm->MessageAt(1)->text(), QStringLiteral("Three tables."));
    EXPECT_FALSE(vm->MessageAt(1)->hasNote());
    EXPECT_EQ(vm->input(), QString());
    EXPECT_FALSE(vm->isEmpty());
    EXPECT_TRUE(vm->clearCommand()->canExecute());
    // The question travels in the context block, not as a message of its own.
    ASSERT_EQ(provider_->requests.size(), 1u);
    EXPECT_EQ(Roles(provider_->requests[0]), (QStringList{"User"}));
    EXPECT_TRUE(provider_->requests[0][0].Text.contains(QStringLiteral("How many tables?")));
    EXPECT_EQ(provider_->keys[0], QStringLiteral("sk-test-key"));
    // The context is read once for the single request. A question that runs actions makes more
    // requests and reads it again for each, as the next test counts.
    EXPECT_EQ(contextCalls_, 1);
}

TEST_F(AssistantViewModelTest, ReplyWithTextAndTwoCallsRecordsBothAndAsksAgainWithTheirResults) {
    auto vm = Make();
    // A reply can hold both text and calls. The text is shown on the entry of the first call and
    // no answer entry is made for it, which is why entry 1 has the sentence and entry 2 has none.
    provider_->ThenCalls(QStringLiteral("Let me look."),
                         {CallOf("c1", "list_tables", R"({"schema": "dbo"})"), CallOf("c2", "list_tables")});
    provider_->ThenAnswer(QStringLiteral("Two lists."));
    Ask(*vm, QStringLiteral("Which tables?"));

    EXPECT_EQ(Who(*vm), (QStringList{"You", "Action: list_tables", "Action: list_tables", "Assistant"}));
    EXPECT_EQ(vm->MessageAt(1)->text(), QStringLiteral("Let me look."));
    EXPECT_EQ(vm->MessageAt(2)->text(), QString());
    EXPECT_EQ(vm->MessageAt(1)->resultText(), QStringLiteral("list_tables ran."));
    EXPECT_EQ(vm->MessageAt(3)->text(), QStringLiteral("Two lists."));
    EXPECT_EQ(runner_.ran.size(), 2u);
    EXPECT_EQ(contextCalls_, 2);  // once per request

    // The second request carries the question, each call and its result, then the context.
    ASSERT_EQ(provider_->requests.size(), 2u);
    const std::vector<AssistantMessage>& second = provider_->requests[1];
    // Each call is followed directly by its own result, so c1 and its result sit at 1 and 2, c2
    // and its result at 3 and 4. The context block comes last, at 5.
    EXPECT_EQ(Roles(second), (QStringList{"User", "Action", "Result", "Action", "Result", "User"}));
    // Once it is part of the history the question is sent bare; in the first request it was inside
    // the context block.
    EXPECT_EQ(second[0].Text, QStringLiteral("Which tables?"));
    EXPECT_EQ(second[1].Text, QStringLiteral("Let me look."));
    EXPECT_EQ(second[1].CallId, QStringLiteral("c1"));
    EXPECT_EQ(second[1].Action, QStringLiteral("list_tables"));
    EXPECT_EQ(second[1].Arguments, QStringLiteral(R"({"schema": "dbo"})"));
    EXPECT_EQ(second[2].Text, QStringLiteral("list_tables ran."));
    EXPECT_EQ(second[4].CallId, QStringLiteral("c2"));
    EXPECT_TRUE(second[5].Text.contains(QStringLiteral("Carry on with the results of the actions above.")));
    EXPECT_EQ(provider_->offered[0].size(), 2u);

    // And the next question's history holds the whole exchange.
    EXPECT_EQ(Roles(vm->History()), (QStringList{"User", "Action", "Result", "Action", "Result", "Assistant"}));
}

TEST_F(AssistantViewModelTest, CallsThatEndAtOnceLeaveTheScreenItsFramesBetweenThem) {
    auto vm = Make();
    // Thirty calls that each hold the screen's thread for 3 ms and end at once.
    runner_.answer = [](const AssistantCall&) {
        // Thirty calls of 3 ms hold the thread for at least 90 ms altogether. If they ran without
        // a return to the event loop, the window could not paint in that time.
        QThread::msleep(3);
        return QStringLiteral("done");
    };
    std::vector<AssistantCall> calls;
    for (int i = 0; i < 30; ++i) calls.push_back(CallOf(QStringLiteral("c%1").arg(i), "list_tables"));
    provider_->ThenCalls(QString(), calls);
    provider_->ThenAnswer(QStringLiteral("Thirty."));
    // What the event loop saw between its other events: the number of entries on show.
    std::set<int> seen;
    // A timer with an interval of 0 fires whenever the event loop gets a turn, so it samples the
    // count between the takes. The count starts at 2, for the question and the answer still to
    // come.
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] { seen.insert(vm->messages()->count()); });
    look.start(0);
    Ask(*vm, QStringLiteral("Q"));
    look.stop();
    // One question, thirty actions and the final answer make 32 entries.
    EXPECT_EQ(vm->messages()->count(), 32);
    // The entries came in several takes, not all within one event.
    const auto between = std::count_if(seen.begin(), seen.end(), [](int count) { return count > 2 && count < 31; });
    // A set holds each count once. Counts from 3 to 30 can be seen only while the calls are under
    // way, so three different ones prove at least three pauses among them.
    EXPECT_GE(between, 3);
}

TEST_F(AssistantViewModelTest, EighthReplyWithCallsEndsTheQuestionWithoutRunningThem) {
    auto vm = Make();
    // Eight replies of one call each, c0 to c7. The first seven calls run and their results go out
    // with the next request; the eighth reply reaches the limit, so its call is dropped and no
    // ninth request follows.
    for (int i = 0; i < 8; ++i) {
        provider_->ThenCalls(QString(), {CallOf(QStringLiteral("c%1").arg(i), "list_tables")});
    }
    Ask(*vm, QStringLiteral("Loop"));
    EXPECT_EQ(vm->errorText(),
              QStringLiteral("The assistant asked for 8 rounds of actions without answering. Ask again, more narrowly."));
    EXPECT_EQ(provider_->RequestCount(), 8u);
    EXPECT_EQ(runner_.ran.size(), 7u);
    EXPECT_FALSE(vm->isBusy());
}

TEST_F(AssistantViewModelTest, ChangingActionWaitsForTheUsersDecision) {
    struct Case {
        const char* name;
        // Receives the view model as well as the entry, because a typed reply goes through the
        // input box and sendCommand, while Run and Skip are commands of the entry itself.
        std::function<void(AssistantViewModel&, AssistantMessageViewModel&)> decide;
        bool runs;
        QString result;
        QString note;
    };
    const std::vector<Case> cases = {
        {"Run", [](AssistantViewModel&, AssistantMessageViewModel& m) { m.runCommand()->execute(); }, true,
         "scramble_database ran.", ""},
        {"Skip", [](AssistantViewModel&, AssistantMessageViewModel& m) { m.skipCommand()->execute(); }, false,
         "The user said no, so this did not run.", "Skipped."},
        {"a typed reply",
         [](AssistantViewModel& vm, AssistantMessageViewModel&) {
             vm.setInput(QStringLiteral("  Only the dbo schema. "));
             ASSERT_TRUE(vm.sendCommand()->canExecute());
             vm.sendCommand()->execute();
         },
         false, "The user did not run this and said: Only the dbo schema.", "Skipped. You said: Only the dbo schema."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The runner belongs to the fixture and would still hold the call of the Run case, which
        // would spoil the count for Skip.
        runner_.ran.clear();
        auto vm = Make();
        provider_->ThenCalls(QString(), {CallOf("c1", "scramble_database")});
        provider_->ThenAnswer(QStringLiteral("Finished."));
        // Start and not Ask: the question cannot end until the decision is made, so waiting here
        // for the end would not succeed.
        Start(*vm, QStringLiteral("Scramble it"));
        ASSERT_TRUE(WaitUntil([&] { return vm->Pending() != nullptr; }));
        // The entry stays in the conversation after the question ends, so this pointer can still
        // be read below once Pending is null again.
        AssistantMessageViewModel* action = vm->Pending();
        EXPECT_TRUE(action->isPending());
        EXPECT_TRUE(runner_.ran.empty());
        // While a decision waits, a blank reply cannot be sent.
        EXPECT_FALSE(vm->sendCommand()->canExecute());
        c.decide(*vm, *action);
        ASSERT_TRUE(WaitUntil([&] { return !vm->isBusy(); }));
        EXPECT_EQ(vm->Pending(), nullptr);
        // Whichever way the user decides, the question goes on: the result, or the words telling
        // that it did not run, goes to the model, and its second reply becomes the last entry.
        EXPECT_EQ(runner_.ran.size(), c.runs ? 1u : 0u);
        EXPECT_EQ(action->resultText(), c.result);
        EXPECT_EQ(action->noteText(), c.note);
        EXPECT_EQ(vm->MessageAt(vm->messages()->count() - 1)->text(), QStringLiteral("Finished."));
        // A refusal by the user is an ordinary outcome and not an error.
        EXPECT_FALSE(vm->hasError());
    }
}

TEST_F(AssistantViewModelTest, StopWhileADecisionWaitsTakesTheQuestionBack) {
    auto vm = Make();
    vm->setInput(QStringLiteral("Earlier"));
    provider_->ThenAnswer(QStringLiteral("Earlier answer."));
    Ask(*vm, QStringLiteral("Earlier"));
    provider_->ThenCalls(QString(), {CallOf("c1", "scramble_database")});
    Start(*vm, QStringLiteral("Scramble it"));
    ASSERT_TRUE(WaitUntil([&] { return vm->Pending() != nullptr; }));
    EXPECT_TRUE(vm->askCancelCommand()->canExecute());
    vm->askCancelCommand()->execute();
    ASSERT_TRUE(WaitUntil([&] { return !vm->isBusy(); }));
    EXPECT_EQ(vm->errorText(), QStringLiteral("Stopped."));
    EXPECT_EQ(vm->Pending(), nullptr);
    // The stopped question's own entries are gone and its text is back in the box, while the
    // earlier exchange is left as it was.
    EXPECT_EQ(Who(*vm), (QStringList{"You", "Assistant"}));
    EXPECT_EQ(vm->input(), QStringLiteral("Scramble it"));
    EXPECT_TRUE(runner_.ran.empty());
    // The stopped question is not part of the next one's history.
    EXPECT_EQ(Roles(vm->History()), (QStringList{"User", "Assistant"}));
}

// A question stopped or failed while the model works, before or after one of its actions ran,
// with the box left empty or with a draft typed meanwhile: the question comes back into the box,
// and a draft stays after it.
TEST_F(AssistantViewModelTest, AStoppedOrFailedQuestionComesBackIntoTheBoxBeforeADraftTypedWhileItRan) {
    const QString question = QStringLiteral("Which tables hold names?");
    // The three loops make eight cases: stopped or failed, before or after an action, without or
    // with a draft.
    for (const bool stop : {true, false}) {
        for (const bool afterAnAction : {false, true}) {
            for (const QString& draft : {QString(), QStringLiteral("And how many rows?")}) {
                SCOPED_TRACE(std::string(stop ? "stopped" : "failed") + (afterAnAction ? " after an action ran" : "") +
                             (draft.isEmpty() ? ", no draft" : ", a draft typed"));
                auto vm = Make();
                // Queued ahead of the reply that blocks, so the action has already run when the
                // question is stopped or fails in its second request.
                if (afterAnAction) provider_->ThenCalls(QString(), {CallOf("c1", "list_tables")});
                // The scripted reply reads these on a worker thread while the test writes them,
                // hence atomics. It holds them by reference, so the question has to end before
                // this scope does.
                std::atomic<bool> fail{false};
                std::atomic<bool> waiting{false};
                provider_->Then([&](auto&, auto&, std::stop_token token) -> AssistantReply {
                    waiting = true;
                    while (!fail && !token.stop_requested()) QThread::msleep(2);
                    // Ends as a real request does when its stop is asked for: with a cancellation,
                    // which is shown as "Stopped." and not as a failure of the provider.
                    if (token.stop_requested()) throw OperationCancelledError(QStringLiteral("Stopped."));
                    throw AssistantException(QStringLiteral("Anthropic is overloaded. Try again in a minute."));
                });
                Start(*vm, question);
                // The request must be in progress before it is stopped or failed; otherwise the
                // case would test a question that had hardly begun.
                ASSERT_TRUE(WaitUntil([&] { return waiting.load(); }));
                if (!draft.isEmpty()) vm->setInput(draft);
                if (stop) vm->askCancelCommand()->execute();
                else fail = true;
                ASSERT_TRUE(WaitUntil([&] { return !vm->isBusy(); }));

                EXPECT_EQ(vm->errorText(), stop ? QStringLiteral("Stopped.")
                                                : QStringLiteral("Anthropic is overloaded. Try again in a minute."));
                // With a draft the box holds the question, an empty line and then the draft, so
                // neither text is lost. Without one it holds just the question, with no line feeds
                // after it.
                EXPECT_EQ(vm->input(), draft.isEmpty() ? question : question + QStringLiteral("\n\n") + draft);
                // What ran stays on show; otherwise the question's entries are gone.
                EXPECT_EQ(Who(*vm), (afterAnAction ? QStringList{"You", "Action: list_tables"} : QStringList{}));
            }
        }
    }
}

TEST_F(AssistantViewModelTest, FailureAfterAnActionRanKeepsItsRecord) {
    auto vm = Make();
    // Once the action has run the question cannot be undone as if nothing had happened, because
    // the action may have changed something. Its text and its result are therefore kept when the
    // second request fails.
    provider_->ThenCalls(QStringLiteral("Ticking."), {CallOf("c1", "list_tables")});
    provider_->Then([](auto&, auto&, auto) -> AssistantReply {
        throw AssistantException(QStringLiteral("Anthropic is overloaded. Try again in a minute."));
    });
    Ask(*vm, QStringLiteral("Tick the people"));
    EXPECT_EQ(vm->errorText(), QStringLiteral("Anthropic is overloaded. Try again in a minute."));
    EXPECT_EQ(runner_.ran.size(), 1u);
    // What ran stays on show and goes with the next question; the question is back in the box.
    EXPECT_EQ(Who(*vm), (QStringList{"You", "Action: list_tables"}));
    EXPECT_EQ(vm->input(), QStringLiteral("Tick the people"));
    // The history ends with the result and has no Assistant entry, as the failed request gave no
    // answer.
    EXPECT_EQ(Roles(vm->History()), (QStringList{"User", "Action", "Result"}));
}

TEST_F(AssistantViewModelTest, FailureBeforeAnyActionRanIsUndone) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        QString error;
    };
    const std::vector<Case> cases = {
        {"assistant sentence", [] { throw AssistantException(QStringLiteral("The Anthropic key was refused.")); },
         "The Anthropic key was refused."},
        {"other failure", [] { throw IoError(QStringLiteral("The disk is full.")); }, "The disk is full."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto vm = Make();
        // The call is skipped below, so a decision was made but nothing ran. That counts as no
        // action: when the next request fails, the whole question is taken back, unlike in the
        // test above.
        provider_->ThenCalls(QString(), {CallOf("c1", "scramble_database")});
        provider_->Then([fail = c.fail](auto&, auto&, auto) -> AssistantReply {
            fail();
            // Both cases throw in fail(), so this return is not reached; it is there for the
            // lambda's return type.
            return {};
        });
        Start(*vm, QStringLiteral("Scramble it"));
        ASSERT_TRUE(WaitUntil([&] { return vm->Pending() != nullptr; }));
        vm->Pending()->skipCommand()->execute();
        ASSERT_TRUE(WaitUntil([&] { return !vm->isBusy(); }));
        EXPECT_EQ(vm->errorText(), c.error);
        EXPECT_TRUE(vm->isEmpty());
        EXPECT_EQ(vm->input(), QStringLiteral("Scramble it"));
        EXPECT_TRUE(vm->History().empty());
    }
}

TEST_F(AssistantViewModelTest, FinalNotesTellARefusalACutOrAnAnswerThatEndedEarly) {
    const QString early = QStringLiteral("The answer ended early: the connection closed before Anthropic finished it.");
    struct Case {
        bool refused;
        std::optional<QString> stop;
        QString note;
        // Defaults to no value, so the rows about refusals and stop reasons can leave it out.
        std::optional<QString> endedEarly = std::nullopt;
    };
    // The rows fix an order of precedence: a refusal is told before a stop reason, and a stop
    // reason such as max_tokens before an early end. A plain end_turn gives no note.
    const std::vector<Case> cases = {
        {true, std::nullopt, "fake-model would not answer this."},
        {false, QStringLiteral("max_tokens"), "Cut short at the model's limit. Ask for the rest."},
        {false, QStringLiteral("length"), "Cut short at the model's limit. Ask for the rest."},
        {true, QStringLiteral("max_tokens"), "fake-model would not answer this."},
        {false, QStringLiteral("end_turn"), ""},
        {false, QStringLiteral("pause_turn"), "The model paused before it finished. Ask it to go on."},
        {false, QStringLiteral("model_context_window_exceeded"),
         "Cut short: the conversation filled the model's context window. Clear the conversation and ask again."},
        {false, std::nullopt, early, early},
        // The model's own reason says more than the stream's end.
        {false, QStringLiteral("max_tokens"), "Cut short at the model's limit. Ask for the rest.", early},
        {true, std::nullopt, "fake-model would not answer this.", early},
    };
    for (const Case& c : cases) {
        auto vm = Make();
        // Takes the case by value, since the reply is made on a worker thread and then needs
        // nothing from the loop.
        provider_->Then([c](auto&, auto&, auto) {
            AssistantReply reply = ScriptedProvider::Answer(QStringLiteral("Partial"));
            reply.Refused = c.refused;
            reply.StopReason = c.stop;
            reply.EndedEarly = c.endedEarly;
            return reply;
        });
        Ask(*vm, QStringLiteral("Q"));
        EXPECT_EQ(vm->MessageAt(1)->noteText(), c.note);
        EXPECT_EQ(vm->MessageAt(1)->text(), QStringLiteral("Partial"));
    }
}

TEST_F(AssistantViewModelTest, AnEmptyAnswerWithANoteHasEndedAndStopsThinking) {
    auto vm = Make();
    provider_->Then([](auto&, auto&, auto) {
        AssistantReply reply = ScriptedProvider::Answer(QString());
        reply.StopReason = QStringLiteral("max_tokens");
        return reply;
    });
    Ask(*vm, QStringLiteral("Q"));
    EXPECT_EQ(vm->MessageAt(1)->noteText(), QStringLiteral("Cut short at the model's limit. Ask for the rest."));
    // An empty answer without a note still counts as thinking, as a later test shows; here the
    // note is what tells that the model has finished.
    EXPECT_FALSE(vm->MessageAt(1)->isThinking());
}

TEST_F(AssistantViewModelTest, PiecesThatArriveTogetherAreAppliedTogetherOnTheUiThreadAndALatePieceIsDropped) {
    auto vm = Make();
    AssistantTextCallback worker;
    provider_->Then([&worker](auto&, const AssistantTextCallback& onText, auto) {
        // Keeps a copy of the callback beyond the request, so that a piece can be sent after the
        // answer is final.
        worker = onText;
        // Four pieces with no pause between them make "Hello, fi", the start of the final text.
        // The view model may therefore show that and then the whole, or the whole alone.
        for (const char* piece : {"Hel", "lo", ", ", "fi"}) onText(QString::fromLatin1(piece));
        return ScriptedProvider::Answer(QStringLiteral("Hello, final."));
    });
    std::vector<QThread*> changedOn;
    std::vector<QString> seen;
    bool latePosted = false;
    vm->setInput(QStringLiteral("Hi"));
    vm->sendCommand()->execute();
    // Both entries exist as soon as the command returns, and no piece can be shown before the
    // event loop runs, so connecting here misses no change.
    auto* answer = vm->MessageAt(1);
    QObject::connect(answer, &AssistantMessageViewModel::textChanged, [&] {
        changedOn.push_back(QThread::currentThread());
        seen.push_back(answer->text());
        // A piece that arrives after the answer was final, while the rest of the final text is
        // still being shown: the request's worker has returned, so the piece is late however
        // busy the machine.
        if (!latePosted && answer->text() == QStringLiteral("Hello, final.")) {
            latePosted = true;
            // The late piece comes from another thread, as a real one would, and join makes sure
            // it has been handed over before the handler returns. It must not show up in the text,
            // even though the question is not over yet.
            std::thread([&worker] { worker(QStringLiteral(" LATE")); }).join();
        }
    });
    ASSERT_TRUE(WaitUntil([&] { return !vm->isBusy(); }));
    // Gives a wrongly accepted late piece time to appear before the text is checked.
    Settle(80);
    EXPECT_TRUE(latePosted);
    // The request runs off the UI thread, while each text change below has to happen on it.
    EXPECT_NE(provider_->threads[0], QThread::currentThread());
    ASSERT_FALSE(seen.empty());
    EXPECT_LE(seen.size(), 2u) << "four pieces and the final text, taken together";
    for (QThread* thread : changedOn) EXPECT_EQ(thread, QThread::currentThread());
    for (const QString& text : seen) EXPECT_TRUE(QStringLiteral("Hello, final.").startsWith(text)) << text.toStdString();
    EXPECT_EQ(answer->text(), QStringLiteral("Hello, final."));
}

TEST_F(AssistantViewModelTest, PiecesAFrameApartAreShownAsTheyCome) {
    auto vm = Make();
    provider_->Then([](auto&, const AssistantTextCallback& onText, auto) {
        for (const char* piece : {"One", " two", " three"}) {
            onText(QString::fromLatin1(piece));
            // Waits longer than one frame, so each piece is shown by itself and is not gathered
            // with the next. The final text equals what was streamed, which is why no fourth
            // change is expected.
            QThread::msleep(80);
        }
        return ScriptedProvider::Answer(QStringLiteral("One two three"));
    });
    std::vector<QString> seen;
    vm->setInput(QStringLiteral("Count"));
    vm->sendCommand()->execute();
    auto* answer = vm->MessageAt(1);
    QObject::connect(answer, &AssistantMessageViewModel::textChanged, [&] { seen.push_back(answer->text()); });
    ASSERT_TRUE(WaitUntil([&] { return !vm->isBusy(); }));
    EXPECT_EQ(seen, (std::vector<QString>{"One", "One two", "One two three"}));
}

TEST_F(AssistantViewModelTest, ALongAnswerIsShownAFrameAtATimeAndStopEndsItsShowing) {
    QString text;
    // At least 200,000 characters, handed over at once in pieces of 100. The worker is done long
    // before the screen is, so the takes are limited by size and not by when the text arrives.
    for (int i = 0; text.size() < 200000; ++i) text += QStringLiteral("Paragraph %1 names `dbo.T%1` once.\n\n").arg(i);
    for (const bool stop : {false, true}) {
        auto vm = Make();
        provider_->Then([text](auto&, const AssistantTextCallback& onText, auto) {
            for (qsizetype at = 0; at < text.size(); at += 100) onText(text.mid(at, 100));
            return ScriptedProvider::Answer(text);
        });
        std::vector<qsizetype> sizes;
        vm->setInput(QStringLiteral("Long"));
        vm->sendCommand()->execute();
        auto* answer = vm->MessageAt(1);
        QObject::connect(answer, &AssistantMessageViewModel::textChanged, [&] {
            sizes.push_back(answer->text().size());
            // Stops from inside the first change, while most of the text still waits to be shown.
            if (stop && sizes.size() == 1) vm->askCancelCommand()->execute();
        });
        ASSERT_TRUE(WaitUntil([&] { return !vm->isBusy(); }));
        if (stop) {
            EXPECT_EQ(vm->errorText(), QStringLiteral("Stopped."));
            // One full take was shown, and the stop kept the next one from coming.
            EXPECT_EQ(sizes, (std::vector<qsizetype>{AssistantViewModel::MaxCharsPerTake}));
            Settle(100);
            EXPECT_EQ(sizes.size(), 1u) << "nothing is shown after Stop";
            continue;
        }
        EXPECT_EQ(answer->text(), text);
        // With at most MaxCharsPerTake characters in a take, the text needs at least its length
        // divided by that many takes. The loop below checks the limit on the growth from one take
        // to the next.
        ASSERT_GE(sizes.size(), static_cast<std::size_t>(text.size() / AssistantViewModel::MaxCharsPerTake));
        for (std::size_t i = 1; i < sizes.size(); ++i) EXPECT_LE(sizes[i] - sizes[i - 1], AssistantViewModel::MaxCharsPerTake);
    }
}

TEST_F(AssistantViewModelTest, AStreamedAnswerIsShownInPartsThatKeepEveryCharacterWhole) {
    auto vm = Make();
    // Each case puts one character made of several units across the limit: cut.Kept letters fit
    // before it and the character would pass the limit. The first take must therefore stop at the
    // letters and leave the character whole for the next.
    for (const Tarvelin::Testing::CutAcross& cut : Tarvelin::Testing::CutsAcross(AssistantViewModel::MaxCharsPerTake)) {
        const QString text = QString(cut.Kept, u'x') + cut.Character + QStringLiteral(" and more");
        provider_->Then([text](auto&, const AssistantTextCallback& onText, auto) {
            onText(text);
            return ScriptedProvider::Answer(text);
        });
        Start(*vm, QStringLiteral("Long"));
        // The same view model asks every question, so the answer of this one is the last entry and
        // not entry 1.
        auto* answer = vm->MessageAt(vm->messages()->count() - 1);
        std::optional<QString> firstShown;
        QObject::connect(answer, &AssistantMessageViewModel::textChanged, [&] {
            // Keeps the first state alone; later changes add the rest of the text.
            if (!firstShown) firstShown = answer->text();
        });
        ASSERT_TRUE(WaitUntil([&] { return !vm->isBusy(); }));
        EXPECT_EQ(firstShown, QString(cut.Kept, u'x')) << cut.Name;
        EXPECT_EQ(answer->text(), text) << cut.Name;
    }
}

TEST_F(AssistantViewModelTest, WithoutToolsEveryCallGetsTheNoSuchActionResult) {
    // With no actions the request offers no tools, yet a model may still name one. Such a call
    // gets an explaining result and the question goes on, whether or not the name is known
    // elsewhere.
    auto vm = Make(false);
    provider_->ThenCalls(QString(), {CallOf("c1", "list_tables"), CallOf("c2", "drop_everything")});
    Ask(*vm, QStringLiteral("Q"));
    EXPECT_EQ(vm->MessageAt(1)->resultText(), QStringLiteral("There is no action called list_tables."));
    EXPECT_EQ(vm->MessageAt(2)->resultText(), QStringLiteral("There is no action called drop_everything."));
    EXPECT_TRUE(provider_->offered[0].empty());
    // No second reply was queued here, so the scripted provider ended the question with its own
    // "Done."
    EXPECT_EQ(vm->MessageAt(3)->text(), QStringLiteral("Done."));
}

TEST_F(AssistantViewModelTest, FailingActionIsToldToTheModelAndTheLoopGoesOn) {
    auto vm = Make();
    runner_.answer = [](const AssistantCall&) -> QString {
        // A failure inside an action is not a failure of the question. Its message becomes the
        // result the model reads, the entry is noted as failed, and no error is shown.
        throw AssistantException(QStringLiteral("The scramble on show is busy."));
    };
    provider_->ThenCalls(QString(), {CallOf("c1", "list_tables")});
    Ask(*vm, QStringLiteral("Q"));
    EXPECT_EQ(vm->MessageAt(1)->resultText(), QStringLiteral("The action failed: The scramble on show is busy."));
    EXPECT_EQ(vm->MessageAt(1)->noteText(), QStringLiteral("Failed."));
    ASSERT_EQ(provider_->requests.size(), 2u);
    // In the second request the question is at 0, the call at 1 and its result at 2.
    EXPECT_EQ(provider_->requests[1][2].Text, QStringLiteral("The action failed: The scramble on show is busy."));
    EXPECT_FALSE(vm->hasError());
}

TEST_F(AssistantViewModelTest, EmptyFinalAnswerStaysOnShowButLeavesTheHistory) {
    auto vm = Make();
    provider_->ThenAnswer(QString());
    Ask(*vm, QStringLiteral("Q"));
    EXPECT_EQ(Who(*vm), (QStringList{"You", "Assistant"}));
    EXPECT_TRUE(vm->MessageAt(1)->isThinking());
    // An answer without text stays on show but is left out of the history, so the next request
    // does not carry an empty assistant message.
    EXPECT_EQ(Roles(vm->History()), (QStringList{"User"}));
}

TEST_F(AssistantViewModelTest, CopyHandsOverTheTextAndAFailingClipboardShowsAsTheError) {
    GuardCatcher guard;
    auto vm = Make();
    provider_->ThenCalls(QString(), {CallOf("c1", "list_tables")});
    provider_->ThenAnswer(QStringLiteral("The answer."));
    Ask(*vm, QStringLiteral("Q"));
    // The command takes the entry as a QObject pointer in a QVariant. Entry 1 is the action, which
    // copies its result, and entry 2 is the answer, which copies its text.
    vm->copyCommand()->executeWith(QVariant::fromValue<QObject*>(vm->MessageAt(1)));
    vm->copyCommand()->executeWith(QVariant::fromValue<QObject*>(vm->MessageAt(2)));
    vm->copyTextCommand()->executeWith(QStringLiteral("SELECT 1;"));
    // Neither an empty text nor an empty argument reaches the clipboard: five copies are asked for
    // and three arrive.
    vm->copyTextCommand()->executeWith(QString());
    vm->copyCommand()->executeWith(QVariant());
    EXPECT_EQ(copied_, (QStringList{"list_tables ran.", "The answer.", "SELECT 1;"}));

    copyFails_ = true;
    vm->copyTextCommand()->executeWith(QStringLiteral("SELECT 1;"));
    EXPECT_EQ(vm->errorText(), QStringLiteral("Could not set the clipboard text."));
    // The clipboard's exception ends in errorText and does not reach the guard, which stands for
    // the crash window.
    EXPECT_EQ(guard.escaped, 0);
}

TEST_F(AssistantViewModelTest, CopyOfAnyPieceOfACodeBlockGivesTheCodeBetweenItsFencesWhole) {
    QString script;
    for (int i = 0; i < 750; ++i) script += QStringLiteral("SELECT %1 FROM dbo.T;\n").arg(i, 4, 10, QChar(u'0'));
    script.chop(1);
    const QString longLine = QString(12026, u'w');
    // Seventy-nine lines of 101 characters are 7,979, and the last line of 500 brings the code to
    // 8,479. It is still expected as one block, so a long last line is not split off.
    const QString shortLines = (QString(100, u'x') + u'\n').repeated(79);
    const QString longLast = QString(500, u'y');
    struct Case {
        const char* name;
        QString text;
        QStringList copies;  // what each code block's Copy hands over, in order; empty for nothing
    };
    // The expected copies hold line feeds even where the text had CR LF, keep the spaces at the
    // start of a line, and keep the empty lines at the end of a fence that was not closed.
    const std::vector<Case> cases = {
        {"code over 8,000 characters", "Run this:\n```sql\n" + script + "\n```\nThen check.", {script, script, script}},
        {"a line over 10,000 characters", "```\nshort\n" + longLine + "\nend\n```", {"short\n" + longLine + "\nend", "short\n" + longLine + "\nend"}},
        {"a long last line before the closing fence", "```sql\n" + shortLines + longLast + "\n```\nAfter.", {shortLines + longLast}},
        {"CR LF line ends", "```sql\r\nSELECT 1;\r\n  SELECT 2;\r\n```\r\nDone.", {"SELECT 1;\n  SELECT 2;"}},
        {"two fences", "```a\none\n```\ntext\n```b\ntwo\n```", {"one", "two"}},
        {"an unclosed fence", "```\nstill open\n\n", {"still open\n\n"}},
        {"an empty fence", "```\n```", {""}},
    };
    auto vm = Make();
    for (const Case& c : cases) {
        for (const bool streamed : {false, true}) {
            const std::string what = std::string(c.name) + (streamed ? ", streamed" : ", at once");
            // Empties the conversation so that the answer is entry 1 in every case.
            vm->clearCommand()->execute();
            provider_->Then([text = c.text, streamed](auto&, const AssistantTextCallback& onText, auto) {
                // When not streamed the loop does not run at all, and the text arrives just as the
                // final answer. Both ways have to give the same copies.
                for (qsizetype at = 0; streamed && at < text.size(); at += 700) onText(text.mid(at, 700));
                return ScriptedProvider::Answer(text);
            });
            Ask(*vm, QStringLiteral("Q"));
            AssistantMessageViewModel* answer = vm->MessageAt(1);
            ASSERT_EQ(answer->text(), c.text) << what;
            QStringList copies;
            bool shownCut = false;
            for (int i = 0; i < answer->blocks()->count(); ++i) {
                auto* block = static_cast<AssistantBlockViewModel*>(answer->blocks()->at(i));
                if (!block->isCode()) continue;
                shownCut = shownCut || block->text().contains(AssistantBlocks::LineCutNote());
                // Cleared for every block, so that the text joined below comes from this block
                // alone; a copy that hands over nothing leaves an empty string.
                copied_.clear();
                vm->copyCodeCommand()->executeWith(QVariant::fromValue<QObject*>(block));
                copies << copied_.join(u'|');
                // Only a fence with no code at all gives an empty block.
                EXPECT_EQ(block->text().isEmpty(), copies.last().isEmpty()) << what << ", block " << i;
                // The note on a cut line is shown, never copied.
                EXPECT_FALSE(copies.last().contains(AssistantBlocks::LineCutNote())) << what;
            }
            EXPECT_EQ(copies, c.copies) << what;
            // The line too long to show whole is shown cut, with its note.
            EXPECT_EQ(shownCut, c.text.contains(longLine)) << what;
        }
    }

    // Pieces that come one at a time, each on show before the next, then the final text: the
    // blocks on show change their kind and where their fence begins as they are updated in place.
    const QString firstHalf = script.left(script.size() / 2);
    // The script of 17,999 characters is cut into 8,999 and 9,000, in the middle of its code and
    // regardless of where a line ends.
    const QString secondHalf = script.mid(script.size() / 2);
    struct Streamed {
        const char* name;
        QStringList pieces;
        QString final;
    };
    // In the first case the two backticks are shown as prose until the third arrives and turns the
    // block into code. In the second the final text has a longer opening, so blocks made for the
    // old fence must follow it to its new place.
    const std::vector<Streamed> streamedCases = {
        {"a fence whose backticks come first", {"``", "`sql\n" + firstHalf, secondHalf + "\n```\nThen check."}, "```sql\n" + script + "\n```\nThen check."},
        {"a final text other than what was streamed, its fence further on",
         {"Run:\n```sql\n" + firstHalf, secondHalf + "\n```"},
         "Here is the whole script, run it as one batch:\n```sql\n" + script + "\n```\nDone."},
    };
    for (const Streamed& c : streamedCases) {
        SCOPED_TRACE(c.name);
        vm->clearCommand()->execute();
        // Counts the pieces the provider may send. It starts at one and grows after each piece is
        // on show, so no two pieces can be taken together.
        std::atomic<int> allowed{1};
        provider_->ThenPiecesAsAllowed(c.pieces, c.final, allowed);
        vm->setInput(QStringLiteral("Q"));
        vm->sendCommand()->execute();
        QString streamed;
        for (const QString& piece : c.pieces) {
            streamed += piece;
            // Compares with the whole text so far, so the next piece is not let go while this one
            // is still being shown.
            ASSERT_TRUE(WaitUntil([&] { return vm->messages()->count() == 2 && vm->MessageAt(1)->text() == streamed; }));
            ++allowed;
        }
        ASSERT_TRUE(WaitUntil([&] { return !vm->isBusy(); }));
        AssistantMessageViewModel* answer = vm->MessageAt(1);
        ASSERT_EQ(answer->text(), c.final);
        int codeBlocks = 0;
        for (int i = 0; i < answer->blocks()->count(); ++i) {
            auto* block = static_cast<AssistantBlockViewModel*>(answer->blocks()->at(i));
            if (!block->isCode()) continue;
            ++codeBlocks;
            copied_.clear();
            vm->copyCodeCommand()->executeWith(QVariant::fromValue<QObject*>(block));
            EXPECT_EQ(copied_, QStringList{script}) << "block " << i;
        }
        // Guards the loop above: with a single code block it would not show that several pieces of
        // one fence each copy all of it.
        EXPECT_GE(codeBlocks, 2);
    }
}

TEST_F(AssistantViewModelTest, ClearEmptiesTheConversationAndKeepsTheBox) {
    auto vm = Make();
    // Nothing is queued, so the provider answers by itself; the test needs just some conversation
    // to clear.
    Ask(*vm, QStringLiteral("Q"));
    vm->setInput(QStringLiteral("draft"));
    QSignalSpy empty(vm.get(), &AssistantViewModel::isEmptyChanged);
    vm->clearCommand()->execute();
    EXPECT_TRUE(vm->isEmpty());
    // Two entries go, but the change from filled to empty is announced once. The draft in the box
    // is not part of the conversation and stays.
    EXPECT_EQ(empty.count(), 1);
    EXPECT_FALSE(vm->clearCommand()->canExecute());
    EXPECT_EQ(vm->input(), QStringLiteral("draft"));
}

TEST_F(AssistantViewModelTest, RefreshTellsWhetherTheAssistantIsSetUp) {
    auto vm = Make();
    EXPECT_TRUE(vm->isSetUp());
    EXPECT_EQ(vm->usingText(), QStringLiteral("Anthropic, m-1"));

    // Writes settings for another provider without a key. The view model takes them up at refresh:
    // it names the provider and model but does not count as set up while the key is missing.
    fixture_.SetUp(AssistantProvider::OpenAI, QStringLiteral("gpt-x"), false);
    vm->refresh();
    EXPECT_FALSE(vm->isSetUp());
    EXPECT_EQ(vm->usingText(), QStringLiteral("OpenAI, gpt-x"));

    // A settings file that does not exist is a normal first state: not set up, nothing to name and
    // no error. One that exists but cannot be read is an error, as the next test shows.
    ASSERT_TRUE(QFile::remove(fixture_.SettingsPath()));
    vm->refresh();
    EXPECT_FALSE(vm->isSetUp());
    EXPECT_EQ(vm->usingText(), QString());
    EXPECT_FALSE(vm->hasError());
}

TEST_F(AssistantViewModelTest, UnreadableSettingsFileShowsAsNotSetUpWithItsError) {
    ASSERT_TRUE(QFile::remove(fixture_.SettingsPath()));
    ASSERT_TRUE(QDir().mkpath(fixture_.SettingsPath()));  // a folder where the file should be
    // The error is there without a refresh, so the settings are already read while the view model
    // is made.
    auto vm = Make();
    EXPECT_FALSE(vm->isSetUp());
    // Checks just the opening words, because what follows them can differ with the system and the
    // path.
    EXPECT_TRUE(vm->errorText().startsWith(QStringLiteral("Could not read"))) << vm->errorText().toStdString();

    // Once the file reads again, the error goes.
    ASSERT_TRUE(QDir(fixture_.SettingsPath()).removeRecursively());
    fixture_.SetUp();
    vm->refresh();
    EXPECT_TRUE(vm->isSetUp());
    EXPECT_FALSE(vm->hasError());
}

// The conversation's owner (the main view model, as the application ends) goes while a question
// waits: on an endpoint that took the connection and never answers, on the user's Run, or on an
// action that does not heed a stop (as a preview or scramble a tool started does not), after which
// the loop would ask the model again. The question stops, sends no request and reads nothing more
// of the gone owner, and the conversation goes once it has ended; the peer dropping after that
// resumes nothing.
TEST_F(AssistantViewModelTest, AnOwnerGoingWhileAQuestionWaitsStopsItAndTheConversationGoesAfterIt) {
    enum class Waits { OnTheServer,
                       ForRun,
                       OnAnAction };
    // Both servers serve all three cases, so each case counts its requests from where the case
    // before it left off.
    Tarvelin::Testing::SilentServer silent;
    TestSupport::FakeProviderServer fake;
    // The model asks for one call that only looks, then would answer.
    fake.Reply("/v1/messages", TestSupport::FakeReply{200, "text/event-stream; charset=utf-8", TestSupport::AnthropicStream().ToolUse(0, "toolu_1", "list_tables", {"{}"}).End("tool_use", 9).Body(), {}});
    for (const Waits waits : {Waits::OnTheServer, Waits::ForRun, Waits::OnAnAction}) {
        SCOPED_TRACE(waits == Waits::OnTheServer ? "waiting on the server"
                     : waits == Waits::ForRun    ? "waiting for Run"
                                                 : "waiting on an action");
        // Stays null in the server case, where the endpoint alone says where the question goes.
        std::shared_ptr<IAssistantProvider> provider;
        std::optional<QString> endpoint;
        std::function<std::size_t()> requests;
        if (waits == Waits::OnTheServer) {
            endpoint = silent.HttpsUrl();
            // Takes the number of connections accepted so far when the lambda is made, so the
            // difference is what this case added.
            requests = [&silent, before = silent.Accepted()] { return static_cast<std::size_t>(silent.Accepted() - before); };
        } else if (waits == Waits::ForRun) {
            provider = std::make_shared<ScriptedProvider>();
            auto scripted = std::static_pointer_cast<ScriptedProvider>(provider);
            scripted->ThenCalls(QString(), {CallOf(QStringLiteral("c1"), QStringLiteral("scramble_database"))});
            // Holds the scripted provider itself, so the count can still be read after the
            // conversation and its service are gone.
            requests = [scripted] { return scripted->RequestCount(); };
        } else {
            provider = std::make_shared<Providers::AnthropicProvider>(TestSupport::ProviderClient());
            endpoint = fake.BaseUrl();
            requests = [&fake, before = fake.Requests().size()] { return fake.Requests().size() - before; };
        }
        // Comes after the branches because it writes the endpoint they chose into the settings.
        fixture_.SetUp(AssistantProvider::Anthropic, QStringLiteral("m-1"), true, endpoint);
        // An action that ends only when let go, whatever the question's stop says.
        std::atomic<bool> acting{false};
        // The action reads both flags by reference from other code paths and threads, so it must
        // have ended before this case's scope does.
        std::atomic<bool> letGo{false};
        const AssistantActions actions = AssistantActions::Make(
            Testing::FakeTools(), [&](AssistantCall call, std::stop_token) -> QCoro::Task<QString> {
                acting = true;
                auto wait = [&letGo] {
                    while (!letGo) QThread::msleep(2);
                };
                // The waiting loop runs on a worker, which leaves the UI thread's event loop free;
                // sleeping here would block the very loop that the test runs. The call was taken
                // by value, so its name is still there after the wait.
                co_await Desktop::Worker::Run(std::move(wait));
                co_return call.Name + QStringLiteral(" ran.");
            });
        auto* owner = new Desktop::ViewModelBase;
        // Turns null when the owner is deleted, which lets the context callback notice a read that
        // comes too late.
        QPointer<Desktop::ViewModelBase> ownerAlive(owner);
        // The context is read from the owner, as the application's is.
        auto* vm = new AssistantViewModel(
            fixture_.Service(provider),
            [ownerAlive] {
                EXPECT_TRUE(ownerAlive) << "the context was read from a gone owner";
                return AssistantContext{};
            },
            {}, actions, owner);
        QPointer<AssistantViewModel> alive(vm);
        Start(*vm, QStringLiteral("Which tables hold names?"));
        // The owner may go only once the question has reached the wait under test: a connection
        // accepted, a decision pending or an action begun.
        if (waits == Waits::OnTheServer) ASSERT_TRUE(WaitUntil([&] { return requests() == 1; }));
        else if (waits == Waits::ForRun) ASSERT_TRUE(WaitUntil([&] { return vm->Pending() != nullptr; }));
        else ASSERT_TRUE(WaitUntil([&] { return acting.load(); }));

        delete owner;
        if (waits == Waits::OnAnAction) {
            // The action holds the question, and the conversation with it, until it ends.
            Settle();
            const bool held = alive;
            // Let go before the assertion on held: if that one failed and left the test first, the
            // worker would go on reading a flag that no longer exists.
            letGo = true;
            ASSERT_TRUE(held);
        }
        ASSERT_TRUE(WaitUntil([&] { return !alive; })) << "the question still waits";
        // One request was made before the owner went. In the action's case a second one would
        // follow if the loop carried on with the result after the stop.
        EXPECT_EQ(requests(), 1u) << "a stopped question asked again";
        EXPECT_EQ(acting.load(), waits == Waits::OnAnAction);
        // The stopped question must have closed its connection. Dropping the peer and running the
        // event loop after that shows that nothing is left to be woken by it.
        EXPECT_TRUE(WaitUntil([&] { return silent.Open() == 0; }));
        silent.Drop();
        Settle();
    }
}

}  // namespace
}  // namespace Tarvelin::Assistant
