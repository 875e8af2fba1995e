/*
 * Checks a question's path through the service: settings and key are read and checked, the history
 * is reduced to a conversation that can be sent, the provider is called, and what it throws
 * becomes a sentence or passes on. FakeProvider stands at the far end, recording what arrives and
 * answering or throwing as told. The fixture holds the settings folder, the secret store and the
 * provider, and builds a new service on them for each call, so what one call saves the next one
 * sees. The conversation rules, the shown address and the choice of provider are tested through
 * static functions without the fixture.
 */
#include "assistant/AssistantException.h"
#include "assistant/AssistantPrompt.h"
#include "assistant/AssistantService.h"
#include "assistant/Providers/AnthropicProvider.h"
#include "assistant/Providers/OpenAIProvider.h"
#include "base/Error.h"
#include "common/QtPrinters.h"
#include "core/Http/HttpClient.h"
#include "FakeSecretStore.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace Tarvelin::Assistant {
namespace {

// Records what the service hands over and answers as told, without any network.
class FakeProvider : public IAssistantProvider {
public:
    // One recorded call. The fields are copies, so a test can read them after the service and the
    // references it passed are gone.
    struct Ask {
        AssistantSettings settings;
        QString key;
        QString systemPrompt;
        std::vector<AssistantMessage> messages;
        std::vector<AssistantAction> actions;
        // Only whether a callback was given is kept, which is what tells a streamed question from
        // a plain test of the settings.
        bool hadCallback = false;
    };

    AssistantReply AskAsync(const AssistantSettings& settings, const QString& key, const QString& systemPrompt,
                            const std::vector<AssistantMessage>& messages, const std::vector<AssistantAction>& actions,
                            const AssistantTextCallback& onText, std::stop_token) override {
        // The call is recorded before anything can throw, so an empty asks means that the service
        // stopped earlier, not that the provider failed.
        asks.push_back({settings, key, systemPrompt, messages, actions, static_cast<bool>(onText)});
        // A set fail is expected to throw; if it returned, the normal answer would follow.
        if (fail) fail();
        // The callback is called without a check, so a test that sets pieces must also pass one.
        // Without pieces the loop does nothing, and the reply's text is empty.
        for (const QString& piece : pieces) onText(piece);
        return AssistantReply{pieces.join(QString()), QStringLiteral("fake-model"), 1, 2, std::nullopt, false, {}};
    }
    std::vector<AssistantModel> ListModelsAsync(const AssistantSettings& settings, const QString& key,
                                                std::stop_token) override {
        // Recorded before the failure for the same reason as a question. The pair holds the
        // settings and the key as the service passed them.
        lists.push_back({settings, key});
        if (fail) fail();
        return {AssistantModel{QStringLiteral("m1"), QStringLiteral("Model one"), std::nullopt}};
    }

    std::vector<Ask> asks;
    std::vector<std::pair<AssistantSettings, QString>> lists;
    QStringList pieces;
    // Empty by default, which means success. Tests set it to a lambda that throws the failure
    // under test, and it stays in force for later calls until it is replaced.
    std::function<void()> fail;
};

// GoogleTest makes a new fixture object for each test, so no settings file, key or recorded call
// carries over from one test to another.
class AssistantServiceTest : public testing::Test {
protected:
    // Nothing a test relies on lives in the service itself: it comes back by value, and the file,
    // the store and the provider behind it outlast it.
    AssistantService Service() {
        return AssistantService(AssistantSettingsStore(dir_.filePath(QStringLiteral("assistant.json"))),
                                AssistantSecrets(store_), provider_);
    }
    void SaveSettings(AssistantProvider provider = AssistantProvider::Anthropic,
                      std::optional<QString> endpoint = std::nullopt) {
        // Saves through the real settings store, so the file has the form the service reads back.
        Service().Settings().Save({provider, std::move(endpoint), QStringLiteral("the-model")});
    }
    void SaveKey(AssistantProvider provider, const QString& key) {
        // Puts the key straight into the fake's values, past its counted writes. That is why tests
        // can use this helper and still expect sets to be 0.
        store_->values.insert(AssistantSecrets::Key(provider), key);
    }
    // Returns the sentence of an AssistantException, or a fixed text when nothing was thrown, so a
    // missing failure shows up as a plain mismatch. Other exception types are not caught here; the
    // test of a requested stop uses EXPECT_THROW for that reason.
    QString AskFailure(const AssistantRequest& request = {}, std::stop_token stop = {}) {
        try {
            Service().AskAsync(request, {}, stop);
        } catch (const AssistantException& e) {
            return e.Message();
        }
        return QStringLiteral("(no failure)");
    }

