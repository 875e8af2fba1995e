#pragma once

// A scripted provider, fake tools and a service over a temporary folder and an in-memory key
// store, shared by the tests of the conversation and the settings window.
#include "assistant/AssistantService.h"
#include "assistant-views/AssistantActions.h"
#include "FakeSecretStore.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Tarvelin::Assistant::Testing {

// Runs the event loop until the predicate holds or five seconds have passed.
inline bool WaitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 1000 && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done()) QThread::msleep(5);
    }
    return done();
}

// Lets queued calls run for a while, for checks that something did not happen.
inline void Settle(int milliseconds = 50) {
    for (int i = 0; i < milliseconds / 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
}

// Answers each request with the next scripted step, on the worker that asks, and records what it
// was sent. Without a step left it gives a plain "Done." answer.
class ScriptedProvider : public IAssistantProvider {
public:
    using Step = std::function<AssistantReply(const std::vector<AssistantMessage>& messages,
                                              const AssistantTextCallback& onText, std::stop_token stop)>;

    AssistantReply AskAsync(const AssistantSettings&, const QString& key, const QString&,
                            const std::vector<AssistantMessage>& messages, const std::vector<AssistantAction>& actions,
                            const AssistantTextCallback& onText, std::stop_token stop) override {
        Step step;
        {
            std::lock_guard lock(mutex);
            requests.push_back(messages);
            offered.push_back(actions);
            keys.push_back(key);
            threads.push_back(QThread::currentThread());
            if (!steps.empty()) {
                step = steps.front();
                steps.erase(steps.begin());
            }
        }
        if (!step) return Answer(QStringLiteral("Done."));
        return step(messages, onText, stop);
    }

    std::vector<AssistantModel> ListModelsAsync(const AssistantSettings&, const QString&, std::stop_token) override {
        return {};
    }

    void Then(Step step) {
        std::lock_guard lock(mutex);
        steps.push_back(std::move(step));
    }
    // A final answer.
    void ThenAnswer(const QString& text) {
        Then([text](auto&, auto&, auto) { return Answer(text); });
    }
    // A final answer streamed a piece at a time: piece i (and, after the last, the end) goes out
    // only once `allowed` is above i, so a test lets each through when what came before is on show.
    void ThenPiecesAsAllowed(QStringList pieces, QString final, std::atomic<int>& allowed) {
        Then([pieces, final, &allowed](auto&, const AssistantTextCallback& onText, std::stop_token stop) {
            for (int i = 0; i <= pieces.size(); ++i) {
                while (allowed.load() <= i && !stop.stop_requested()) QThread::msleep(2);
                if (i < pieces.size()) onText(pieces[i]);
            }
            return Answer(final);
        });
    }
    // A reply with calls and the text that came with them.
    void ThenCalls(const QString& text, std::vector<AssistantCall> calls) {
        Then([text, calls](auto&, auto&, auto) { return WithCalls(text, calls); });
    }
    std::size_t RequestCount() {
        std::lock_guard lock(mutex);
        return requests.size();
    }

    static AssistantReply Answer(const QString& text) {
        return AssistantReply{text, QStringLiteral("fake-model"), 1, 1, std::nullopt, false, std::nullopt};
    }
    static AssistantReply WithCalls(const QString& text, std::vector<AssistantCall> calls) {
        AssistantReply reply = Answer(text);
        reply.StopReason = QStringLiteral("tool_use");
        reply.Calls = SharedList<AssistantCall>(std::move(calls));
        return reply;
    }

    std::mutex mutex;
    std::vector<Step> steps;
    std::vector<std::vector<AssistantMessage>> requests;
    std::vector<std::vector<AssistantAction>> offered;
    std::vector<QString> keys;
    std::vector<QThread*> threads;
};

// The two kinds of tool: one that only looks, and the one that changes data.
inline std::vector<AssistantAction> FakeTools() {
    return {
        {QStringLiteral("list_tables"), QStringLiteral("Lists the tables."), QStringLiteral("{\"type\":\"object\"}"), false},
        {QStringLiteral("scramble_database"), QStringLiteral("Scrambles the database."),
         QStringLiteral("{\"type\":\"object\"}"), true},
    };
}

// Records the calls it runs and answers "<name> ran.", or what `answer` gives.
struct FakeRunner {
    std::vector<AssistantCall> ran;
    std::function<QString(const AssistantCall&)> answer;

    AssistantActions Actions() {
        return AssistantActions::Make(FakeTools(), [this](AssistantCall call, std::stop_token) -> QCoro::Task<QString> {
            ran.push_back(call);
            co_return answer ? answer(call) : call.Name + QStringLiteral(" ran.");
        });
    }
};

// A service over assistant.json in a temporary folder and an in-memory key store, answering
// through the given provider.
struct ServiceFixture {
    QTemporaryDir dir;
    std::shared_ptr<FakeSecretStore> store = std::make_shared<FakeSecretStore>();

    QString SettingsPath() const { return dir.filePath(QStringLiteral("assistant.json")); }

    std::shared_ptr<const AssistantService> Service(std::shared_ptr<IAssistantProvider> provider = nullptr) {
        return std::make_shared<const AssistantService>(AssistantSettingsStore(SettingsPath()), AssistantSecrets(store),
                                                        std::move(provider));
    }
    // Saved settings for the provider and, unless told otherwise, its key.
    void SetUp(AssistantProvider provider = AssistantProvider::Anthropic, const QString& model = QStringLiteral("m-1"),
               bool withKey = true, const std::optional<QString>& endpoint = std::nullopt) {
        AssistantSettingsStore(SettingsPath()).Save(AssistantSettings{provider, endpoint, model});
        if (withKey) AssistantSecrets(store).Set(provider, QStringLiteral("sk-test-key"));
    }
};

}  // namespace Tarvelin::Assistant::Testing
