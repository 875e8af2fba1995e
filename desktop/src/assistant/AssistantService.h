#pragma once

#include "assistant/AssistantRecords.h"
#include "assistant/AssistantSecrets.h"
#include "assistant/AssistantSettings.h"
#include "assistant/AssistantSettingsStore.h"
#include "assistant/Providers/IAssistantProvider.h"

#include <QString>

#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace Tarvelin::Assistant {

// The one way the application talks to an AI model: checks that the assistant is set up, reads
// the key, turns a request into the bounded, scrubbed message list closed by the CONTEXT block,
// asks the provider and turns transport failures into sentences. Keeps nothing between calls:
// every call reads the settings file and the key afresh. Every call blocks its worker.
class AssistantService {
public:
    // The provider override, when given, answers every question and model list whatever the
    // settings name (the application gives none).
    AssistantService(AssistantSettingsStore settings, AssistantSecrets secrets,
                     std::shared_ptr<IAssistantProvider> provider = nullptr);

    const AssistantSettingsStore& Settings() const { return settings_; }
    const AssistantSecrets& Secrets() const { return secrets_; }

    // One round trip to the model. The callback gets each piece of answer text on this thread,
    // in order. Throws AssistantException with a sentence when the assistant is not set up, no
    // key is saved, the provider cannot be reached or takes too long, or the provider refuses;
    // OperationCancelledError when stop was requested.
    AssistantReply AskAsync(const AssistantRequest& request, const AssistantTextCallback& onText,
                            std::stop_token stop) const;
    // The provider's model list, with the given key trimmed (never stored) or else the saved one.
    std::vector<AssistantModel> ModelsAsync(AssistantProvider provider, const std::optional<QString>& endpoint,
                                            const std::optional<QString>& key, std::stop_token stop) const;
    // Asks the saved model for the one word OK.
    AssistantReply TestAsync(std::stop_token stop) const;
    // Asks for the one word OK with settings and a key that are not saved yet (the settings
    // window's form): the given key trimmed, else the stored one. Writes nothing.
    AssistantReply TestAsync(const AssistantSettings& settings, const std::optional<QString>& key,
                             std::stop_token stop) const;

    // The messages sent for a request: the last 20 entries of the history (more when the current
    // question's own tool calls would be cut), cleaned, scrubbed, and closed by the context entry.
    // A non-empty key is replaced by "***" wherever it appears.
    static std::vector<AssistantMessage> Messages(const AssistantRequest& request, const QString& key = QString());
    // The saved settings, checked. Throws AssistantException when there are none or they fail
    // the check.
    AssistantSettings Ready() const;
    // A new client of the provider: OpenAI for OpenAI, Anthropic for anything else.
    static std::unique_ptr<IAssistantProvider> ProviderFor(AssistantProvider provider);
    // An address as failure messages show it: scheme, host, port and path, scrubbed.
    static QString ShownAddress(const QString& endpoint);

    // How many history entries a request sends at most, besides the current question's.
    static constexpr int Window = 20;

private:
    QString StoredKey(AssistantProvider provider) const;
    // The typed key trimmed, else the stored one; throws the "Give it" sentence when there is none.
    QString GivenOrStoredKey(const AssistantSettings& settings, const std::optional<QString>& key) const;
    AssistantReply Ask(const AssistantSettings& settings, const QString& key, const AssistantRequest& request,
                       const AssistantTextCallback& onText, std::stop_token stop) const;
    static AssistantRequest TestRequest();
    IAssistantProvider& Provider(AssistantProvider provider, std::unique_ptr<IAssistantProvider>& made) const;

    AssistantSettingsStore settings_;
    AssistantSecrets secrets_;
    std::shared_ptr<IAssistantProvider> override_;
};

}  // namespace Tarvelin::Assistant