    // The folder and the settings file in it are removed when the fixture is destroyed.
    QTemporaryDir dir_;
    // Shared with each service built, so a test can change the keys and look at the writes from
    // outside.
    std::shared_ptr<Testing::FakeSecretStore> store_ = std::make_shared<Testing::FakeSecretStore>();
    std::shared_ptr<FakeProvider> provider_ = std::make_shared<FakeProvider>();
};

// History entries written compactly: U user, A assistant, X action, R result, then ":" and the text.
SharedList<AssistantMessage> History(const QStringList& entries) {
    std::vector<AssistantMessage> list;
    for (const QString& e : entries) {
        // Skips the letter and the colon, so an entry needs at least its letter; R: alone gives an
        // empty text.
        const QString text = e.mid(2);
        switch (e[0].unicode()) {
            case 'U': list.push_back({AssistantRole::User, text, {}, {}, {}}); break;
            case 'A': list.push_back({AssistantRole::Assistant, text, {}, {}, {}}); break;
            // The text doubles as the call's id, so Compact, which prints only texts, also shows
            // which call a message belongs to. The action's name and arguments are fixed.
            case 'X': list.push_back({AssistantRole::Action, text, text, QStringLiteral("list_tables"), QStringLiteral("{}")}); break;
            default: list.push_back({AssistantRole::Result, text, text, {}, {}}); break;
        }
    }
    return SharedList<AssistantMessage>(std::move(list));
}

// The messages sent, compactly; the closing context entry as "C:" and its task.
QStringList Compact(const std::vector<AssistantMessage>& messages) {
    QStringList out;
    for (const AssistantMessage& m : messages) {
        // The last message is recognised by its address, not its content, so an earlier message
        // with the same text is not mistaken for it. This works only because the loop variable is
        // a reference.
        if (&m == &messages.back()) {
            const QString block = m.Text;
            // The line feed, the label and its blank are 7 characters. In CONTEXT, an empty Tool
            // line and Task: Hi, the search finds 14 and the end marker stands at 23, so the text
            // starts at 21 and is 23 - 14 - 7 = 2 long.
            const qsizetype task = block.indexOf(QStringLiteral("\nTask: "));
            out << QStringLiteral("C:") + block.mid(task + 7, block.indexOf(QStringLiteral("\nEND CONTEXT")) - task - 7);
            continue;
        }
        // Indexed by the number of the role, so the letters must stand in the order of the
        // enumerators: User, Assistant, Action, Result.
        const char* letters = "UAXR";
        out << QChar::fromLatin1(letters[static_cast<int>(m.Role)]) + QStringLiteral(":") + m.Text;
    }
    return out;
}

TEST(AssistantServiceMessages, WindowTable) {
    // Takes the place of a blank task when the conversation ends with results; a blank task after
    // anything else stays blank.
    const QString carryOn = QStringLiteral("Carry on with the results of the actions above.");
    // 25 entries: U:q1 A:a1 ... alternating, the last 20 start at an answer.
    QStringList longHistory;
    // Makes 26 entries, of which the last is then removed. The last 20 of the remaining 25 are
    // A:a3, the nine pairs from 4 to 12, and U:q13.
    for (int i = 1; i <= 13; ++i) longHistory << QStringLiteral("U:q%1").arg(i) << QStringLiteral("A:a%1").arg(i);
    longHistory.removeLast();  // 25 entries, ending with the unanswered U:q13
    // The window starts at A:a3, which goes as it does not follow a question; U:q13 gets no answer.
    QStringList longSent;
    for (int i = 4; i <= 12; ++i) longSent << QStringLiteral("U:q%1").arg(i) << QStringLiteral("A:a%1").arg(i);
    longSent << QStringLiteral("C:next");

    // These are 27 entries, so a plain window of 20 would begin at X:c3 and lose the question and
    // two calls with their results. The expected list shows that the window reaches back to the
    // question, while the finished exchange before it is left out.
    QStringList twelveCalls{QStringLiteral("U:earlier"), QStringLiteral("A:done"), QStringLiteral("U:question")};
    for (int i = 1; i <= 12; ++i) twelveCalls << QStringLiteral("X:c%1").arg(i) << QStringLiteral("R:r%1").arg(i);
    QStringList twelveSent{QStringLiteral("U:question")};
    for (int i = 1; i <= 12; ++i) twelveSent << QStringLiteral("X:c%1").arg(i) << QStringLiteral("R:r%1").arg(i);
    twelveSent << QStringLiteral("C:") + carryOn;

    // Some rows depend on the order of the rules. With U:q, X:c1, X:c2 the question is not last
    // when unanswered questions are removed, so it stays; the calls without results go afterwards.
    // The other order would drop the question too.
    const struct {
        const char* name;
        QStringList history;
        QString task;
        QStringList sent;
    } cases[] = {
        {"empty history", {}, QStringLiteral("Hi"), {"C:Hi"}},
        {"25 entries: only the last 20 count", longHistory, QStringLiteral("next"), longSent},
        {"an answer and a result at the front are dropped", {"A:old", "R:old", "U:q", "A:a"}, QStringLiteral("t"), {"U:q", "A:a", "C:t"}},
        {"a result right after a question is dropped", {"U:q", "R:r", "A:a"}, QStringLiteral("t"), {"U:q", "A:a", "C:t"}},
        {"an unanswered question at the end is not sent", {"U:q", "A:a", "U:lost"}, QStringLiteral("t"), {"U:q", "A:a", "C:t"}},
        {"results with a blank task carry on", {"U:q", "X:c1", "R:r1"}, QStringLiteral("  "), {"U:q", "X:c1", "R:r1", "C:" + carryOn}},
        {"calls without results are dropped after the trailing-question rule; a blank task stays blank",
         {"U:q", "X:c1", "X:c2"},
         QString(),
         {"U:q", "C:"}},
        {"blank questions and answers skipped, blank results kept", {"U:q", "A: ", "X:c1", "R:", "U:\t", "A:a"}, QStringLiteral("t"), {"U:q", "X:c1", "R:", "A:a", "C:t"}},
        {"a question with twelve calls keeps the question and every result", twelveCalls, QString(), twelveSent},
    };
    for (const auto& c : cases) {
        AssistantRequest request{{}, History(c.history), c.task, std::nullopt};
        // Messages is static and needs no settings, key store or provider, so the rows test the
        // reduction of the history alone.
        EXPECT_EQ(Compact(AssistantService::Messages(request)), c.sent) << c.name;
    }
}

TEST(AssistantServiceMessages, TextsAndArgumentsAreScrubbedAndTheKeyMaskedEverywhere) {
    // Two kinds of secret are mixed here: those recognised by their surroundings, a Bearer header
    // and a password field, and the key itself, which stands in plain words and under the harmless
    // name note.
    std::vector<AssistantMessage> history{
        {AssistantRole::User, QStringLiteral("Use Authorization: Bearer abc.def.ghi and sk-live-123"), {}, {}, {}},
        {AssistantRole::Action, QString(), QStringLiteral("c1"), QStringLiteral("show_table"),
         QStringLiteral("{\"password\": \"hunter2\", \"note\": \"sk-live-123\"}")},
        {AssistantRole::Result, QStringLiteral("ok"), QStringLiteral("c1"), {}, {}},
    };
    const AssistantRequest request{{}, SharedList<AssistantMessage>(history), QStringLiteral("my key is sk-live-123"), std::nullopt};
    // The key is passed in so that it can be found literally, wherever it stands and whatever is
    // around it.
    const auto sent = AssistantService::Messages(request, QStringLiteral("sk-live-123"));
    // Three history entries and the closing context block. The loop below indexes nothing, but the
    // checks after it do, so a wrong size must end the test here.
    ASSERT_EQ(sent.size(), 4u);
    for (const AssistantMessage& m : sent) {
        EXPECT_FALSE(m.Text.contains(QStringLiteral("sk-live-123"))) << m.Text.toStdString();
        EXPECT_FALSE(m.Text.contains(QStringLiteral("abc.def.ghi"))) << m.Text.toStdString();
        // Arguments are absent on messages that are not calls, so those count as empty texts.
        EXPECT_FALSE(m.Arguments.value_or(QString()).contains(QStringLiteral("hunter2")));
        EXPECT_FALSE(m.Arguments.value_or(QString()).contains(QStringLiteral("sk-live-123")));
    }
    EXPECT_TRUE(sent[0].Text.contains(QStringLiteral("and ***")));
    // The id and the name of the call pass unchanged, since the result that follows refers to the
    // call by that id.
    EXPECT_EQ(sent[1].CallId, QStringLiteral("c1"));
    EXPECT_EQ(sent[1].Action, QStringLiteral("show_table"));
    // The last message is the context block, so the task is masked as well as the history.
    EXPECT_TRUE(sent[3].Text.contains(QStringLiteral("Task: my key is ***")));
}

TEST_F(AssistantServiceTest, WithoutSettingsNothingIsSentAndTheSentencePointsToTheSettings) {
    // The first ask finds no settings file at all; the second finds one that names an unknown
    // provider. Both give the same sentence.
    EXPECT_EQ(AskFailure(), QStringLiteral("The assistant is not set up. Pick a provider and a model, and save its "
                                           "key, in the assistant's settings."));
    QFile f(dir_.filePath(QStringLiteral("assistant.json")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\"provider\": \"gemini\", \"model\": \"m\"}");
    f.close();
    // A key is present for the second ask, so a missing key cannot be what stops it.
    SaveKey(AssistantProvider::Anthropic, QStringLiteral("sk-1"));
    EXPECT_EQ(AskFailure(), QStringLiteral("The assistant is not set up. Pick a provider and a model, and save its "
                                           "key, in the assistant's settings."));
    EXPECT_TRUE(provider_->asks.empty());
}

TEST_F(AssistantServiceTest, WithoutAKeyNothingIsSentAndTheSentenceNamesTheProvider) {
    SaveSettings(AssistantProvider::OpenAI);
    // The key is stored for the provider that is not chosen. The sentence shows that it is looked
    // up by the provider in the settings and that another provider's key is not used instead.
    SaveKey(AssistantProvider::Anthropic, QStringLiteral("sk-other"));
    EXPECT_EQ(AskFailure(), QStringLiteral("The OpenAI key is not saved. Save it in the assistant's settings."));
    EXPECT_TRUE(provider_->asks.empty());
}

TEST_F(AssistantServiceTest, SettingsSavedBadAreRefusedWithTheirSentenceBeforeSending) {
    // The file is written directly, without the settings store, so the http endpoint is on disk
    // when the service reads it, and the check has to happen on asking.
    QFile f(dir_.filePath(QStringLiteral("assistant.json")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\"provider\": \"anthropic\", \"endpoint\": \"http://gw.example.com\", \"model\": \"m\"}");
    f.close();
    SaveKey(AssistantProvider::Anthropic, QStringLiteral("sk-1"));
    EXPECT_EQ(AskFailure(), QStringLiteral("The endpoint must start with https://, so the key and your schema never "
                                           "travel in the clear."));
    EXPECT_TRUE(provider_->asks.empty());
}

TEST_F(AssistantServiceTest, AStoredKeyWithALineBreakIsNeverSent) {
    SaveSettings();
    // The key goes into the store as it is, so its line break is still there when the service
    // reads it, and the refusal has to come from the asking side.
    SaveKey(AssistantProvider::Anthropic, QStringLiteral("sk-1\r\nX-Other: 1"));
    EXPECT_EQ(AskFailure(), AssistantSecrets::UnsendableMessage());
    EXPECT_TRUE(provider_->asks.empty());
}

TEST_F(AssistantServiceTest, AskHandsTheProviderCheckedSettingsKeyPromptMessagesAndActions) {
    // The endpoint is saved with a slash at its end and expected without one below, so the
    // provider gets the address in its checked form.
    SaveSettings(AssistantProvider::OpenAI, QStringLiteral("https://gw.example.com/"));
    SaveKey(AssistantProvider::OpenAI, QStringLiteral("sk-1"));
    provider_->pieces = {QStringLiteral("Hel"), QStringLiteral("lo")};
    QStringList seen;
    AssistantContext context;
    context.Tool = QStringLiteral("Tarvelin SQL Obscuron");
    const AssistantRequest request{context, History({"U:q", "A:a"}), QStringLiteral("Why?"),
                                   SharedList<AssistantAction>{AssistantAction{QStringLiteral("list_tables"),
                                                                               QStringLiteral("Lists."),
                                                                               QStringLiteral("{}"), false}}};
    // The service passes the pieces on in order while the provider runs, and then returns the
    // whole reply; the two pieces therefore appear both in seen and, joined, in Text.
    const AssistantReply reply = Service().AskAsync(request, [&](const QString& piece) { seen << piece; }, {});
    EXPECT_EQ(reply.Text, QStringLiteral("Hello"));
    EXPECT_EQ(seen, (QStringList{"Hel", "lo"}));
    // An assertion rather than an expectation, because the next line would index an empty vector
    // if nothing had been asked.
    ASSERT_EQ(provider_->asks.size(), 1u);
    const auto& ask = provider_->asks[0];
    EXPECT_EQ(ask.settings, (AssistantSettings{AssistantProvider::OpenAI, QStringLiteral("https://gw.example.com"),
                                               QStringLiteral("the-model")}));
    EXPECT_EQ(ask.key, QStringLiteral("sk-1"));
    EXPECT_EQ(ask.systemPrompt, AssistantPrompt::SystemPrompt());
    EXPECT_EQ(Compact(ask.messages), (QStringList{"U:q", "A:a", "C:Why?"}));
    ASSERT_EQ(ask.actions.size(), 1u);
    EXPECT_EQ(ask.actions[0].Name, QStringLiteral("list_tables"));
}

TEST_F(AssistantServiceTest, TheTestSendsExactlyOneMessageAndNoActions) {
    SaveSettings();
    SaveKey(AssistantProvider::Anthropic, QStringLiteral("sk-1"));
    // The argument is an empty stop token; this form of the test takes settings and key from where
    // they are stored.
    Service().TestAsync({});
    ASSERT_EQ(provider_->asks.size(), 1u);
    const auto& ask = provider_->asks[0];
    ASSERT_EQ(ask.messages.size(), 1u);
    // The single message is the smallest context block, without history, connection or sections,
    // so testing the settings sends nothing about the user's database.
    EXPECT_EQ(ask.messages[0], (AssistantMessage{AssistantRole::User,
                                                 QStringLiteral("CONTEXT\nTool: Tarvelin\nTask: Reply with the single "
                                                                "word OK.\nEND CONTEXT"),
                                                 std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_TRUE(ask.actions.empty());
    EXPECT_FALSE(ask.hadCallback);
}

TEST_F(AssistantServiceTest, TheTestOfUnsavedSettingsUsesTheTypedOrStoredKeyAndWritesNothing) {
    SaveKey(AssistantProvider::OpenAI, QStringLiteral("sk-stored"));
    // The blanks and the slash are as a user might type them. The provider must receive the same
    // as form.Checked() gives, so the trimming cannot be left to the saving.
    const AssistantSettings form{AssistantProvider::OpenAI, QStringLiteral(" https://gw.example/v1/ "), QStringLiteral(" gpt-x ")};
    // The typed key wins over the stored one and is trimmed; the call after it, without a typed
    // key, falls back to the stored one.
    Service().TestAsync(form, QStringLiteral("  sk-typed "), {});
    Service().TestAsync(form, std::nullopt, {});
    ASSERT_EQ(provider_->asks.size(), 2u);
    EXPECT_EQ(provider_->asks[0].key, QStringLiteral("sk-typed"));
    EXPECT_EQ(provider_->asks[1].key, QStringLiteral("sk-stored"));
    EXPECT_EQ(provider_->asks[0].settings, form.Checked());
    EXPECT_EQ(provider_->asks[0].messages.size(), 1u);
    // The path is asked of a new service, and neither that nor the two tests before it may have
    // created the file.
    EXPECT_FALSE(QFile::exists(Service().Settings().Path()));
    EXPECT_EQ(store_->sets, 0);

    // No key at all, or a form that does not pass its check: nothing is sent.
    const AssistantSettings anthropic{AssistantProvider::Anthropic, std::nullopt, QStringLiteral("m")};
    // Only an OpenAI key is stored, so Anthropic has none. The next case has a key but a blank
    // model, which the check of the settings refuses.
    EXPECT_THROW(Service().TestAsync(anthropic, std::nullopt, {}), AssistantException);
    EXPECT_THROW(Service().TestAsync({AssistantProvider::OpenAI, std::nullopt, QStringLiteral(" ")}, QStringLiteral("k"), {}),
                 AssistantException);
    // Still the two calls from above, so both refusals came before the provider.
    EXPECT_EQ(provider_->asks.size(), 2u);
}

TEST_F(AssistantServiceTest, ProviderFailuresBecomeSentencesOrPassAsTheyAre) {
    // The port and the path are there to show that the sentence about an unreachable provider
    // repeats the whole address, not only the host.
    SaveSettings(AssistantProvider::Anthropic, QStringLiteral("https://gw.example.com:8443/ai"));
    SaveKey(AssistantProvider::Anthropic, QStringLiteral("sk-1"));

    provider_->fail = [] {
        throw Core::Http::HttpRequestError(QStringLiteral("Connection refused; Password=hunter2"));
    };
    // Written out instead of using AskFailure, because the cause inside the exception is checked
    // as well as the sentence. The transport's own text is part of that sentence and is scrubbed
    // like any other.
    try {
        Service().AskAsync({}, {}, {});
        FAIL() << "no failure";
    } catch (const AssistantException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Could not reach Anthropic at https://gw.example.com:8443/ai: Connection "
                                              "refused; Password=***"));
        EXPECT_TRUE(e.Inner());
    }

    // The transport's wording is dropped here: a time-out gets one fixed sentence with the
    // provider's name.
    provider_->fail = [] { throw TimeoutError(QStringLiteral("The request timed out.")); };
    EXPECT_EQ(AskFailure(), QStringLiteral("Anthropic took too long to answer."));
    provider_->fail = [] { throw OperationCancelledError(QStringLiteral("Cancelled.")); };
    EXPECT_EQ(AskFailure(), QStringLiteral("Anthropic took too long to answer."))
        << "a cancellation the caller did not ask for is the client's time-out";

    // The provider still throws the cancellation set above, but now the caller's token is stopped.
    // The same exception then has to pass through untranslated, so the token decides between a
    // time-out and a cancellation.
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(Service().AskAsync({}, {}, stopped.get_token()), OperationCancelledError);

    // A failure that is already a sentence for the user must not be wrapped again, or it would
    // name the provider twice.
    provider_->fail = [] { throw AssistantException(QStringLiteral("Anthropic refused the key: bad.")); };
    EXPECT_EQ(AskFailure(), QStringLiteral("Anthropic refused the key: bad."));
}

TEST(AssistantServiceAddress, ShowsSchemeHostPortAndPathOnly) {
    // The user name, password, query and fragment are left out, because this address ends up in
    // messages and any of them can carry a secret. In the second case no slash is added where
    // there is no path.
    EXPECT_EQ(AssistantService::ShownAddress(QStringLiteral("https://user:pw@gw.example.com:8443/ai/v1?key=sk#x")),
              QStringLiteral("https://gw.example.com:8443/ai/v1"));
    EXPECT_EQ(AssistantService::ShownAddress(QStringLiteral("https://api.example.com")),
              QStringLiteral("https://api.example.com"));
}

TEST_F(AssistantServiceTest, ModelsUseATypedKeyTrimmedWithoutStoringIt) {
    SaveKey(AssistantProvider::OpenAI, QStringLiteral("sk-saved"));
    // No settings are saved in this test: the provider, endpoint and key come from the arguments,
    // so models can be listed before anything is stored.
    const auto models = Service().ModelsAsync(AssistantProvider::OpenAI, QStringLiteral(" https://gw.example.com/ "),
                                              QStringLiteral("  sk-typed \n"), {});
    ASSERT_EQ(models.size(), 1u);
    ASSERT_EQ(provider_->lists.size(), 1u);
    EXPECT_EQ(provider_->lists[0].second, QStringLiteral("sk-typed"));
    // The settings handed over carry the text list as their model, since no model has been picked
    // when the list is asked for.
    EXPECT_EQ(provider_->lists[0].first,
              (AssistantSettings{AssistantProvider::OpenAI, QStringLiteral("https://gw.example.com"),
                                 QStringLiteral("list")}));
    EXPECT_EQ(store_->sets, 0);
    EXPECT_EQ(store_->values.value(AssistantSecrets::Key(AssistantProvider::OpenAI)), QStringLiteral("sk-saved"));

    // A typed key of blanks counts as none, so the saved key is used.
    Service().ModelsAsync(AssistantProvider::OpenAI, std::nullopt, QStringLiteral(" "), {});
    EXPECT_EQ(provider_->lists[1].second, QStringLiteral("sk-saved"));
}

TEST_F(AssistantServiceTest, ModelsWithoutAnyKeyOrWithABadEndpointSendNothing) {
    // Like AskFailure, but for the list of models. Both returns give a QString, which they must,
    // as the lambda's return type is deduced from them.
    const auto failure = [&](std::optional<QString> endpoint) {
        try {
            Service().ModelsAsync(AssistantProvider::Anthropic, std::move(endpoint), std::nullopt, {});
        } catch (const AssistantException& e) {
            return e.Message();
        }
        return QStringLiteral("(no failure)");
    };
    EXPECT_EQ(failure(std::nullopt),
              QStringLiteral("The Anthropic key is not saved. Give it, or save it in the assistant's settings."));
    // No key is saved here either, yet the sentence is about the endpoint, so the endpoint is
    // checked before the key is looked up.
    EXPECT_EQ(failure(QStringLiteral("gateway")), QStringLiteral("The endpoint is not an address: gateway"));
    EXPECT_TRUE(provider_->lists.empty());
}

TEST_F(AssistantServiceTest, ModelListFailuresAreTranslatedWithTheListsAddress) {
    SaveKey(AssistantProvider::OpenAI, QStringLiteral("sk-1"));
    provider_->fail = [] { throw Core::Http::HttpRequestError(QStringLiteral("Could not resolve host.")); };
    try {
        // With no endpoint given the sentence must name the provider's default address. It is
        // taken from DefaultEndpointOf, so a changed default does not break this test.
        Service().ModelsAsync(AssistantProvider::OpenAI, std::nullopt, std::nullopt, {});
        FAIL() << "no failure";
    } catch (const AssistantException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Could not reach OpenAI at ") +
                                   AssistantSettings::DefaultEndpointOf(AssistantProvider::OpenAI) +
                                   QStringLiteral(": Could not resolve host."));
    }
}

TEST(AssistantServiceProviders, OpenAIForOpenAIAndAnthropicForAnythingElse) {
    // The pointer belongs to the object returned by ProviderFor and is only compared with null
    // within the same statement; it must not be kept beyond that.
    EXPECT_NE(dynamic_cast<Providers::OpenAIProvider*>(AssistantService::ProviderFor(AssistantProvider::OpenAI).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<Providers::AnthropicProvider*>(
                  AssistantService::ProviderFor(AssistantProvider::Anthropic).get()),
              nullptr);
    // The number 5 stands for a value that is none of the named providers; it must still give a
    // usable provider, not null.
    EXPECT_NE(dynamic_cast<Providers::AnthropicProvider*>(
                  AssistantService::ProviderFor(static_cast<AssistantProvider>(5)).get()),
              nullptr);
}

}  // namespace
}  // namespace Tarvelin::Assistant
