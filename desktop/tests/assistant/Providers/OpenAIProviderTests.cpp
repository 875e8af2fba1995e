/*
 * Drives the OpenAI provider end to end against a fake HTTP server: a test sets the reply for a
 * path, makes the call, then checks either the request the server recorded or the reply parsed
 * from the stream. The reply must be set before the call, and tests that look only at the chat
 * request set none. Exact strings are compared throughout, so a change in JSON key order, spacing
 * or message wording shows up here. The model filter is tested apart from the rest, as it needs
 * neither server nor key.
 */
#include "assistant/AssistantException.h"
#include "assistant/Providers/OpenAIProvider.h"
#include "assistant/Providers/ProviderJson.h"
#include "base/Error.h"
#include "common/QtPrinters.h"
#include "Providers/ProviderFakes.h"
#include "Providers/ProviderTestSupport.h"

#include <gtest/gtest.h>

using namespace Tarvelin;
using namespace Tarvelin::Assistant;
using namespace Tarvelin::Assistant::Providers;
using TestSupport::FakeProviderServer;
using TestSupport::FakeReply;
using TestSupport::OpenAIStream;

namespace {

// Sent as the bearer token, and also planted in a server error text to prove that it comes back as
// ***.
constexpr const char* Key = "sk-proj-TESTKEY";

// GoogleTest builds a new fixture for each test, so the recorded requests start empty and index 0
// is the test's own first request.
class OpenAIProviderTest : public testing::Test {
protected:
    // The base URL leads to the fake server. The model name is also what a reply reports when no
    // chunk names a model.
    AssistantSettings Settings() const { return {AssistantProvider::OpenAI, fake_.BaseUrl(), QStringLiteral("gpt-5.1")}; }
    // The system prompt holds quotes on purpose, so that each request body compared in full also
    // checks JSON escaping.
    AssistantReply Ask(const std::vector<AssistantMessage>& messages = {},
                       const std::vector<AssistantAction>& actions = {}, const AssistantTextCallback& onText = {}) {
        return provider_.AskAsync(Settings(), QString::fromLatin1(Key), QStringLiteral("You help with \"SQL\"."), messages,
                                  actions, onText, {});
    }
    // The body is the raw event stream, sent as it stands, so a test can end it in the middle of a
    // chunk. With drop set, the connection is lost after the body instead of closing normally.
    // Calling this again sets the answer for the next Ask, which is how one test works through
    // many bodies.
    void Stream(const std::string& body, bool drop = false) {
        fake_.Reply("/v1/chat/completions", FakeReply{200, "text/event-stream; charset=utf-8", body, {}, drop});
    }
    void Models(const std::string& body) { fake_.Reply("/v1/models", FakeReply{200, "application/json", body, {}}); }

