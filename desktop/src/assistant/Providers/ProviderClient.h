#pragma once

#include "assistant/Providers/IAssistantProvider.h"
#include "assistant/Providers/ProviderHttp.h"
#include "assistant/Providers/ProviderJson.h"
#include "assistant/Providers/SseEvent.h"
#include "core/Http/HttpClient.h"

#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace Tarvelin::Assistant::Providers {

// What sets one provider's API apart; the client around it is ProviderClient.
struct ProviderWire {
    QString Name;  // "OpenAI": named in the sentences about a failure
    // The headers that carry the key, first on every request.
    std::vector<Core::Http::HttpHeader> (*KeyHeaders)(const QString& key);
    // The request for one question.
    Core::Http::HttpRequest (*AskRequest)(const AssistantSettings& settings, const QString& key,
                                          const QString& systemPrompt, const std::vector<AssistantMessage>& messages,
                                          const std::vector<AssistantAction>& actions);
    // Reads one event of the streamed answer into it, setting Finished when the event marks the
    // answer complete; false to read no further.
    bool (*ReadEvent)(const SseEvent& event, StreamedAnswer& answer, const QString& key,
                      const AssistantTextCallback& onText);
    QString RefusalReason;  // the stop reason of an answer the model refused
    QString CutReason;      // the stop reason of an answer cut at the output limit
    QString ModelsPath;     // after the endpoint: "/v1/models"
    // One listed model from an element of "data" with the given id; none leaves it out.
    std::optional<AssistantModel> (*ReadModel)(const ProviderJsonValue& element, const QString& id);
};

// The client of one provider's API: one streamed request per question, read into a reply, and
// the key's model list, newest first (a model without a release date last). Holds no state
// between calls.
class ProviderClient : public IAssistantProvider {
public:
    AssistantReply AskAsync(const AssistantSettings& settings, const QString& key, const QString& systemPrompt,
                            const std::vector<AssistantMessage>& messages, const std::vector<AssistantAction>& actions,
                            const AssistantTextCallback& onText, std::stop_token stop) override;

    std::vector<AssistantModel> ListModelsAsync(const AssistantSettings& settings, const QString& key,
                                                std::stop_token stop) override;

    // Reads a received event-stream body into the reply, handing each text fragment on. Raises
    // AssistantException for an error event or a body without events, ProviderJsonError for an
    // event it cannot read. A body that ended before the provider marked the answer complete gives
    // a reply with its EndedEarly note and no calls. A body the lost connection cut
    // (`connectionLost`) is read up to its last whole event; without any text that is a failure.
    static AssistantReply ReadStream(const ProviderWire& wire, QByteArrayView body, const QString& model,
                                     const QString& key, const AssistantTextCallback& onText, std::stop_token stop,
                                     bool connectionLost = false);

protected:
    // Over the shared provider client, or the given one (tests trust their own authority).
    ProviderClient(const ProviderWire& wire, std::shared_ptr<const Core::Http::HttpClient> client);

private:
    const ProviderWire& wire_;
    std::shared_ptr<const Core::Http::HttpClient> client_;
};

// The base of one provider's client class, over the class's static Wire().
template <class Provider>
class ProviderClientOf : public ProviderClient {
public:
    // Over the shared provider client, or the given one (tests trust their own authority).
    explicit ProviderClientOf(std::shared_ptr<const Core::Http::HttpClient> client = nullptr)
        : ProviderClient(Provider::Wire(), std::move(client)) {}

    // ReadStream with the provider's wire.
    static AssistantReply ReadReply(QByteArrayView body, const QString& model, const QString& key,
                                    const AssistantTextCallback& onText, std::stop_token stop,
                                    bool connectionLost = false) {
        return ReadStream(Provider::Wire(), body, model, key, onText, stop, connectionLost);
    }
};

}  // namespace Tarvelin::Assistant::Providers
