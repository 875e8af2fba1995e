#pragma once

#include "assistant/Providers/IAssistantProvider.h"
#include "core/Http/HttpClient.h"

#include <QByteArrayView>
#include <QStringView>

#include <memory>

namespace Tarvelin::Assistant::Providers {

// The client of the Anthropic Messages API: one streamed request per question, read into a reply,
// and the key's model list. Holds no state between calls.
class AnthropicProvider : public IAssistantProvider {
public:
    // Over the shared provider client, or the given one (tests trust their own authority).
    explicit AnthropicProvider(std::shared_ptr<const Core::Http::HttpClient> client = nullptr);

    AssistantReply AskAsync(const AssistantSettings& settings, const QString& key, const QString& systemPrompt,
                            const std::vector<AssistantMessage>& messages, const std::vector<AssistantAction>& actions,
                            const AssistantTextCallback& onText, std::stop_token stop) override;

    // Newest first; a model without a release date last.
    std::vector<AssistantModel> ListModelsAsync(const AssistantSettings& settings, const QString& key,
                                                std::stop_token stop) override;

    // The id, trimmed, begins with a current family's prefix, ignoring case.
    static bool IsCurrent(QStringView model);

    // The request AskAsync sends, for the given address (the settings' EndpointOrDefault).
    static Core::Http::HttpRequest MessagesRequest(const AssistantSettings& settings, const QString& key,
                                                   const QString& systemPrompt,
                                                   const std::vector<AssistantMessage>& messages,
                                                   const std::vector<AssistantAction>& actions);

    // Reads a received event-stream body into the reply, handing each text fragment on. Raises
    // AssistantException for an error event or a body without events, ProviderJsonError for an
    // event it cannot read.
    static AssistantReply ReadReply(QByteArrayView body, const QString& model, const QString& key,
                                    const AssistantTextCallback& onText, std::stop_token stop);

private:
    std::shared_ptr<const Core::Http::HttpClient> client_;
};

}  // namespace Tarvelin::Assistant::Providers
