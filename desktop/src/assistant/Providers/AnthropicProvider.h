#pragma once

#include "assistant/Providers/ProviderClient.h"

#include <QStringView>

#include <vector>

namespace Tarvelin::Assistant::Providers {

// The client of the Anthropic Messages API.
class AnthropicProvider : public ProviderClientOf<AnthropicProvider> {
public:
    using ProviderClientOf::ProviderClientOf;

    // The id, trimmed, begins with a current family's prefix, ignoring case.
    static bool IsCurrent(QStringView model);

    // The request AskAsync sends, for the given address (the settings' EndpointOrDefault).
    static Core::Http::HttpRequest MessagesRequest(const AssistantSettings& settings, const QString& key,
                                                   const QString& systemPrompt,
                                                   const std::vector<AssistantMessage>& messages,
                                                   const std::vector<AssistantAction>& actions);

    // What sets this provider's API apart.
    static const ProviderWire& Wire();
};

}  // namespace Tarvelin::Assistant::Providers
