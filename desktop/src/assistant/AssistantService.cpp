/*
 * Carries a question from the application to an AI model and the answer back. Both question paths,
 * with saved settings or with settings still being typed, meet in Ask, which checks the key,
 * builds the message list, picks the client and runs the call inside Translated. The model list
 * goes the same way without messages. Settings are checked first and the key is found after them,
 * because the provider in the settings decides which key is read.
 */
#include "assistant/AssistantService.h"

#include "assistant/AssistantException.h"
#include "assistant/AssistantPrompt.h"
#include "assistant/Providers/AnthropicProvider.h"
#include "assistant/Providers/OpenAIProvider.h"
#include "base/Error.h"
#include "base/Text.h"
#include "core/Diagnostics/SecretScrubber.h"
#include "core/Http/HttpClient.h"

#include <QUrl>

namespace Tarvelin::Assistant {
namespace {

using Core::Diagnostics::SecretScrubber;

bool IsBlank(const QString& text) { return Text::IsNullOrWhiteSpace(text); }

bool IsQuestionOrAnswer(const AssistantMessage& m) {
    return m.Role == AssistantRole::User || m.Role == AssistantRole::Assistant;
}

// Where the window starts: the last Window entries, reaching back further only to keep a question
// whose own tool calls and results follow it (a blank task means the request carries them back).
std::size_t WindowStart(const std::vector<AssistantMessage>& history, const QString& task) {
    // The size is compared before subtracting, since an unsigned difference would wrap for a short
    // history. With 25 entries the window starts at 5, with 12 at 0.
    std::size_t start = history.size() > static_cast<std::size_t>(AssistantService::Window)
                            ? history.size() - AssistantService::Window
                            : 0;
    if (start == 0 || !IsBlank(task)) return start;
    // Walks back from the newest entry over calls and results to their question. With 30 entries
    // and that question at 4 the start moves from 10 to 4; with it at 27 the start stays at 10.
    // Otherwise a window of calls and results alone would hold no question, and Messages would cut
    // all of it.
    for (std::size_t i = history.size(); i-- > 0;) {
        const AssistantRole role = history[i].Role;
        if (role == AssistantRole::User && !IsBlank(history[i].Text)) return std::min(start, i);
        if (role != AssistantRole::Action && role != AssistantRole::Result) break;
    }
    return start;
}

// Every failure the provider raises, translated into the service's sentences where it has one.
template <class Call>
auto Translated(const AssistantSettings& settings, const std::stop_token& stop, Call call) -> decltype(call()) {
    try {
        return call();
    } catch (const Core::Http::HttpResponseCutError&) {
        // Reached: it had begun to answer. The log keeps the transport's words.
        throw AssistantException(QStringLiteral("The connection to ") + settings.ProviderName() +
                                     QStringLiteral(" was lost during its answer. Try again."),
                                 std::current_exception());
    } catch (const Core::Http::HttpRequestError& e) {
        throw AssistantException(QStringLiteral("Could not reach ") + settings.ProviderName() + QStringLiteral(" at ") +
                                     AssistantService::ShownAddress(settings.EndpointOrDefault()) +
                                     QStringLiteral(": ") + SecretScrubber::Scrub(e.Message()),
                                 std::current_exception());
    } catch (const TimeoutError&) {
        // A stop the caller asked for goes on unchanged; only a wait that ran out by itself
        // becomes a sentence.
        if (stop.stop_requested()) throw;
        throw AssistantException(settings.ProviderName() + QStringLiteral(" took too long to answer."),
                                 std::current_exception());
    } catch (const OperationCancelledError&) {
        if (stop.stop_requested()) throw;
        throw AssistantException(settings.ProviderName() + QStringLiteral(" took too long to answer."),
                                 std::current_exception());
    }
}

void CheckSendable(const QString& key) {
    if (!AssistantSecrets::IsSendable(key)) throw AssistantException(AssistantSecrets::UnsendableMessage());
}

}  // namespace

AssistantService::AssistantService(AssistantSettingsStore settings, AssistantSecrets secrets,
                                   std::shared_ptr<IAssistantProvider> provider)
    : settings_(std::move(settings)), secrets_(std::move(secrets)), override_(std::move(provider)) {}

AssistantSettings AssistantService::Ready() const {
    const std::optional<AssistantSettings> loaded = settings_.Load();
    if (!loaded) {
        throw AssistantException(QStringLiteral(
            "The assistant is not set up. Pick a provider and a model, and save its key, in the assistant's settings."));
    }
    // Load does not check what it read, so a file edited by hand is judged here.
    return loaded->Checked();
}

std::unique_ptr<IAssistantProvider> AssistantService::ProviderFor(AssistantProvider provider) {
    if (provider == AssistantProvider::OpenAI) return std::make_unique<Providers::OpenAIProvider>();
    return std::make_unique<Providers::AnthropicProvider>();
}

QString AssistantService::ShownAddress(const QString& endpoint) {
    const QUrl url(endpoint);
    if (!url.isValid() || url.host().isEmpty()) {
        // Not an address: show what comes before any query or fragment.
        return SecretScrubber::Scrub(endpoint.section(u'?', 0, 0).section(u'#', 0, 0));
    }
    // The address is built up again from four parts, which leaves out a user name, password, query
    // and fragment. A missing port comes as -1, which setPort takes as none.
    QUrl shown;
    shown.setScheme(url.scheme());
    shown.setHost(url.host());
    shown.setPort(url.port());
    shown.setPath(url.path());
    return SecretScrubber::Scrub(shown.toString());
}

QString AssistantService::StoredKey(AssistantProvider provider) const {
    const std::optional<QString> key = secrets_.Store().Get(AssistantSecrets::Key(provider));
    return key ? *key : QString();
}

IAssistantProvider& AssistantService::Provider(AssistantProvider provider,
                                               std::unique_ptr<IAssistantProvider>& made) const {
    if (override_) return *override_;
    // The caller's pointer owns the new client, so it has to outlive the returned reference; with
    // an override it stays empty.
    made = ProviderFor(provider);
    return *made;
}

std::vector<AssistantMessage> AssistantService::Messages(const AssistantRequest& request, const QString& key) {
    const std::vector<AssistantMessage>& history = request.History.Items();
    std::vector<AssistantMessage> list;
    for (std::size_t i = WindowStart(history, request.Task); i < history.size(); ++i) {
        const AssistantMessage& m = history[i];
        // Calls and results stay even with blank text, since a result answers its call by id and
        // losing one would break the pair.
        if (IsQuestionOrAnswer(m) && IsBlank(m.Text)) continue;
        AssistantMessage copy = m;
        copy.Text = SecretScrubber::Scrub(m.Text);
        if (m.Arguments) copy.Arguments = SecretScrubber::Scrub(*m.Arguments);
        list.push_back(std::move(copy));
    }

    // A window can open in the middle of an exchange. Entries before the first question go, so
    // Result, Assistant, User, Assistant becomes User, Assistant; with no question at all the list
    // ends up empty.
    std::size_t front = 0;
    while (front < list.size() && list[front].Role != AssistantRole::User) ++front;
    list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(front));
    // Results straight after the first question have no call ahead of them, so they are taken out
    // until something else follows.
    while (list.size() >= 2 && list[0].Role == AssistantRole::User && list[1].Role == AssistantRole::Result) {
        list.erase(list.begin() + 1);
    }
    // The closing entry is a User entry too, so a question left at the end makes room for it. It
    // goes first because it can hide calls without a result: User, Assistant, Action, User loses
    // its last two.
    if (!list.empty() && list.back().Role == AssistantRole::User) list.pop_back();
    while (!list.empty() && list.back().Role == AssistantRole::Action) list.pop_back();

