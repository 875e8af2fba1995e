/*
 * Holds the work the provider clients share: sending requests, wording refusals for the user,
 * writing JSON bodies, grouping messages into turns and closing a streamed answer into a reply. A
 * refusal runs from SendAsync through StatusSentence and ShownBody to ErrorMessage, which takes
 * out the key and limits the length before the provider's words are shown. JSON bodies are built
 * in memory by Json and set on the request by RequestContent.
 */
#include "assistant/Providers/ProviderHttp.h"

#include "assistant/AssistantException.h"
#include "assistant/Providers/ProviderJson.h"
#include "base/Text.h"
#include "core/Diagnostics/SecretScrubber.h"
#include "core/Http/DiagnosticHttp.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <chrono>
#include <limits>

namespace Tarvelin::Assistant::Providers {

namespace {

using Core::Http::HttpClient;
using Core::Http::HttpRequest;
using Core::Http::HttpResponse;

// Copies a JSON text's events into a writer, numbers as written.
class CopyHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, CopyHandler> {
public:
    // The writer is held by reference and must outlive the parse.
    explicit CopyHandler(JsonWriter& writer) : writer_(writer) {}
    // Note returns true, so the && merely chains the two steps, and the writer's result decides
    // whether the parse goes on.
    bool Null() { return Note(rapidjson::kNullType) && writer_.Null(); }
    bool Bool(bool value) { return Note(value ? rapidjson::kTrueType : rapidjson::kFalseType) && writer_.Bool(value); }
    // Called in place of the typed number events because WriteJson parses with numbers as strings.
    // The digits are copied as text, so 1.0 stays 1.0 and a very long number loses nothing.
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        return Note(rapidjson::kNumberType) && writer_.RawValue(text, length, rapidjson::kNumberType);
    }
    bool String(const char* text, rapidjson::SizeType length, bool copy) {
        return Note(rapidjson::kStringType) && writer_.String(text, length, copy);
    }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) { return writer_.Key(text, length, copy); }
    bool StartObject() { return Note(rapidjson::kObjectType) && writer_.StartObject(); }
    bool EndObject(rapidjson::SizeType count) { return writer_.EndObject(count); }
    bool StartArray() { return Note(rapidjson::kArrayType) && writer_.StartArray(); }
    bool EndArray(rapidjson::SizeType count) { return writer_.EndArray(count); }
    // An event without a handler here stops the parse as an error, so it cannot silently drop out
    // of the copy.
    bool Default() { return false; }

    // RawValue has to be told what kind of value it gets; this is the answer once the parse has
    // succeeded.
    rapidjson::Type RootType() const { return rootType_; }

private:
    // Keeps the type of the first value alone: in [1,2] the start of the array comes first, and
    // the numbers after it change nothing.
    bool Note(rapidjson::Type type) {
        if (first_) rootType_ = type;
        first_ = false;
        return true;
    }

    JsonWriter& writer_;
    bool first_ = true;
    rapidjson::Type rootType_ = rapidjson::kObjectType;
};

// Tells an empty account from too many requests, both of which come as 429. The mark may stand in
// either code or type; a body that is not JSON counts as rate limiting.
bool IsNoCredit(const QString& body) {
    const auto json = ProviderJson::TryParse(body.toUtf8());
    if (!json) return false;
    const ProviderJsonValue error = json->Root()["error"];
    return error["code"].String() == u"insufficient_quota" || error["type"].String() == u"insufficient_quota";
}

