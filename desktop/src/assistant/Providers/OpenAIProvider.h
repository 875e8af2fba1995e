#pragma once

#include "assistant/Providers/ProviderClient.h"

#include <QStringView>

#include <vector>

namespace Tarvelin::Assistant::Providers {

// The client of the OpenAI Chat Completions API; the model list holds only the chat models.
class OpenAIProvider : public ProviderClientOf<OpenAIProvider> {
public:
    using ProviderClientOf::ProviderClientOf;

    // Whether a listed model can chat: lower-cased, it begins with "gpt-" or with o and a digit,
    // and holds none of the words of other kinds of model (audio, image, embedding, ...).
    static bool IsChatModel(QStringView model);

    // The request AskAsync sends.
    static Core::Http::HttpRequest CompletionsRequest(const AssistantSettings& settings, const QString& key,
                                                      const QString& systemPrompt,
                                                      const std::vector<AssistantMessage>& messages,
                                                      const std::vector<AssistantAction>& actions);

    // What sets this provider's API apart.
    static const ProviderWire& Wire();
};

}  // namespace Tarvelin::Assistant::Providers