    FakeProviderServer fake_;
    OpenAIProvider provider_{TestSupport::ProviderClient()};
};

// Covers how a conversation is folded into messages: the assistant text and the two calls after it
// become one assistant message with two tool_calls, and each result follows as a tool message tied
// to its call by id. Arguments travel as a JSON string, so the inner spaces of "{ \"schema\": ..."
// survive, and the call c2 goes out with "{}".
TEST_F(OpenAIProviderTest, MixedTurnsWithToolsSendTheGoldenRequest) {
    Ask(TestSupport::MixedTurns(), TestSupport::TwoTools());
    const auto requests = fake_.Requests();
    // An assertion that ends the test, because requests[0] below must not be read from an empty
    // list.
    ASSERT_EQ(requests.size(), 1u);
    const auto r = requests[0];
    EXPECT_EQ(r.Method, "POST");
    EXPECT_EQ(r.Path, "/v1/chat/completions");
    EXPECT_EQ(r.Header("authorization"), std::string("Bearer ") + Key);
    EXPECT_EQ(r.Header("accept"), "text/event-stream");
    EXPECT_EQ(r.Header("content-type"), "application/json; charset=utf-8");
    // The key goes out as a bearer token, with no second header carrying it.
    EXPECT_EQ(r.Header("x-api-key"), std::nullopt);
    EXPECT_EQ(r.Body,
              R"({"model":"gpt-5.1","stream":true,"stream_options":{"include_usage":true},"max_completion_tokens":16000,)"
              R"("messages":[{"role":"system","content":"You help with \"SQL\"."},)"
              R"({"role":"user","content":"Which tables hold names?"},)"
              R"({"role":"assistant","content":"Let me look."},)"
              R"({"role":"assistant","content":"Listing \"dbo\" first.","tool_calls":[)"
              R"({"id":"c1","type":"function","function":{"name":"list_tables","arguments":"{ \"schema\": \"dbo\", \"limit\": 50 }"}},)"
              R"({"id":"c2","type":"function","function":{"name":"count_rows","arguments":"{}"}}]},)"
              R"({"role":"tool","tool_call_id":"c1","content":"Customers, Orders"},)"
              R"({"role":"tool","tool_call_id":"c2","content":""},)"
              R"({"role":"user","content":"CONTEXT\nTool: Tarvelin\nEND CONTEXT"}],)"
              R"("tools":[{"type":"function","function":{"name":"list_tables","description":"Lists the tables.",)"
              R"("parameters":{"type":"object","properties":{"schema":{"type":"string"}}}}},)"
              R"({"type":"function","function":{"name":"scramble_database","description":"Scrambles.","parameters":{}}}]})");
}

// With no tools the "tools" key is left out altogether, not sent as an empty array.
TEST_F(OpenAIProviderTest, EmptyConversationWithoutToolsSendsTheSystemPromptAlone) {
    Ask();
    EXPECT_EQ(fake_.Requests().at(0).Body,
              R"({"model":"gpt-5.1","stream":true,"stream_options":{"include_usage":true},"max_completion_tokens":16000,)"
              R"("messages":[{"role":"system","content":"You help with \"SQL\"."}]})");
}

// An empty text and a single space both count as blank and give "content":null. The two
// neighbouring actions still share one assistant message. Arguments are not checked on the way
// out: "not json" is sent unchanged, while absent arguments become "{}".
TEST_F(OpenAIProviderTest, CallsWithBlankTextsHaveNullContentAndArgumentsGoAsWritten) {
    Ask({{AssistantRole::Action, QString(), QStringLiteral("a"), QStringLiteral("t"), QStringLiteral("not json")},
         {AssistantRole::Action, QStringLiteral(" "), QStringLiteral("b"), QStringLiteral("t"), std::nullopt}});
    const std::string body = fake_.Requests().at(0).Body;
    EXPECT_NE(body.find(R"({"role":"assistant","content":null,"tool_calls":[)"
                        R"({"id":"a","type":"function","function":{"name":"t","arguments":"not json"}},)"
                        R"({"id":"b","type":"function","function":{"name":"t","arguments":"{}"}}]})"),
              std::string::npos)
        << body;
}