// The text of an HTML character reference at `at` ("&amp;", "&#39;", "&#x2F;"), and its length;
// none when it is not one this knows.
std::optional<std::pair<QString, qsizetype>> Reference(QStringView text, qsizetype at) {
    const qsizetype end = text.indexOf(u';', at);
    // The semicolon may be at most 10 places after the ampersand, so a loose "&" in a sentence is
    // not paired with a distant one. The longest useful number, "&#x10FFFF;", has it at 9.
    if (end < 0 || end - at > 10) return std::nullopt;
    // For "&amp;" at 0 the semicolon is at 4: the name is the 3 characters between, and the length
    // returned is 5.
    const QStringView name = text.sliced(at + 1, end - at - 1);
    static const std::pair<QStringView, QStringView> named[] = {
        {u"amp", u"&"}, {u"lt", u"<"}, {u"gt", u">"}, {u"quot", u"\""}, {u"apos", u"'"}, {u"nbsp", u" "}};
    for (const auto& [entity, shown] : named)
        if (name == entity) return std::pair{shown.toString(), end - at + 1};
    if (!name.startsWith(u'#')) return std::nullopt;
    const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
    bool ok = false;
    // "&#x2F;" drops two characters and reads 2F in base 16, a slash; "&#39;" drops one and reads
    // 39 in base 10, an apostrophe. Without digits ok is false.
    const uint code = name.sliced(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
    // Zero, surrogates and numbers beyond Unicode's last are turned down, and the title then keeps
    // the reference as it was written.
    if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    const char32_t character = code;
    return std::pair{QString::fromUcs4(&character, 1), end - at + 1};
}

// The page's <title> as plain text: references decoded, runs of white space made one blank; none
// when the page's start holds no closed, non-empty title.
std::optional<QString> PageTitle(QStringView page) {
    // Bounds the search on a large page; a title that closes after the first 65,536 characters
    // counts as none.
    page = page.left(64 * 1024);
    qsizetype open = -1;
    // "<title" is 6 characters long, and what follows must be ">" or white space. "<titlebar>" is
    // therefore passed over, and the search resumes one character further on.
    for (qsizetype from = 0; (open = page.indexOf(u"<title", from, Qt::CaseInsensitive)) >= 0; from = open + 1) {
        const qsizetype after = open + 6;
        if (after < page.size() && (page[after] == u'>' || page[after].isSpace())) break;
    }
    if (open < 0) return std::nullopt;
    // The tag may have attributes, so the text begins after the next ">" and not right after the
    // name.
    const qsizetype start = page.indexOf(u'>', open);
    const qsizetype end = start < 0 ? -1 : page.indexOf(u"</title", start, Qt::CaseInsensitive);
    if (end < 0) return std::nullopt;
    const QStringView raw = page.sliced(start + 1, end - start - 1);
    QString title;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == u'&') {
            if (const auto reference = Reference(raw, i)) {
                // Decoded text goes straight to the title and is not read again, so "&amp;lt;"
                // gives "&lt;" and not "<".
                title += reference->first;
                // One less than the length, because the loop's ++i takes the last step: from
                // "&amp;" at 0, i goes to 4 and then to 5.
                i += reference->second - 1;
                continue;
            }
        }
        title += raw[i];
    }
    // Comes after the decoding, so blanks written as references such as "&#32;" are collapsed too,
    // and a title made only of them counts as empty.
    title = title.simplified();
    if (title.isEmpty()) return std::nullopt;
    return title;
}

// JSON is tried first, so an error object is read as one even when it is labelled as HTML. After
// that an HTML content type or a leading "<" is enough, which also catches a page sent without a
// type.
bool IsPage(const QString& body, const std::optional<QByteArray>& contentType) {
    if (ProviderJson::TryParse(body.toUtf8())) return false;
    if (contentType && contentType->toLower().contains("html")) return true;
    return Text::Trim(body).startsWith(u'<');
}

QString StatusSentence(int status, const QString& provider, const QString& body,
                       const std::optional<QByteArray>& contentType, const QString& key) {
    switch (status) {
        case 401:
            return provider + QStringLiteral(" refused the key: ") + ProviderHttp::ShownBody(body, contentType, key) +
                   QStringLiteral(" Check it, and save it again.");
        case 403:
            return provider + QStringLiteral(" would not allow this with the key: ") +
                   ProviderHttp::ShownBody(body, contentType, key) +
                   QStringLiteral(" Check the key's permissions, and save it again if you change them.");
        case 429:
            // The body is not shown; only its code tells an empty account from a busy one.
            if (IsNoCredit(body))
                return provider + QStringLiteral(
                                      " says the account of this key has no credit left. Add credit to it, or "
                                      "save a key of another account, and ask again.");
            return provider + QStringLiteral(" is rate limiting this key. Wait a moment and ask again.");
        default:
            return provider + QStringLiteral(" said ") + QString::number(status) + QStringLiteral(": ") +
                   ProviderHttp::ShownBody(body, contentType, key);
    }
}

}  // namespace

