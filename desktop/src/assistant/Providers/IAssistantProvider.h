#pragma once

#include "assistant/AssistantRecords.h"
#include "assistant/AssistantSettings.h"

#include <QString>

#include <functional>
#include <stop_token>
#include <vector>

namespace Tarvelin::Assistant {

// Receives each fragment of answer text, in order, on the thread that asked; the provider reads on
// only once it returns.
using AssistantTextCallback = std::function<void(const QString& fragment)>;

// A client of one AI provider. Both operations block their calling worker. A refused request (bad
// key, rate limit, an error event) is an AssistantException; transport failures (HttpRequestError),
// the client's time-out (TimeoutError) and the caller's stop (OperationCancelledError) come out
// as they are, for the assistant service to turn into sentences.
class IAssistantProvider {
public:
    virtual ~IAssistantProvider() = default;

    // One round trip: the system prompt, the messages oldest first and the tools the model may
    // call (possibly none). The settings are already checked; the callback may be empty.
    virtual AssistantReply AskAsync(const AssistantSettings& settings, const QString& key,
                                    const QString& systemPrompt, const std::vector<AssistantMessage>& messages,
                                    const std::vector<AssistantAction>& actions,
                                    const AssistantTextCallback& onText, std::stop_token stop) = 0;

    // The models the key can use; only the settings' provider and endpoint matter.
    virtual std::vector<AssistantModel> ListModelsAsync(const AssistantSettings& settings, const QString& key,
                                                        std::stop_token stop) = 0;
};

}  // namespace Tarvelin::Assistant