// The stream is out of order by design. The call with index 1 arrives before index 0, yet the
// reply lists index 0 first, and the argument pieces "{\"table\":" and "\"Orders\"}" are joined
// under their index. A chunk with no choices and a null usage must neither fail nor disturb the
// finish reason already read. The error placed after [DONE] would make Ask throw if reading went
// on.
TEST_F(OpenAIProviderTest, ReadsTextToolCallsUsageAndStopsAtDone) {
    Stream(OpenAIStream("gpt-5.1-2026-01-01")
               .Start()
               .Text({"Looking", "", " now."})
               .ToolCall(1, "call_b", "count_rows", {"{\"table\":", "\"Orders\"}"})
               .ToolCall(0, "call_a", "list_tables", {})
               .Finish("tool_calls")
               .Raw(R"({"id":"x","object":"chat.completion.chunk","model":"gpt-5.1-2026-01-01","choices":[],"usage":null})")
               .Usage(120, 33)
               .Done()
               .Error("server_error", "never read")
               .Body());
    // The empty piece in the middle must not reach the callback, so three pieces in the stream
    // give two fragments.
    QStringList fragments;
    const AssistantReply reply = Ask({}, {}, [&](const QString& f) { fragments << f; });
    EXPECT_EQ(reply.Text, QStringLiteral("Looking now."));
    EXPECT_EQ(fragments, (QStringList{QStringLiteral("Looking"), QStringLiteral(" now.")}));
    EXPECT_EQ(reply.Model, QStringLiteral("gpt-5.1-2026-01-01"));
    EXPECT_EQ(reply.InputTokens, 120);
    EXPECT_EQ(reply.OutputTokens, 33);
    EXPECT_EQ(reply.StopReason, QStringLiteral("tool_calls"));
    EXPECT_FALSE(reply.Refused);
    ASSERT_TRUE(reply.Calls.has_value());
    EXPECT_EQ(reply.Calls->Items(),
              (std::vector<AssistantCall>{{QStringLiteral("call_a"), QStringLiteral("list_tables"), QStringLiteral("{}")},
                                          {QStringLiteral("call_b"), QStringLiteral("count_rows"),
                                           QStringLiteral("{\"table\":\"Orders\"}")}}));
}

// Without an index, a piece takes the number of calls held so far: "p" gets 0 and "q" gets 1. If
// both fell to 0 they would merge into one call. Null arguments end up as "{}", like absent ones.
TEST_F(OpenAIProviderTest, ToolCallsWithoutIndexTakeTheNextFreeCount) {
    Stream(OpenAIStream()
               .Raw(R"({"choices":[{"delta":{"tool_calls":[{"id":"p","function":{"name":"one","arguments":"{}"}}]}}]})")
               .Raw(R"({"choices":[{"delta":{"tool_calls":[{"id":"q","function":{"name":"two","arguments":null}}]}}]})")
               .Done()
               .Body());
    const AssistantReply reply = Ask();
    EXPECT_EQ(reply.Calls->Items(),
              (std::vector<AssistantCall>{{QStringLiteral("p"), QStringLiteral("one"), QStringLiteral("{}")},
                                          {QStringLiteral("q"), QStringLiteral("two"), QStringLiteral("{}")}}));
    EXPECT_EQ(reply.Model, QStringLiteral("gpt-5.1"));  // no chunk named one
    EXPECT_EQ(reply.StopReason, std::nullopt);          // and none gave a finish reason
}

// A content filter is reported in the reply, with the text received before it kept, while an error
// event inside the stream throws.
TEST_F(OpenAIProviderTest, ContentFilterIsARefusalAndErrorsGiveMaskedSentences) {
    Stream(OpenAIStream().Start().Text({"I can"}).Finish("content_filter").Done().Body());
    const AssistantReply refused = Ask();
    EXPECT_TRUE(refused.Refused);
    EXPECT_EQ(refused.Text, QStringLiteral("I can"));

    Stream(OpenAIStream().Start().Error("server_error", std::string("The server had an error with ") + Key).Done().Body());
    try {
        Ask();
        // Reached only if Ask returns normally; without it, a missing exception would let the test
        // pass.
        FAIL() << "no failure";
    } catch (const AssistantException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("OpenAI stopped the answer: The server had an error with ***"));
    }
}