// Closes the gathered answer into a reply and leaves the answer itself unchanged. The two reasons
// come from the provider's wire, since each API has its own words for them.
AssistantReply StreamedAnswer::ToReply(const QString& refusalReason, const QString& cutReason) const {
    std::optional<SharedList<AssistantCall>> calls;
    // Calls from an unfinished or cut answer may have half their arguments, so they are withheld;
    // calls then has no value, which differs from an empty list.
    if (!Tools.empty() && Finished && StopReason != cutReason) {
        std::vector<AssistantCall> list;
        for (const auto& [index, tool] : Tools)
            list.push_back({tool.Id, tool.Name,
                            !tool.Arguments.isEmpty() ? tool.Arguments
                            : !tool.Given.isEmpty()   ? tool.Given
                                                      : QStringLiteral("{}")});
        calls = SharedList<AssistantCall>(std::move(list));
    }
    // A refusal shows itself either by the stop reason or by refusal text streamed apart from the
    // answer; one of them is enough.
    const bool refused = StopReason == refusalReason || !Refusal.isEmpty();
    QString text = Text;
    if (!Refusal.isEmpty()) text = text.isEmpty() ? Refusal : text + QStringLiteral("\n\n") + Refusal;
    return AssistantReply{text, Model, InputTokens, OutputTokens, StopReason, refused, calls};
}

// Removes an earlier Content-Type, whatever its case, so the request carries a single one that
// matches the body. Applying a second content replaces the first.
void RequestContent::ApplyTo(HttpRequest& request) const {
    std::erase_if(request.Headers,
                  [](const Core::Http::HttpHeader& h) { return h.Name.compare("Content-Type", Qt::CaseInsensitive) == 0; });
    request.Headers.push_back({"Content-Type", ContentType});
    request.Body = Body;
}

std::shared_ptr<const HttpClient> ProviderHttp::SharedClient() {
    // Made on the first call; the language runs this initialization once even when several workers
    // arrive together.
    static const auto client = std::make_shared<const HttpClient>(
        Core::Http::HttpClientOptions{std::chrono::seconds(600), {}, MaxResponseBytes});
    return client;
}

// Returns only responses with a success status; other statuses end in an AssistantException with a
// sentence for the user. Exceptions not caught here, such as a time-out or the caller's stop, pass
// through unchanged.
HttpResponse ProviderHttp::SendAsync(const HttpClient& client, const HttpRequest& request, const QString& providerName,
                                     const QString& key, std::stop_token stop) {
    HttpResponse response;
    try {
        response = Core::Diagnostics::DiagnosticHttp::SendAsync(client, request, stop);
    } catch (const Core::Http::HttpResponseTooLargeError&) {
        throw AssistantException(providerName + QStringLiteral(" sent an answer larger than %1 MB, so it was not read.")
                                                    .arg(client.Options().MaxResponseBytes / (1024 * 1024)),
                                 std::current_exception());
    } catch (const Core::Http::HttpResponseCutError& e) {
        // A refusal cut short is still the provider's refusal; a cut answer is the caller's to read.
        if (e.Received().IsSuccessStatusCode()) throw;
        response = e.Received();
    }
    if (response.IsSuccessStatusCode()) return response;
    throw AssistantException(StatusSentence(response.StatusCode, providerName, QString::fromUtf8(response.Body),
                                            response.Header("Content-Type"), key));
}

