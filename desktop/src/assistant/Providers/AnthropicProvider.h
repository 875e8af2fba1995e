#pragma once

#include "assistant/Providers/IAssistantProvider.h"
#include "core/Http/HttpClient.h"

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

private:
    std::shared_ptr<const Core::Http::HttpClient> client_;
};

}  // namespace Tarvelin::Assistant::Providers
