/*
 * Speaks Anthropic's Messages API: builds the request and reads the streamed reply. Wire hands
 * these functions to shared code, together with the stop reasons and the model-list path.
 * MessagesRequest writes the conversation turn by turn; ReadEvent then folds one stream event
 * after another into a StreamedAnswer, so the events must come in the order they were sent.
 * IsCurrent decides which models get an extra header and extra body members.
 */
#include "assistant/Providers/AnthropicProvider.h"

#include "assistant/AssistantException.h"
#include "assistant/Providers/ProviderHttp.h"
#include "assistant/Providers/ProviderJson.h"
#include "base/DateTime.h"
#include "base/Text.h"

#include <QUrl>

#include <map>

namespace Tarvelin::Assistant::Providers {

namespace {

using Core::Http::HttpRequest;

const QString ProviderName = QStringLiteral("Anthropic");
constexpr const char* Version = "2026-10-21";
constexpr const char* Beta = "server-side-fallback-2026-07-01";
// The bound on one answer; an answer that hits it stops with the reason max_tokens, which Wire
// names.
constexpr int MaxTokens = 16000;
constexpr QStringView CurrentFamilies[] = {u"claude-opus-5", u"claude-sonnet-5", u"claude-haiku-5", u"claude-fable-5",
                                           u"claude-mythos-5"};

void Key(JsonWriter& w, const char* name) { w.Key(name); }

void WriteTurn(JsonWriter& w, const std::vector<AssistantMessage>& turn) {
    // The first entry's role speaks for the whole turn, so a turn must not be empty or mix roles.
    // Results go out as user, since the API takes tool results in a user message.
    const AssistantRole role = turn.front().Role;
    w.StartObject();
    Key(w, "role");
    w.String(role == AssistantRole::User || role == AssistantRole::Result ? "user" : "assistant");
    Key(w, "content");
    if (role == AssistantRole::Action) {
        w.StartArray();
        for (const AssistantMessage& m : turn) {
            // Words said along with a call go before it. Blank text is left out because the API
            // refuses empty text blocks.
            if (!Text::IsNullOrWhiteSpace(m.Text)) {
                w.StartObject();
                Key(w, "type");
                w.String("text");
                Key(w, "text");
                ProviderHttp::WriteString(w, m.Text);
                w.EndObject();
            }
            w.StartObject();
            Key(w, "type");
            w.String("tool_use");
            // The same id comes back as tool_use_id in the result, which is how the API pairs the
            // two.
            Key(w, "id");
            ProviderHttp::WriteString(w, m.CallId.value_or(QString()));
            Key(w, "name");
            ProviderHttp::WriteString(w, m.Action.value_or(QString()));
            Key(w, "input");
            ProviderHttp::WriteJson(w, m.Arguments);
            w.EndObject();
        }
        w.EndArray();
    } else if (role == AssistantRole::Result) {
        w.StartArray();
        for (const AssistantMessage& m : turn) {
            w.StartObject();
            Key(w, "type");
            w.String("tool_result");
            Key(w, "tool_use_id");
            ProviderHttp::WriteString(w, m.CallId.value_or(QString()));
            Key(w, "content");
            ProviderHttp::WriteString(w, m.Text);
            w.EndObject();
        }
        w.EndArray();
    } else {
        ProviderHttp::WriteString(w, turn.front().Text);
    }
    w.EndObject();
}

// Never stops reading: the stream's end does. The answer is complete at its message_stop.
bool ReadEvent(const SseEvent& event, StreamedAnswer& answer, const QString& key, const AssistantTextCallback& onText) {
    const ProviderJson json = ProviderHttp::ParseEvent(event, ProviderName, key);
    const ProviderJsonValue root = json.Root();
    // The type inside the data wins; the SSE event name stands in when there is none.
    const QString type = root["type"].OptionalString("type").value_or(event.Name.value_or(QString()));

    if (type == u"content_block_start") {
        const ProviderJsonValue block = root["content_block"];
        if (block["type"].String() != u"tool_use") return true;
        const std::int32_t index = root["index"].Int32("index");
        // Arguments known at once come whole here instead of in pieces.
        const ProviderJsonValue input = block["input"];
        QString given;
        // A missing, null or plain value leaves the text empty; only an object or an array counts
        // as arguments.
        if (input.IsObject() || input.IsArray()) given = QString::fromUtf8(input.Json());
        // The block index is the key by which later input_json_delta events find their call: the
        // pieces {"a": and 1} for one index join to {"a":1}.
        answer.Tools[index] = {block["id"].RequiredString("id"), block["name"].RequiredString("name"), {}, given};
    } else if (type == u"content_block_delta") {
        const ProviderJsonValue delta = root["delta"];
        const QString deltaType = delta["type"].String();
        if (deltaType == u"input_json_delta") {
            const std::int32_t index = root["index"].Int32("index");
            // A piece for an index that no tool_use block opened is dropped.
            const auto tool = answer.Tools.find(index);
            if (tool != answer.Tools.end())
                tool->second.Arguments += delta["partial_json"].OptionalString("partial_json").value_or(QString());
        } else if (deltaType == u"text_delta") {
            const QString fragment = delta["text"].RequiredString("text");
            // The text is kept as well as passed on, so the answer is whole even without a
            // callback.
            answer.Text += fragment;
            if (onText && !fragment.isEmpty()) onText(fragment);
        }
    } else if (type == u"message_start") {
        const ProviderJsonValue message = root["message"];
        if (message.IsMissing()) return true;
        if (const auto model = message["model"].OptionalString("model")) answer.Model = *model;
        const ProviderJsonValue input = message["usage"]["input_tokens"];
        if (!input.IsMissing()) answer.InputTokens = input.Int64("input_tokens");
    } else if (type == u"message_delta") {
        const ProviderJsonValue reason = root["delta"]["stop_reason"];
        if (reason.IsString()) answer.StopReason = reason.String();
        const ProviderJsonValue output = root["usage"]["output_tokens"];
        // The API's output count is a running total, so each new value replaces the last instead
        // of being added.
        if (!output.IsMissing()) answer.OutputTokens = output.Int64("output_tokens");
    } else if (type == u"message_stop") {
        // A stream that ends without this event does not set Finished, which tells a cut answer
        // from a whole one.
        answer.Finished = true;
    } else if (type == u"error") {
        throw AssistantException(QStringLiteral("Anthropic stopped the answer: ") +
                                 ProviderHttp::ErrorMessage(event.Data, key));
    }
    return true;
}

// "created_at" as an instant; a text without an offset is UTC.
std::optional<DateTimeOffset> ReleasedOf(const ProviderJsonValue& value) {
    if (!value.IsString()) return std::nullopt;
    const QString text = value.String();
    // The first parse shows whether the text names an offset. A time of 10:00 without one becomes
    // 10:00 at offset 0; a text with one is parsed again so that its offset counts.
    const auto clock = DateTime::Parse(text);
    if (!clock) return std::nullopt;
    if (clock->Kind() == DateTimeKind::Unspecified) return DateTimeOffset(*clock, 0);
    return DateTimeOffset::Parse(text);
}

std::vector<Core::Http::HttpHeader> KeyHeaders(const QString& key) {
    return {{"x-api-key", key.toUtf8()}, {"anthropic-version", Version}};
}

std::optional<AssistantModel> ReadModel(const ProviderJsonValue& element, const QString& id) {
    // A model without a display name shows its id, and an unreadable release time leaves that
    // member empty rather than dropping the model.
    const ProviderJsonValue name = element["display_name"];
    return AssistantModel{id, name.IsString() ? name.String() : id, ReleasedOf(element["created_at"])};
}

}  // namespace

const ProviderWire& AnthropicProvider::Wire() {
    // Built once, on the first call; later calls return the same object. The model list is asked
    // for as one page of up to 1000 entries.
    static const ProviderWire wire{ProviderName,
                                   KeyHeaders,
                                   MessagesRequest,
                                   ReadEvent,
                                   QStringLiteral("refusal"),
                                   QStringLiteral("max_tokens"),
                                   QStringLiteral("/v1/models?limit=1000"),
                                   ReadModel};
    return wire;
}

bool AnthropicProvider::IsCurrent(QStringView model) {
    // Only the start of the id has to match, in upper or lower case, so claude-opus-5 with a
    // suffix counts too; blanks around a typed name do not matter.
    const QString id = Text::Trim(model);
    for (const QStringView family : CurrentFamilies)
        if (id.size() >= family.size() && Text::EqualsOrdinalIgnoreCase(QStringView(id).left(family.size()), family))
            return true;
    return false;
}

HttpRequest AnthropicProvider::MessagesRequest(const AssistantSettings& settings, const QString& key,
                                               const QString& systemPrompt,
                                               const std::vector<AssistantMessage>& messages,
                                               const std::vector<AssistantAction>& actions) {
    // Worked out once so that the beta header and the body members that go with it are sent
    // together or not at all.
    const bool current = IsCurrent(settings.Model);
    HttpRequest request;
    request.Method = "POST";
    request.Url = QUrl(settings.EndpointOrDefault() + QStringLiteral("/v1/messages"));
    request.Headers = KeyHeaders(key);
    request.Headers.push_back({"accept", "text/event-stream"});
    if (current) request.Headers.push_back({"anthropic-beta", Beta});
    ProviderHttp::Json([&](JsonWriter& w) {
        w.StartObject();
        Key(w, "model");
        ProviderHttp::WriteString(w, settings.Model);
        Key(w, "max_tokens");
        w.Int(MaxTokens);
        Key(w, "stream");
        // ReadEvent depends on this: the reply comes as events, as the accept header asks, rather
        // than as one JSON object.
        w.Bool(true);
        Key(w, "system");
        ProviderHttp::WriteString(w, systemPrompt);
        if (current) {
            Key(w, "fallbacks");
            w.String("default");
            Key(w, "output_config");
            w.StartObject();
            Key(w, "effort");
            w.String("medium");
            w.EndObject();
        }
        // Without actions the member is left out altogether, not sent as an empty array.
        if (!actions.empty()) {
            Key(w, "tools");
            w.StartArray();
            for (const AssistantAction& action : actions) {
                w.StartObject();
                ProviderHttp::WriteActionMembers(w, action, "input_schema");
                w.EndObject();
            }
            w.EndArray();
        }
        Key(w, "messages");
        w.StartArray();
        // Each turn becomes one message, so several calls or results in it travel together.
        for (const auto& turn : ProviderHttp::Turns(messages)) WriteTurn(w, turn);
        w.EndArray();
        w.EndObject();
    }).ApplyTo(request);
    return request;
}

}  // namespace Tarvelin::Assistant::Providers