// Reduces an HTML page, such as a gateway's error page, to its title, and hands other bodies to
// ErrorMessage whole.
QString ProviderHttp::ShownBody(const QString& body, const std::optional<QByteArray>& contentType, const QString& key) {
    if (!IsPage(body, contentType)) return ErrorMessage(body, key);
    const std::optional<QString> title = PageTitle(body);
    if (!title) return QStringLiteral("an HTML page, not shown.");
    // The title is the server's text as well, so it takes the same way through ErrorMessage, and
    // the shorter limit is applied after the key is out.
    const QString shown = ErrorMessage(*title, key);
    return shown.size() <= MaxTitle ? shown : shown.left(Text::CutBefore(shown, MaxTitle)) + QStringLiteral("...");
}

// Both {"error":{"message":"x"}} and {"error":"x"} give x; text of another shape is kept as the
// message.
QString ProviderHttp::ErrorMessage(const QString& text, const QString& key) {
    QString message = text;
    if (const auto json = ProviderJson::TryParse(text.toUtf8())) {
        const ProviderJsonValue inner = json->Root()["error"]["message"];
        const ProviderJsonValue error = json->Root()["error"];
        if (error.IsObject() && inner.IsString()) message = inner.String();
        else if (error.IsString()) message = error.String();
    }
    // An empty text matches at every position, so without the test the stars would be inserted all
    // through the message.
    if (!key.isEmpty()) message.replace(key, QStringLiteral("***"), Qt::CaseSensitive);
    message = Text::Trim(Core::Diagnostics::SecretScrubber::Scrub(message));
    // The cut must follow the replacing: a key lying across the 400th character would otherwise
    // lose its end, go unrecognized and have its beginning shown.
    if (message.size() <= 400) return message;
    return message.left(Text::CutBefore(message, 400)) + QStringLiteral("...");
}

