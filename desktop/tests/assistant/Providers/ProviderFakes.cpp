/*
 * Runs a local HTTP server that stands in for the Anthropic and OpenAI services, and builds the
 * streamed bodies it sends. A test builds a body by chaining calls on one of the two stream
 * builders, hands it to the server for a path, lets the client call, then reads back what arrived.
 * The builders append text in call order and check nothing, so a test can also write a broken
 * stream on purpose. The server's replies and its list of requests are shared between the test's
 * thread and the server's, so a mutex guards both.
 */
#include "Providers/ProviderFakes.h"

#include <cctype>
#include <cstdio>

namespace TestSupport {

// Answer stores header names in lower case, so a lower-case name such as "content-type" is the
// form to ask for.
std::optional<std::string> RecordedRequest::Header(const std::string& name) const {
    const auto found = Headers.find(name);
    if (found == Headers.end()) return std::nullopt;
    return found->second;
}

// The result carries its own quotes, so callers paste it where a JSON value belongs. Bytes of
// multi-byte UTF-8 go through unchanged.
std::string JsonText(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would count as a
                // control character without this cast.
                if (static_cast<unsigned char>(c) < 0x20) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                    out += buffer;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// Takes plain text for both values and escapes them itself. AnthropicStream::Error sends the same
// body inside a stream.
std::string AnthropicErrorBody(const std::string& type, const std::string& message) {
    return R"({"type":"error","error":{"type":)" + JsonText(type) + R"(,"message":)" + JsonText(message) +
           R"(},"request_id":"req_011CTarvelinFake"})";
}

// An empty code is written as JSON null, not as an empty string; OpenAIStream::Error relies on
// this.
std::string OpenAIErrorBody(const std::string& type, const std::string& message, const std::string& code) {
    return R"({"error":{"message":)" + JsonText(message) + R"(,"type":)" + JsonText(type) +
           R"(,"param":null,"code":)" + (code.empty() ? std::string("null") : JsonText(code)) + "}}";
}

FakeProviderServer::FakeProviderServer() {
    // These defaults let a test that cares only about the request skip Reply: each chat path
    // streams "Hello" and ends normally, and the model list is empty.
    replies_["/v1/messages"] = {200, "text/event-stream; charset=utf-8", AnthropicStream().Text(0, {"Hello"}).End("end_turn", 3).Body(), {}};
    replies_["/v1/chat/completions"] = {200, "text/event-stream; charset=utf-8", OpenAIStream().Start().Text({"Hello"}).Finish("stop").Usage(9, 3).Done().Body(), {}};
    replies_["/v1/models"] = {200, "application/json", R"({"data":[],"has_more":false,"object":"list"})", {}};
    const auto answer = [this](const httplib::Request& req, httplib::Response& res) { Answer(req, res); };
    // The pattern takes every path, so a POST or GET to an unknown one still reaches Answer, where
    // it is recorded and gets the 404.
    server_.Server().Post(".*", answer);
    server_.Server().Get(".*", answer);
    // Started last, so that no request can come in before the default replies and both handlers
    // are in place.
    server_.Start();
}

FakeProviderServer::~FakeProviderServer() = default;

// The reply stays in force for each later request to that path until another call replaces it. The
// key is the path alone, without a query.
void FakeProviderServer::Reply(const std::string& path, FakeReply reply) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(reply);
}

// Returns a copy made under the lock, so the caller can walk through it while the server goes on
// recording.
std::vector<RecordedRequest> FakeProviderServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Runs on the server's side. The request is recorded before the response is filled in, so a client
// that has its answer will find its request in Requests().
void FakeProviderServer::Answer(const httplib::Request& request, httplib::Response& response) {
    RecordedRequest recorded{request.method, request.path, {}, {}, request.body};
    const std::string target = request.target;
    // Keeps what follows the question mark: "/v1/models?limit=5" gives "limit=5". Without one,
    // Query stays empty.
    if (const auto question = target.find('?'); question != std::string::npos) recorded.Query = target.substr(question + 1);
    for (const auto& [name, value] : request.headers) {
        std::string lower = name;
        // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned
        // char first.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        recorded.Headers.emplace(lower, value);
    }
    FakeReply reply;
    {
        // The lock covers only the recording and the copying of the reply; the response is built
        // from that copy, so a Reply call meanwhile cannot change it halfway.
        std::lock_guard lock(mutex_);
        requests_.push_back(recorded);
        const auto found = replies_.find(request.path);
        if (found == replies_.end()) {
            reply = {404, "application/json", R"({"error":{"message":"Not found","type":"not_found_error"}})", {}};
        } else {
            reply = found->second;
        }
    }
    response.status = reply.Status;
    for (const auto& [name, value] : reply.Headers) response.set_header(name, value);
    if (!reply.Drop) {
        response.set_content(reply.Body, reply.ContentType);
        return;
    }
    // Returning false from the provider makes the server close the connection there.
    response.set_content_provider(reply.Body.size() + 64, reply.ContentType,
                                  [body = reply.Body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      // The announced length is 64 bytes more than the body. A
                                      // body of 100 bytes is announced as 164: the call at offset
                                      // 0 writes all 100, and the next, at offset 100, ends here
                                      // with the client still waiting for the rest. The lambda
                                      // owns its copy of the body because it runs after Answer has
                                      // returned.
                                      if (offset >= body.size()) return false;
                                      sink.write(body.data() + offset, body.size() - offset);
                                      return true;
                                  });
}

// Writes message_start at once, so each stream begins with it and the other calls only append.
AnthropicStream::AnthropicStream(const std::string& model, int inputTokens) {
    Raw("message_start", R"({"type":"message_start","message":{"id":"msg_01TarvelinFake","type":"message",)"
                         R"("role":"assistant","model":)" +
                             JsonText(model) +
                             R"(,"content":[],"stop_reason":null,"stop_sequence":null,"usage":{"input_tokens":)" +
                             std::to_string(inputTokens) +
                             R"(,"cache_creation_input_tokens":0,"cache_read_input_tokens":0,"output_tokens":1}}})");
}

AnthropicStream& AnthropicStream::Ping() { return Raw("ping", R"({"type": "ping"})"); }

// Writes a whole content block: its start, one delta for each fragment, and its stop. Two
// fragments make four events; an empty list leaves a block without text. The caller picks the
// index and keeps it distinct between blocks.
AnthropicStream& AnthropicStream::Text(int index, const std::vector<std::string>& fragments) {
    const std::string at = std::to_string(index);
    Raw("content_block_start",
        R"({"type":"content_block_start","index":)" + at + R"(,"content_block":{"type":"text","text":""}})");
    for (const std::string& fragment : fragments)
        Raw("content_block_delta", R"({"type":"content_block_delta","index":)" + at +
                                       R"(,"delta":{"type":"text_delta","text":)" + JsonText(fragment) + "}}");
    return Raw("content_block_stop", R"({"type":"content_block_stop","index":)" + at + "}");
}

// The fragments are pieces of the arguments' JSON text and need not be valid alone: {"a": and 1}
// join to {"a":1}. Each piece is escaped as a string, so the reader must join them before parsing.
AnthropicStream& AnthropicStream::ToolUse(int index, const std::string& id, const std::string& name,
                                          const std::vector<std::string>& argumentFragments) {
    const std::string at = std::to_string(index);
    Raw("content_block_start", R"({"type":"content_block_start","index":)" + at +
                                   R"(,"content_block":{"type":"tool_use","id":)" + JsonText(id) +
                                   R"(,"name":)" + JsonText(name) + R"(,"input":{}}})");
    for (const std::string& fragment : argumentFragments)
        Raw("content_block_delta", R"({"type":"content_block_delta","index":)" + at +
                                       R"(,"delta":{"type":"input_json_delta","partial_json":)" + JsonText(fragment) +
                                       "}}");
    return Raw("content_block_stop", R"({"type":"content_block_stop","index":)" + at + "}");
}

// Closes the message with the stop reason and the output token count. Leave this call out for a
// stream that stops before message_stop.
AnthropicStream& AnthropicStream::End(const std::string& stopReason, int outputTokens) {
    Raw("message_delta", R"({"type":"message_delta","delta":{"stop_reason":)" + JsonText(stopReason) +
                             R"(,"stop_sequence":null},"usage":{"output_tokens":)" + std::to_string(outputTokens) +
                             "}}");
    return Raw("message_stop", R"({"type":"message_stop"})");
}

AnthropicStream& AnthropicStream::Error(const std::string& type, const std::string& message) {
    return Raw("error", AnthropicErrorBody(type, message));
}

// The data goes in as it is and must stay on one line, since a line break would end the data
// field. The other methods meet this because JsonText escapes line breaks.
AnthropicStream& AnthropicStream::Raw(const std::string& name, const std::string& data) {
    body_ += "event: " + name + "\ndata: " + data + "\n\n";
    return *this;
}

// Only keeps the model name; unlike the Anthropic builder, nothing is written until Start or
// another method is called.
OpenAIStream::OpenAIStream(const std::string& model) : model_(model) {}

// Both arguments are pasted in as finished JSON, so callers escape any text in them beforehand.
std::string OpenAIStream::Chunk(const std::string& choices, const std::string& usage) const {
    return R"({"id":"chatcmpl-TarvelinFake","object":"chat.completion.chunk","created":1767225600,"model":)" +
           JsonText(model_) + R"(,"service_tier":"default","system_fingerprint":"fp_tarvelin","choices":)" + choices +
           R"(,"usage":)" + usage + "}";
}

OpenAIStream& OpenAIStream::Start() {
    return Raw(Chunk(R"([{"index":0,"delta":{"role":"assistant","content":"","refusal":null},"logprobs":null,)"
                     R"("finish_reason":null}])"));
}

OpenAIStream& OpenAIStream::Text(const std::vector<std::string>& fragments) {
    for (const std::string& fragment : fragments)
        Raw(Chunk(R"([{"index":0,"delta":{"content":)" + JsonText(fragment) +
                  R"(},"logprobs":null,"finish_reason":null}])"));
    return *this;
}

// The first chunk alone carries the id and name, with empty arguments. The later ones hold
// argument pieces and are tied to the call by its index within tool_calls; the outer index is the
// choice, fixed at 0.
OpenAIStream& OpenAIStream::ToolCall(int index, const std::string& id, const std::string& name,
                                     const std::vector<std::string>& argumentFragments) {
    const std::string at = std::to_string(index);
    Raw(Chunk(R"([{"index":0,"delta":{"tool_calls":[{"index":)" + at + R"(,"id":)" + JsonText(id) +
              R"(,"type":"function","function":{"name":)" + JsonText(name) +
              R"(,"arguments":""}}]},"logprobs":null,"finish_reason":null}])"));
    for (const std::string& fragment : argumentFragments)
        Raw(Chunk(R"([{"index":0,"delta":{"tool_calls":[{"index":)" + at + R"(,"function":{"arguments":)" +
                  JsonText(fragment) + R"(}}]},"logprobs":null,"finish_reason":null}])"));
    return *this;
}

OpenAIStream& OpenAIStream::Finish(const std::string& finishReason) {
    return Raw(Chunk(R"([{"index":0,"delta":{},"logprobs":null,"finish_reason":)" + JsonText(finishReason) + "}]"));
}

// The counts come in a chunk of their own with an empty choices list, so a reader must not expect
// a first choice in each chunk. Counts of 9 and 3 give a total of 12.
OpenAIStream& OpenAIStream::Usage(int promptTokens, int completionTokens) {
    return Raw(Chunk("[]", R"({"prompt_tokens":)" + std::to_string(promptTokens) + R"(,"completion_tokens":)" +
                               std::to_string(completionTokens) + R"(,"total_tokens":)" +
                               std::to_string(promptTokens + completionTokens) +
                               R"(,"prompt_tokens_details":{"cached_tokens":0},)"
                               R"("completion_tokens_details":{"reasoning_tokens":0}})"));
}

OpenAIStream& OpenAIStream::Error(const std::string& type, const std::string& message) {
    return Raw(OpenAIErrorBody(type, message, ""));
}

// This closing marker is not JSON, so a reader has to compare the text before it parses.
OpenAIStream& OpenAIStream::Done() { return Raw("[DONE]"); }

// No event line is written, so these events have no name, unlike the Anthropic ones.
OpenAIStream& OpenAIStream::Raw(const std::string& data) {
    body_ += "data: " + data + "\n\n";
    return *this;
}

}  // namespace TestSupport