    QString task = request.Task;
    // The task is blank when the model's tool calls are being answered: the question is already in
    // the history and the results are what is new.
    if (IsBlank(task) && !list.empty() && list.back().Role == AssistantRole::Result) {
        task = QStringLiteral("Carry on with the results of the actions above.");
    }
    list.push_back({AssistantRole::User, AssistantPrompt::ContextBlock(request.Context, task), std::nullopt,
                    std::nullopt, std::nullopt});

    // A key pasted into a question or a tool's arguments must not leave in the body.
    if (!key.isEmpty()) {
        // This runs after the context block is added, so a key in the task or context is covered
        // as well. An empty key is kept out because QString::replace with an empty pattern would
        // put the stars around every character.
        for (AssistantMessage& m : list) {
            m.Text.replace(key, QStringLiteral("***"));
            if (m.Arguments) m.Arguments->replace(key, QStringLiteral("***"));
        }
    }
    return list;
}

AssistantReply AssistantService::AskAsync(const AssistantRequest& request, const AssistantTextCallback& onText,
                                          std::stop_token stop) const {
    const AssistantSettings settings = Ready();
    const QString key = StoredKey(settings.Provider);
    if (key.isEmpty()) {
        throw AssistantException(QStringLiteral("The ") + settings.ProviderName() +
                                 QStringLiteral(" key is not saved. Save it in the assistant's settings."));
    }
    return Ask(settings, key, request, onText, stop);
}

