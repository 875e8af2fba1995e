/*
 * Turns the assistant's messages into a chat-completions request and reads the streamed chunks
 * back into a StreamedAnswer. The functions are gathered in one ProviderWire, through which the
 * shared client calls them: the request builder before sending, the event reader for each event in
 * order, the model reader for each listed model with an id. They keep no state of their own. Text,
 * refusal and tool arguments grow in the answer from chunk to chunk, and what a chunk leaves
 * unsaid stays as earlier chunks set it.
 */
#include "assistant/Providers/OpenAIProvider.h"

#include "assistant/AssistantException.h"
#include "assistant/Providers/ProviderHttp.h"
#include "assistant/Providers/ProviderJson.h"
#include "base/DateTime.h"
#include "base/Text.h"

#include <QStringList>
#include <QUrl>

#include <map>

namespace Tarvelin::Assistant::Providers {

namespace {

using Core::Http::HttpRequest;

const QString ProviderName = QStringLiteral("OpenAI");
// Sent as max_completion_tokens. An answer that reaches it stops with "length", the cut reason
// given in Wire, and ToReply then withholds its calls.
constexpr int MaxTokens = 16000;
// Looked for inside the lower-cased id, so each word must be lower case: "gpt-4o-audio-preview"
// passes the family test and is dropped by "audio".
constexpr QStringView ExcludedWords[] = {u"audio", u"realtime", u"transcribe", u"tts", u"embedding",
                                         u"image", u"moderation", u"search", u"instruct", u"whisper",
                                         u"dall-e", u"sora", u"codex", u"computer-use"};

void Key(JsonWriter& w, const char* name) { w.Key(name); }

// Writes one group made by ProviderHttp::Turns, which is never empty and holds a single role, so
// the first message speaks for all. Several results become several objects, while several actions
// become one object with several calls.
void WriteTurn(JsonWriter& w, const std::vector<AssistantMessage>& turn) {
    const AssistantRole role = turn.front().Role;
    if (role == AssistantRole::Result) {
        // The API wants a message of its own for each result, tied by tool_call_id to the call it
        // answers.
        for (const AssistantMessage& m : turn) {
            w.StartObject();
            Key(w, "role");
            w.String("tool");
            Key(w, "tool_call_id");
            ProviderHttp::WriteString(w, m.CallId.value_or(QString()));
            Key(w, "content");
            ProviderHttp::WriteString(w, m.Text);
            w.EndObject();
        }
        return;
    }
    w.StartObject();
    Key(w, "role");
    w.String(role == AssistantRole::User ? "user" : "assistant");
    Key(w, "content");
    // User and assistant messages come alone in their group, so writing only the front one loses
    // nothing.
    if (role != AssistantRole::Action) {
        ProviderHttp::WriteString(w, turn.front().Text);
        w.EndObject();
        return;
    }
    // The object has room for one content, so the texts that came with the grouped calls are
    // joined by line breaks.
    QStringList texts;
    for (const AssistantMessage& m : turn)
        if (!Text::IsNullOrWhiteSpace(m.Text)) texts << m.Text;
    if (texts.isEmpty()) w.Null();
    else ProviderHttp::WriteString(w, texts.join(u'\n'));
    Key(w, "tool_calls");
    w.StartArray();
    for (const AssistantMessage& m : turn) {
        w.StartObject();
        Key(w, "id");
        ProviderHttp::WriteString(w, m.CallId.value_or(QString()));
        Key(w, "type");
        w.String("function");
        Key(w, "function");
        w.StartObject();
        Key(w, "name");
        ProviderHttp::WriteString(w, m.Action.value_or(QString()));
        Key(w, "arguments");
        // Sent as the model wrote them; only blank arguments become an empty object.
        const bool blank = !m.Arguments || Text::IsNullOrWhiteSpace(*m.Arguments);
        // The API takes the arguments as JSON text inside a string, not as a nested object, so
        // {"a":1} goes out quoted and escaped.
        ProviderHttp::WriteString(w, blank ? QStringLiteral("{}") : *m.Arguments);
        w.EndObject();
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
}

// Merges pieces of calls into the answer by their index. If one piece for index 0 brings {"a" and
// the next brings :1}, the call ends with {"a":1}.
void ReadToolCalls(const ProviderJsonValue& calls, StreamedAnswer& answer) {
    for (const ProviderJsonValue& element : calls.Elements()) {
        const ProviderJsonValue indexValue = element["index"];
        // Without an index the number of calls so far is the key, so with 0 and 1 held the piece
        // opens call 2.
        const std::int32_t index =
            indexValue.IsMissing() ? static_cast<std::int32_t>(answer.Tools.size()) : indexValue.Int32("index");
        StreamedAnswer::Tool& call = answer.Tools[index];
        // Continuation pieces may repeat the id and name as empty texts; those change nothing.
        if (const QString id = element["id"].String(); !id.isEmpty()) call.Id = id;
        const ProviderJsonValue function = element["function"];
        if (const QString name = function["name"].String(); !name.isEmpty()) call.Name = name;
        // Appended, where id and name are replaced: a slice of arguments is seldom valid JSON by
        // itself, so nothing is parsed here.
        if (function["arguments"].IsString()) call.Arguments += function["arguments"].String();
    }
}

// Adds one chunk's delta to the answer. The finish reason is read last, so text and calls in the
// same chunk are taken in before the answer counts as finished.
void ReadChoice(const ProviderJsonValue& choice, StreamedAnswer& answer, const AssistantTextCallback& onText) {
    const ProviderJsonValue delta = choice["delta"];
    if (delta["content"].IsString()) {
        const QString fragment = delta["content"].String();
        answer.Text += fragment;
        // An opening chunk may carry empty content; the callback is spared it.
        if (onText && !fragment.isEmpty()) onText(fragment);
    }
    // A refusal comes in pieces of its own, apart from the text.
    if (delta["refusal"].IsString()) answer.Refusal += delta["refusal"].String();
    if (delta["tool_calls"].IsArray()) ReadToolCalls(delta["tool_calls"], answer);
    // A finish reason closes the choice: what may follow is the usage and [DONE].
    if (choice["finish_reason"].IsString()) {
        answer.StopReason = choice["finish_reason"].String();
        answer.Finished = true;
    }
}

// False once the answer is complete.
bool ReadEvent(const SseEvent& event, StreamedAnswer& answer, const QString& key, const AssistantTextCallback& onText) {
    // This closing mark is not JSON, so it must be caught before ParseEvent, which would report it
    // as unreadable.
    if (event.Data == u"[DONE]") {
        answer.Finished = true;
        return false;
    }
    const ProviderJson json = ProviderHttp::ParseEvent(event, ProviderName, key);
    const ProviderJsonValue root = json.Root();
    // Gateways send the error as a bare text as well as the API's object.
    if (root["error"].IsObject() || root["error"].IsString())
        throw AssistantException(QStringLiteral("OpenAI stopped the answer: ") +
                                 ProviderHttp::ErrorMessage(event.Data, key));
    // Replaces the asked-for name, which ReadStream put in as a start, with the one the provider
    // reports.
    if (root["model"].IsString()) answer.Model = root["model"].String();
    const ProviderJsonValue usage = root["usage"];
    if (usage.IsObject()) {
        // The counts are set, not added up, so if several chunks carry usage the last one stands.
        if (!usage["prompt_tokens"].IsMissing()) answer.InputTokens = usage["prompt_tokens"].Int64("prompt_tokens");
        if (!usage["completion_tokens"].IsMissing())
            answer.OutputTokens = usage["completion_tokens"].Int64("completion_tokens");
    }
    // The request does not ask for several choices, so the first is enough. The chunk with the
    // usage has an empty list and adds nothing.
    const std::vector<ProviderJsonValue> choices = root["choices"].Elements();
    if (!choices.empty()) ReadChoice(choices.front(), answer, onText);
    // Still true after a finish reason, because the usage comes in a later chunk.
    return true;
}

// "created" as whole seconds since 1970 in UTC; none when it is no number.
std::optional<DateTimeOffset> ReleasedOf(const ProviderJsonValue& value) {
    if (!value.IsNumber()) return std::nullopt;
    const std::int64_t seconds = value.Int64("created");
    const std::int64_t epoch = DateTime::FromParts(1970, 1, 1).Ticks();
    // Beyond the calendar's range the number is as unreadable as a fraction.
    constexpr std::int64_t TicksPerSecond = 10'000'000;
    // The bounds are divided instead of the seconds multiplied, so a huge number is rejected
    // before it could overflow. Seconds before 1970 are negative and pass as long as the sum stays
    // at tick zero or above.
    if (seconds < -epoch / TicksPerSecond || seconds > (DateTime::MaxTicks - epoch) / TicksPerSecond)
        throw ProviderJsonError(QStringLiteral("The provider's answer could not be read: \"created\" is out of range."));
    return DateTimeOffset(DateTime(epoch + seconds * TicksPerSecond), 0);
}

std::vector<Core::Http::HttpHeader> KeyHeaders(const QString& key) { return {{"Authorization", "Bearer " + key.toUtf8()}}; }

// The id is tested first, so "created" is read only for models that are kept; an out-of-range
// value on a dropped one cannot end the listing.
std::optional<AssistantModel> ReadModel(const ProviderJsonValue& element, const QString& id) {
    if (!OpenAIProvider::IsChatModel(id)) return std::nullopt;
    return AssistantModel{id, id, ReleasedOf(element["created"])};
}

}  // namespace

// ProviderClient keeps a reference to this object, so it has to be a static and not a temporary.
// The values follow the order of ProviderWire's fields: the refusal reason comes before the cut
// reason, and swapping the two would still compile.
const ProviderWire& OpenAIProvider::Wire() {
    static const ProviderWire wire{ProviderName,
                                   KeyHeaders,
                                   CompletionsRequest,
                                   ReadEvent,
                                   QStringLiteral("content_filter"),
                                   QStringLiteral("length"),
                                   QStringLiteral("/v1/models"),
                                   ReadModel};
    return wire;
}

bool OpenAIProvider::IsChatModel(QStringView model) {
    const QString id = Text::ToLowerInvariant(model);
    // The size is tested before id[1] is read, so a bare "o" is turned down without reading past
    // its end. "o3-mini" passes; "omni-moderation-latest" does not, as m is no digit.
    const bool family = id.startsWith(u"gpt-") || (id.size() >= 2 && id[0] == u'o' && id[1] >= u'0' && id[1] <= u'9');
    if (!family) return false;
    for (const QStringView word : ExcludedWords)
        if (Text::ContainsOrdinal(id, word)) return false;
    return true;
}

HttpRequest OpenAIProvider::CompletionsRequest(const AssistantSettings& settings, const QString& key,
                                               const QString& systemPrompt,
                                               const std::vector<AssistantMessage>& messages,
                                               const std::vector<AssistantAction>& actions) {
    HttpRequest request;
    request.Method = "POST";
    request.Url = QUrl(settings.EndpointOrDefault() + QStringLiteral("/v1/chat/completions"));
    request.Headers = KeyHeaders(key);
    request.Headers.push_back({"accept", "text/event-stream"});
    ProviderHttp::Json([&](JsonWriter& w) {
        w.StartObject();
        Key(w, "model");
        ProviderHttp::WriteString(w, settings.Model);
        Key(w, "stream");
        w.Bool(true);
        // Without this option a streamed answer carries no token counts, and ReadEvent would find
        // none to store.
        Key(w, "stream_options");
        w.StartObject();
        Key(w, "include_usage");
        w.Bool(true);
        w.EndObject();
        Key(w, "max_completion_tokens");
        w.Int(MaxTokens);
        Key(w, "messages");
        w.StartArray();
        w.StartObject();
        Key(w, "role");
        w.String("system");
        Key(w, "content");
        ProviderHttp::WriteString(w, systemPrompt);
        w.EndObject();
        // Neighbouring calls go back as one assistant message followed by their results, the shape
        // in which the API expects them.
        for (const auto& turn : ProviderHttp::Turns(messages)) WriteTurn(w, turn);
        w.EndArray();
        // With no actions the member is left out altogether instead of being sent as an empty
        // list.
        if (!actions.empty()) {
            Key(w, "tools");
            w.StartArray();
            for (const AssistantAction& action : actions) {
                w.StartObject();
                Key(w, "type");
                w.String("function");
                Key(w, "function");
                w.StartObject();
                ProviderHttp::WriteActionMembers(w, action, "parameters");
                w.EndObject();
                w.EndObject();
            }
            w.EndArray();
        }
        w.EndObject();
    }).ApplyTo(request);
    return request;
}

}  // namespace Tarvelin::Assistant::Providers