// Two rules run through the table. An answer is whole once a finish reason or [DONE] has arrived,
// and with neither it ended early but keeps its text. Calls are handed over only from a whole
// answer that was not cut at the output limit, so even a call with complete JSON arguments is
// dropped when the stream closes early.
TEST_F(OpenAIProviderTest, LessCommonStreamShapesAreReadRight) {
    const QString closedEarly = QStringLiteral("The answer ended early: the connection closed before OpenAI finished it.");
    const auto call = [](const char* id, const char* name, const char* arguments) {
        return AssistantCall{QString::fromUtf8(id), QString::fromUtf8(name), QString::fromUtf8(arguments)};
    };
    const struct {
        const char* what;
        std::string body;
        QString text;
        bool refused;
        std::vector<AssistantCall> calls;
        // 64 bits wide because one row expects 3000000000, above the 32-bit signed limit of
        // 2147483647.
        std::int64_t outputTokens;
        // A drop alone does not mean an early end: the last row loses the connection after its
        // finish reason and still expects a whole answer.
        bool dropped = false;  // the connection drops after the body
        // Empty means the answer is whole. Being last, it can be left out of a row, but a row that
        // sets it must also spell out dropped.
        std::optional<QString> endedEarly = std::nullopt;
    } cases[] = {
        {"a refusal in pieces of its own is the text, refused",
         OpenAIStream().Start().Raw(R"({"choices":[{"index":0,"delta":{"refusal":"I can't help "}}]})").Raw(R"({"choices":[{"index":0,"delta":{"refusal":"with that."}}]})").Finish("stop").Done().Body(),
         QStringLiteral("I can't help with that."),
         true,
         {},
         0},
        {"a refusal after some text follows it",
         OpenAIStream().Start().Text({"Well."}).Raw(R"({"choices":[{"index":0,"delta":{"content":null,"refusal":"No."}}]})").Finish("stop").Done().Body(),
         QStringLiteral("Well.\n\nNo."),
         true,
         {},
         0},
        {"empty id and name in continuation pieces change nothing",
         OpenAIStream().Start().ToolCall(0, "call_a", "list_tables", {}).Raw(R"({"choices":[{"index":0,"delta":{"tool_calls":[{"index":0,"id":"","type":"function","function":{"name":"","arguments":"{\"filter\":"}}]}}]})").Raw(R"({"choices":[{"index":0,"delta":{"tool_calls":[{"index":0,"id":"","function":{"name":"","arguments":"\"P\"}"}}]}}]})").Finish("tool_calls").Done().Body(),
         QString(),
         false,
         {call("call_a", "list_tables", R"({"filter":"P"})")},
         0},
        {"a call cut at the output limit is not asked for",
         OpenAIStream().Start().ToolCall(0, "call_a", "show_table", {"{\"name\": \"dbo.Pe"}).Finish("length").Done().Body(),
         QString(),
         false,
         {},
         0},
        {"a surrogate pair split across two pieces is one character",
         OpenAIStream().Start().Raw(R"({"choices":[{"index":0,"delta":{"content":"Smile \ud83d"}}]})").Raw(R"({"choices":[{"index":0,"delta":{"content":"\ude00!"}}]})").Finish("stop").Done().Body(),
         QStringLiteral("Smile \U0001F600!"),
         false,
         {},
         0},
        {"token counts past 32 bits",
         OpenAIStream().Start().Text({"Long."}).Finish("stop").Raw(R"({"choices":[],"usage":{"prompt_tokens":5000000000,"completion_tokens":3000000000}})").Done().Body(),
         QStringLiteral("Long."),
         false,
         {},
         3000000000},
        {"a stream closed without a finish reason or [DONE] keeps its text and says it ended early",
         OpenAIStream().Start().Text({"Two tables hold na"}).Body(),
         QStringLiteral("Two tables hold na"),
         false,
         {},
         0,
         false,
         closedEarly},
        {"a finish reason without [DONE] is a whole answer", OpenAIStream().Start().Text({"Whole."}).Finish("stop").Body(), QStringLiteral("Whole."), false, {}, 0},
        {"[DONE] without a finish reason is a whole answer", OpenAIStream().Start().Text({"Whole."}).Done().Body(), QStringLiteral("Whole."), false, {}, 0},
        {"a call in a stream closed early is not asked for",
         OpenAIStream().Start().ToolCall(0, "call_a", "show_table", {R"({"name": "dbo.Person"})"}).Body(),
         QString(),
         false,
         {},
         0,
         false,
         closedEarly},
        {"a connection lost mid-chunk keeps the whole chunks before it and says it was lost",
         OpenAIStream().Start().Text({"Partial "}).Body() + R"(data: {"choices":[{"index":0,"delta":{"content":"mo)",
         QStringLiteral("Partial "),
         false,
         {},
         0,
         true,
         QStringLiteral("The answer ended early: the connection to OpenAI was lost during the answer.")},
        {"a connection lost after the finish reason loses nothing",
         OpenAIStream().Start().Text({"Done."}).Finish("stop").Body(),
         QStringLiteral("Done."),
         false,
         {},
         0,
         true},
    };
    for (const auto& c : cases) {
        Stream(c.body, c.dropped);
        const AssistantReply reply = Ask();
        EXPECT_EQ(reply.Text, c.text) << c.what;
        EXPECT_EQ(reply.Refused, c.refused) << c.what;
        // Absent calls and an empty list are treated as equal here, so a row with {} accepts
        // either.
        EXPECT_EQ(reply.Calls ? reply.Calls->Items() : std::vector<AssistantCall>{}, c.calls) << c.what;
        EXPECT_EQ(reply.OutputTokens, c.outputTokens) << c.what;
        EXPECT_EQ(reply.EndedEarly, c.endedEarly) << c.what;
    }
    // The cut call once more, now for what a caller asks of the reply: it reports the cut and does
    // not ask for actions, so a half-written call is never put forward to be run.
    Stream(OpenAIStream().Start().ToolCall(0, "call_a", "show_table", {"{\"name\": \"dbo.Pe"}).Finish("length").Done().Body());
    const AssistantReply cut = Ask();
    EXPECT_TRUE(cut.WasCut());
    EXPECT_FALSE(cut.NeedsActions());
}