// Places JSON text as a value inside the document being written. Missing, blank or invalid text
// becomes an empty object, so the document around it stays well formed.
void ProviderHttp::WriteJson(JsonWriter& writer, const std::optional<QString>& text) {
    const QByteArray utf8 = (!text || Text::IsNullOrWhiteSpace(*text)) ? QByteArray("{}") : text->toUtf8();
    // Copied into a scratch writer first, so invalid text leaves nothing half-written.
    rapidjson::StringBuffer scratch;
    JsonWriter scratchWriter(scratch);
    CopyHandler copy(scratchWriter);
    rapidjson::MemoryStream stream(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    rapidjson::Reader reader;
    // Iterative parsing keeps deep nesting off the call stack, numbers as strings lead to
    // RawNumber, and the encoding check rejects malformed UTF-8.
    constexpr unsigned flags =
        rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag;
    // Anything but white space after the first value is an error too, so "{} x" is replaced by {}.
    if (reader.Parse<flags>(stream, copy).IsError()) {
        writer.StartObject();
        writer.EndObject();
        return;
    }
    // RawValue does not check the text it is given, so it gets the copy the parser accepted and
    // not the caller's text.
    writer.RawValue(scratch.GetString(), scratch.GetSize(), copy.RootType());
}

// The function passed in must write one complete value. The bytes are copied out because the
// buffer ends with this call.
RequestContent ProviderHttp::Json(const std::function<void(JsonWriter&)>& write) {
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    write(writer);
    return {QByteArray(buffer.GetString(), static_cast<qsizetype>(buffer.GetSize())),
            "application/json; charset=utf-8"};
}

// Groups neighbouring actions, and neighbouring results, keeping the order. User, action, action,
// result, result, assistant gives groups of 1, 2, 2 and 1; no group is empty.
std::vector<std::vector<AssistantMessage>> ProviderHttp::Turns(const std::vector<AssistantMessage>& messages) {
    std::vector<std::vector<AssistantMessage>> turns;
    std::vector<AssistantMessage> current;
    for (const AssistantMessage& message : messages) {
        // Two user messages in a row therefore stay two turns, although their roles are the same.
        const bool alone = message.Role == AssistantRole::User || message.Role == AssistantRole::Assistant;
        if (!current.empty() && (alone || message.Role != current.front().Role)) turns.push_back(std::exchange(current, {}));
        current.push_back(message);
    }
    if (!current.empty()) turns.push_back(std::move(current));
    return turns;
}

ProviderJson ProviderHttp::ParseEvent(const SseEvent& event, const QString& providerName, const QString& key) {
    try {
        return ProviderJson::Parse(event.Data.toUtf8());
    } catch (const ProviderJsonError&) {
        // An event named "error" may carry plain text; that text is then the message, where other
        // events that fail to parse are reported as unreadable.
        if (event.Name == u"error")
            throw AssistantException(providerName + QStringLiteral(" stopped the answer: ") + ErrorMessage(event.Data, key));
        RethrowUnreadable(providerName);
    }
}

// Call this only while an exception is being handled: the bare throw picks up the current one, and
// without one the program ends.
void ProviderHttp::RethrowUnreadable(const QString& providerName) {
    try {
        throw;
    } catch (const ProviderJsonError& e) {
        static const QString general = QStringLiteral("The provider's answer");
        QString message = e.Message();
        // "The provider's answer could not be read" becomes "OpenAI's answer could not be read"; a
        // message with another opening keeps its words.
        if (message.startsWith(general)) message.replace(0, general.size(), providerName + QStringLiteral("'s answer"));
        throw ProviderJsonError(message);
    }
}

void ProviderHttp::ThrowNoAnswer(const QString& providerName) {
    throw AssistantException(providerName + QStringLiteral(" sent no answer: the reply held no events. If an endpoint "
                                                           "is set, check that it leads to ") +
                             providerName + QStringLiteral("."));
}

void ProviderHttp::ThrowLostBeforeText(const QString& providerName) {
    throw AssistantException(QStringLiteral("The connection to ") + providerName +
                             QStringLiteral(" was lost during the answer, before any of its text came. Ask again."));
}

// Returned and not thrown, because the text that did arrive is kept and the note goes along with
// it in the reply.
QString ProviderHttp::EndedEarlyNote(const QString& providerName, bool connectionLost) {
    if (connectionLost)
        return QStringLiteral("The answer ended early: the connection to ") + providerName +
               QStringLiteral(" was lost during the answer.");
    return QStringLiteral("The answer ended early: the connection closed before ") + providerName +
           QStringLiteral(" finished it.");
}

void ProviderHttp::SortNewestFirst(std::vector<AssistantModel>& models) {
    auto instant = [](const AssistantModel& m) {
        // The smallest number stands for a missing date, which puts such models last in the
        // descending order.
        return m.Released ? m.Released->UtcDateTime().Ticks() : std::numeric_limits<std::int64_t>::min();
    };
    std::stable_sort(models.begin(), models.end(), [&](const AssistantModel& a, const AssistantModel& b) {
        const auto ta = instant(a);
        const auto tb = instant(b);
        if (ta != tb) return ta > tb;
        // Models released at the same instant are ordered by id, ascending, so the result does not
        // depend on the order the provider sent.
        return Text::CompareOrdinal(a.Id, b.Id) < 0;
    });
}

void ProviderHttp::WriteString(JsonWriter& writer, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // The explicit length keeps a zero character from ending the text early, and true asks for a
    // copy, as utf8 ends with this call.
    writer.String(utf8.constData(), static_cast<rapidjson::SizeType>(utf8.size()), true);
}

// Writes members only; the caller opens and closes the object around them. The schema's key is
// passed in because the APIs name it differently.
void ProviderHttp::WriteActionMembers(JsonWriter& writer, const AssistantAction& action, const char* schemaKey) {
    writer.Key("name");
    WriteString(writer, action.Name);
    writer.Key("description");
    WriteString(writer, action.Description);
    writer.Key(schemaKey);
    // The parameters are already JSON text, so WriteString would turn the schema into one quoted
    // string.
    WriteJson(writer, action.Parameters);
}

}  // namespace Tarvelin::Assistant::Providers
