/*
 * Runs the exchanges with one provider, leaving what differs between providers to the ProviderWire
 * it holds. A question goes out as one request; its response is received first, and then
 * ReadStream walks the events in the body, gathers them in a StreamedAnswer and turns that into
 * the reply. A listing is one GET whose elements are filtered by the wire and then sorted.
 */
#include "assistant/Providers/ProviderClient.h"

#include "assistant/Providers/SseReader.h"

#include <QUrl>

namespace Tarvelin::Assistant::Providers {

using Core::Http::HttpRequest;

// Only a reference to the wire is kept, so the wire must outlive the client. A null client selects
// the shared one.
ProviderClient::ProviderClient(const ProviderWire& wire, std::shared_ptr<const Core::Http::HttpClient> client)
    : wire_(wire), client_(client ? std::move(client) : ProviderHttp::SharedClient()) {}

AssistantReply ProviderClient::AskAsync(const AssistantSettings& settings, const QString& key,
                                        const QString& systemPrompt, const std::vector<AssistantMessage>& messages,
                                        const std::vector<AssistantAction>& actions,
                                        const AssistantTextCallback& onText, std::stop_token stop) {
    const HttpRequest request = wire_.AskRequest(settings, key, systemPrompt, messages, actions);
    Core::Http::HttpResponse response;
    // Becomes true only for a cut answer with a success status; SendAsync itself turns a cut
    // refusal into an AssistantException.
    bool lost = false;
    try {
        response = ProviderHttp::SendAsync(*client_, request, wire_.Name, key, stop);
    } catch (const Core::Http::HttpResponseCutError& e) {
        // The provider was reached and had begun to answer: what came whole is kept.
        response = e.Received();
        lost = true;
    }
    return ReadStream(wire_, response.Body, settings.Model, key, onText, stop, lost);
}

AssistantReply ProviderClient::ReadStream(const ProviderWire& wire, QByteArrayView body, const QString& model,
                                          const QString& key, const AssistantTextCallback& onText,
                                          std::stop_token stop, bool connectionLost) {
    StreamedAnswer answer;
    answer.Model = model;
    bool anyEvent = false;
    SseReader::ReadAsync(
        body, stop,
        [&](const SseEvent& event) {
            anyEvent = true;
            try {
                return wire.ReadEvent(event, answer, key, onText);
            } catch (const ProviderJsonError&) {
                // Has to be called inside the handler, since it rethrows the exception in flight
                // under the provider's name. It does not return.
                ProviderHttp::RethrowUnreadable(wire.Name);
            }
        },
        connectionLost);
    // Tested before anyEvent, so a connection lost ahead of the first event is reported as lost
    // and not as a wrong endpoint. Calls alone do not count as text, because an unfinished answer
    // hands none on.
    if (connectionLost && !answer.Finished && answer.Text.isEmpty() && answer.Refusal.isEmpty())
        ProviderHttp::ThrowLostBeforeText(wire.Name);
    if (!anyEvent) ProviderHttp::ThrowNoAnswer(wire.Name);
    AssistantReply reply = answer.ToReply(wire.RefusalReason, wire.CutReason);
    if (!answer.Finished) reply.EndedEarly = ProviderHttp::EndedEarlyNote(wire.Name, connectionLost);
    return reply;
}

std::vector<AssistantModel> ProviderClient::ListModelsAsync(const AssistantSettings& settings, const QString& key,
                                                            std::stop_token stop) {
    HttpRequest request;
    request.Method = "GET";
    request.Url = QUrl(settings.EndpointOrDefault() + wire_.ModelsPath);
    request.Headers = wire_.KeyHeaders(key);
    const auto response = ProviderHttp::SendAsync(*client_, request, wire_.Name, key, stop);
    // The lambda lets the result be const while a parse failure is still reworded with the
    // provider's name.
    const ProviderJson json = [&] {
        try {
            return ProviderJson::Parse(response.Body);
        } catch (const ProviderJsonError&) {
            ProviderHttp::RethrowUnreadable(wire_.Name);
        }
    }();
    std::vector<AssistantModel> models;
    for (const ProviderJsonValue& element : json.Root()["data"].Elements()) {
        const ProviderJsonValue id = element["id"];
        // A model cannot be asked for without an id, so such an element is skipped and the rest of
        // the list kept.
        if (!id.IsString() || id.String().isEmpty()) continue;
        if (auto model = wire_.ReadModel(element, id.String())) models.push_back(std::move(*model));
    }
    ProviderHttp::SortNewestFirst(models);
    return models;
}

}  // namespace Tarvelin::Assistant::Providers