// The first two rows are errors told by the server, as a plain string instead of an object and as
// an error event whose data is not JSON; both texts reach the message unchanged. The last two are
// chunks that cannot be read. A count of 1.5 is refused, not rounded to 1.
TEST_F(OpenAIProviderTest, ErrorsAndUnreadableChunksNameTheProviderAndKeepItsText) {
    const TestSupport::RefusedStream cases[] = {
        {"an error given as a text", OpenAIStream().Start().Raw(R"({"error":"Upstream gateway timed out."})").Done().Body(),
         QStringLiteral("OpenAI stopped the answer: Upstream gateway timed out."), false},
        {"an error event that is not JSON", OpenAIStream().Start().Body() + "event: error\ndata: Internal failure, try later\n\n",
         QStringLiteral("OpenAI stopped the answer: Internal failure, try later"), false},
        {"a chunk that is not JSON", OpenAIStream().Start().Raw("not json").Body(),
         QStringLiteral("OpenAI's answer could not be read at byte 1: Invalid value."), true},
        {"a count that is no whole number", OpenAIStream().Start().Raw(R"({"usage":{"prompt_tokens":1.5}})").Body(),
         QStringLiteral("OpenAI's answer could not be read: \"prompt_tokens\" is not a whole number."), true},
    };
    ExpectEachRefused(
        cases, [&](const std::string& body) { Stream(body); }, [&] { Ask(); });
}

// Pins the exception type where the test above pins the wording. The third chunk gives the index
// as the text "0": a missing index is filled in, but one of the wrong type is an error.
TEST_F(OpenAIProviderTest, UnreadableChunksFailWithTheParsingError) {
    for (const std::string& data : {std::string("not json"), std::string(R"({"usage":{"prompt_tokens":1.5}})"),
                                    std::string(R"({"choices":[{"delta":{"tool_calls":[{"index":"0"}]}}]})")}) {
        Stream(OpenAIStream().Start().Raw(data).Done().Body());
        EXPECT_THROW(Ask(), ProviderJsonError) << data;
    }
}

