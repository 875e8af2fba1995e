#pragma once

#include "assistant/AssistantRecords.h"
#include "assistant/Providers/ProviderJson.h"
#include "assistant/Providers/SseEvent.h"
#include "core/Http/HttpClient.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace Tarvelin::Assistant::Providers {

// Compact JSON for request bodies.
using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// A request body with its content type.
struct RequestContent {
    QByteArray Body;
    QByteArray ContentType;

    // Puts the body and its Content-Type header on the request.
    void ApplyTo(Core::Http::HttpRequest& request) const;
    friend bool operator==(const RequestContent&, const RequestContent&) = default;
};

// A streamed answer as it is read, event by event; the tool calls by their index in the stream.
struct StreamedAnswer {
    struct Tool {
        QString Id;
        QString Name;
        QString Arguments;  // as streamed in pieces
        QString Given;      // as given whole when the call began; the pieces win when any came
    };

    QString Text;
    // What the model said instead of answering, when the provider sends it apart from the text.
    QString Refusal;
    QString Model;
    std::int64_t InputTokens = 0;
    std::int64_t OutputTokens = 0;
    std::optional<QString> StopReason;
    std::map<std::int32_t, Tool> Tools;
    // The provider marked the answer complete (its end event came).
    bool Finished = false;

    // The reply it makes: a tool call without arguments gets "{}"; refused when the stop reason
    // is the provider's own word for a refusal or a refusal text came, which then follows the
    // text. An answer stopped at the output limit (`cutReason`) or never finished asks for no
    // calls: the last one may be cut off mid-arguments, and a cut call must never run.
    AssistantReply ToReply(const QString& refusalReason, const QString& cutReason) const;
};

// The transport both provider clients share: one HTTP client, the send that turns a refused
// request into a sentence, the JSON body writer and the grouping of a conversation into turns.
class ProviderHttp {
public:
    // The most a provider's answer may hold: a long streamed answer is a few megabytes.
    static constexpr qint64 MaxResponseBytes = 16 * 1024 * 1024;

    // The process-wide client: 600-second time-out over the whole exchange, body capped at
    // MaxResponseBytes, redirects never followed (a key must not travel to another host).
    static std::shared_ptr<const Core::Http::HttpClient> SharedClient();

    // Sends through the logging HTTP send and returns a success (200-299) response. Any other
    // status raises AssistantException with the sentence for it, naming the provider ("Anthropic"
    // or "OpenAI") and masking the key, also when the connection was lost part-way through its
    // body; an answer past the size limit too. A web page in place of an error body is shown by
    // its title at most. Transport failures (HttpResponseCutError for a success whose body was
    // cut), the client's time-out and the caller's stop pass through unchanged.
    static Core::Http::HttpResponse SendAsync(const Core::Http::HttpClient& client,
                                              const Core::Http::HttpRequest& request, const QString& providerName,
                                              const QString& key, std::stop_token stop);

    // The provider's own error text made safe to show: its "error"."message" when the text is such
    // JSON, its "error" when that is a string, else the whole text; the key replaced by "***", scrubbed, trimmed, cut to 400
    // characters plus "...".
    static QString ErrorMessage(const QString& text, const QString& key);

    // Writes the JSON value held in the text as the writer's next value, compactly. Blank or
    // invalid text writes {}; never fails. Numbers are written as they stand in the text.
    static void WriteJson(JsonWriter& writer, const std::optional<QString>& text);

    // Runs the callback on a fresh compact writer; the result is sent as UTF-8 JSON.
    static RequestContent Json(const std::function<void(JsonWriter&)>& write);

    // Groups messages into turns: each User or Assistant message alone, each run of Action
    // messages together, each run of Result messages together.
    static std::vector<std::vector<AssistantMessage>> Turns(const std::vector<AssistantMessage>& messages);

    // A text as a JSON string.
    static void WriteString(JsonWriter& writer, const QString& text);

    // A tool's "name" and "description" members, and its parameters' schema under `schemaKey`,
    // into the object being written.
    static void WriteActionMembers(JsonWriter& writer, const AssistantAction& action, const char* schemaKey);

    // The data of an event that is not JSON: for an event named "error" the provider's own text is
    // the failure, "<provider> stopped the answer: " and the text made safe; otherwise the parsing
    // error naming the provider.
    static ProviderJson ParseEvent(const SseEvent& event, const QString& providerName, const QString& key);

    // Rethrows the ProviderJsonError being handled with the provider named in its sentence.
    [[noreturn]] static void RethrowUnreadable(const QString& providerName);

    // The failure for a success status whose body held no event at all (a gateway's page, a
    // captive portal): an empty answer would pass for one the model gave.
    [[noreturn]] static void ThrowNoAnswer(const QString& providerName);

    // The failure for a connection lost before any text of the answer came.
    [[noreturn]] static void ThrowLostBeforeText(const QString& providerName);

    // The note on an answer whose stream ended before the provider marked it complete: closed by
    // the other end, or lost part-way.
    static QString EndedEarlyNote(const QString& providerName, bool connectionLost);

    // What an error body shows: ErrorMessage of it, or for a web page (a gateway's or proxy's,
    // told by its content type or its leading "<") its title alone, as plain text, bounded.
    static QString ShownBody(const QString& body, const std::optional<QByteArray>& contentType, const QString& key);

    // The most of a web page's title an error sentence shows.
    static constexpr qsizetype MaxTitle = 120;

    // Newest first by release (none counts as the earliest), ties by id in ordinal order.
    static void SortNewestFirst(std::vector<AssistantModel>& models);
};

}  // namespace Tarvelin::Assistant::Providers