AssistantReply AssistantService::Ask(const AssistantSettings& settings, const QString& key,
                                     const AssistantRequest& request, const AssistantTextCallback& onText,
                                     std::stop_token stop) const {
    // A key typed into the form has not passed through Set, so it is checked here before anything
    // is sent.
    CheckSendable(key);
    const std::vector<AssistantMessage> messages = Messages(request, key);
    std::vector<AssistantAction> actions;
    if (request.Actions) actions = request.Actions->Items();
    std::unique_ptr<IAssistantProvider> made;
    IAssistantProvider& provider = Provider(settings.Provider, made);
    return Translated(settings, stop, [&] {
        return provider.AskAsync(settings, key, AssistantPrompt::SystemPrompt(), messages, actions, onText, stop);
    });
}

QString AssistantService::GivenOrStoredKey(const AssistantSettings& settings, const std::optional<QString>& key) const {
    // A typed key wins over the stored one and is trimmed as Set trims it, so a test tries the
    // very key that saving would store.
    if (key && !IsBlank(*key)) return Text::Trim(*key);
    const QString stored = StoredKey(settings.Provider);
    if (stored.isEmpty()) {
        throw AssistantException(QStringLiteral("The ") + settings.ProviderName() +
                                 QStringLiteral(" key is not saved. Give it, or save it in the assistant's "
                                                "settings."));
    }
    return stored;
}

std::vector<AssistantModel> AssistantService::ModelsAsync(AssistantProvider provider,
                                                          const std::optional<QString>& endpoint,
                                                          const std::optional<QString>& key,
                                                          std::stop_token stop) const {
    // No model is chosen yet at this point; the word "list" fills the member so that the endpoint
    // can go through Checked.
    const AssistantSettings settings = AssistantSettings{provider, endpoint, QStringLiteral("list")}.Checked();
    const QString used = GivenOrStoredKey(settings, key);
    CheckSendable(used);
    std::unique_ptr<IAssistantProvider> made;
    IAssistantProvider& client = Provider(provider, made);
    return Translated(settings, stop, [&] { return client.ListModelsAsync(settings, used, stop); });
}

AssistantRequest AssistantService::TestRequest() {
    // With an empty history and no actions, Messages returns a single entry, the context block
    // with this task.
    AssistantContext context;
    context.Tool = QStringLiteral("Tarvelin");
    return AssistantRequest{context, {}, QStringLiteral("Reply with the single word OK."), std::nullopt};
}

AssistantReply AssistantService::TestAsync(std::stop_token stop) const {
    return AskAsync(TestRequest(), AssistantTextCallback(), stop);
}

AssistantReply AssistantService::TestAsync(const AssistantSettings& settings, const std::optional<QString>& key,
                                           std::stop_token stop) const {
    const AssistantSettings checked = settings.Checked();
    return Ask(checked, GivenOrStoredKey(checked, key), TestRequest(), AssistantTextCallback(), stop);
}

}  // namespace Tarvelin::Assistant