// Accepted ids start with "gpt-" or with "o" and a digit, in either case of letters. That is why
// "omni" and "o" fail, and why "chatgpt-4o-latest" and "ft:gpt-4o:org" fail although they contain
// a chat model's name. Words such as "audio", "tts" or "codex" then rule out ids whose start would
// pass.
TEST(OpenAIProviderModels, TheChatModelFilter) {
    const struct {
        const char* id;
        bool chat;
    } cases[] = {
        {"gpt-5.1", true},
        {"gpt-4o-2024-08-06", true},
        {"GPT-4.1-MINI", true},
        {"o3", true},
        {"o4-mini", true},
        {"O1-pro", true},
        {"gpt-4o-audio-preview", false},
        {"gpt-4o-realtime-preview", false},
        {"gpt-4o-transcribe", false},
        {"gpt-4o-mini-tts", false},
        {"gpt-image-1", false},
        {"gpt-4o-search-preview", false},
        {"gpt-3.5-turbo-instruct", false},
        {"gpt-5-codex", false},
        {"computer-use-preview", false},
        {"text-embedding-3-large", false},
        {"omni-moderation-latest", false},
        {"whisper-1", false},
        {"dall-e-3", false},
        {"sora-2", false},
        {"chatgpt-4o-latest", false},
        {"ft:gpt-4o:org", false},
        {"omni", false},
        {"o", false},
        {"", false},
        {"babbage-002", false},
    };
    for (const auto& c : cases) EXPECT_EQ(OpenAIProvider::IsChatModel(QString::fromUtf8(c.id)), c.chat) << c.id;
}

// Models without a usable date come last, ordered by id: gpt-b is listed before gpt-a and comes
// out after it. A date given as text counts as none, so gpt-a stays undated although its digits
// equal those of o3. Entries whose id is empty, null or missing are skipped.
TEST_F(OpenAIProviderTest, ModelListKeepsChatModelsNewestFirst) {
    Models(R"({"object":"list","data":[)"
           R"({"id":"gpt-4o","object":"model","created":1715367049,"owned_by":"system"},)"
           R"({"id":"whisper-1","object":"model","created":1677532384,"owned_by":"openai-internal"},)"
           R"({"id":"o3","object":"model","created":1744225308,"owned_by":"system"},)"
           R"({"id":"gpt-b","object":"model","owned_by":"system"},)"
           R"({"id":"gpt-a","object":"model","created":"1744225308","owned_by":"system"},)"
           R"({"id":"","object":"model"},{"id":null},{"object":"model"}]})");
    const auto models = provider_.ListModelsAsync(Settings(), QString::fromLatin1(Key), {});
    // Turns Unix seconds into the expected date by adding ticks of 100 nanoseconds, 10,000,000 to
    // the second, to the start of 1970.
    const auto at = [](std::int64_t seconds) {
        return DateTimeOffset(DateTime::FromParts(1970, 1, 1).AddTicks(seconds * 10'000'000), 0);
    };
    EXPECT_EQ(models, (std::vector<AssistantModel>{
                          {QStringLiteral("o3"), QStringLiteral("o3"), at(1744225308)},
                          {QStringLiteral("gpt-4o"), QStringLiteral("gpt-4o"), at(1715367049)},
                          {QStringLiteral("gpt-a"), QStringLiteral("gpt-a"), std::nullopt},
                          {QStringLiteral("gpt-b"), QStringLiteral("gpt-b"), std::nullopt},
                      }));
    const auto r = fake_.Requests().at(0);
    EXPECT_EQ(r.Method, "GET");
    EXPECT_EQ(r.Path, "/v1/models");
    EXPECT_EQ(r.Query, "");
    EXPECT_EQ(r.Header("authorization"), std::string("Bearer ") + Key);

    // A fractional date is an error, unlike the text date above, which is merely ignored.
    Models(R"({"data":[{"id":"gpt-4o","created":1715367049.5}]})");
    EXPECT_THROW(provider_.ListModelsAsync(Settings(), QString::fromLatin1(Key), {}), ProviderJsonError);
    // A "data" value that is not an array gives an empty list instead of an exception.
    Models(R"({"data":{}})");
    EXPECT_TRUE(provider_.ListModelsAsync(Settings(), QString::fromLatin1(Key), {}).empty());
}

}  // namespace
