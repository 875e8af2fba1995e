#pragma once

#include "assistant/Providers/IAssistantProvider.h"
#include "core/Http/HttpClient.h"

#include <QByteArrayView>
#include <QStringView>

#include <memory>

namespace Tarvelin::Assistant::Providers {

// The client of the OpenAI Chat Completions API: one streamed request per question, read into a reply,
// and the key's model list. Holds no state between calls.
class OpenAIProvider : public IAssistantProvider {
public:
    // Over the shared provider client, or the given one (tests trust their own authority).
    explicit OpenAIProvider(std::shared_ptr<const Core::Http::HttpClient> client = nullptr);

    AssistantReply AskAsync(const AssistantSettings& settings, const QString& key, const QString& systemPrompt,
                            const std::vector<AssistantMessage>& messages, const std::vector<AssistantAction>& actions,
                            const AssistantTextCallback& onText, std::stop_token stop) override;

    // The chat models, newest first; a model without a release date last.
    std::vector<AssistantModel> ListModelsAsync(const AssistantSettings& settings, const QString& key,
                                                std::stop_token stop) override;

    // Whether a listed model can chat: lower-cased, it begins with "gpt-" or with o and a digit,
    // and holds none of the words of other kinds of model (audio, image, embedding, ...).
    static bool IsChatModel(QStringView model);

    // The request AskAsync sends.
    static Core::Http::HttpRequest CompletionsRequest(const AssistantSettings& settings, const QString& key,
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
