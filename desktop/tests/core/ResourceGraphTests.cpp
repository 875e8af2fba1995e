/*
 * Runs the Resource Graph service against servers on the local machine to check paging,
 * authorisation, logging, error texts, parsing and cancellation. The fixture holds a queue of
 * canned pages; its server handler takes one page per POST and records what arrived, so a test
 * queues pages, runs a query and compares the rows and the recorded requests. The handler runs on
 * a server thread, which is why the record is kept under a mutex. Two tests need a byte-exact or
 * stalled reply and use a raw TCP server, and the last two call the JSON code with no server.
 */
#include "HttpTestSupport.h"

#include "base/Error.h"
#include "core/Http/JsonQuote.h"
#include "core/Resources/ResourceGraphService.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <deque>
#include <thread>

using namespace Tarvelin;
using namespace Tarvelin::Core::Resources;
using Tarvelin::Core::Http::HttpClient;
using Tarvelin::Core::Http::HttpRequestError;
using Tarvelin::Core::Identity::AccessToken;
using Tarvelin::Core::Identity::TokenCredential;
using Tarvelin::Core::Identity::TokenRequestContext;
using TestSupport::FakeHttpsServer;
using TestSupport::LogCapture;
using TestSupport::RawTcpServer;
using TestSupport::TrustingOptions;

namespace {

const char kPath[] = "/providers/Microsoft.ResourceGraph/resources";

// Hands out one fixed token and keeps the number of calls and the last context, so a test can show
// that a query of three pages costs a single token request.
class CountingCredential : public TokenCredential {
public:
    int calls = 0;
    std::optional<TokenRequestContext> seen;
    // While this is empty the token is returned; a test sets it to something that throws, which
    // happens after the call has been counted.
    std::function<void()> fail;
    AccessToken GetTokenAsync(const TokenRequestContext& context, std::stop_token) override {
        ++calls;
        seen = context;
        if (fail) fail();
        return {QStringLiteral("graph-token-123"), DateTimeOffset(DateTime::FromParts(2030, 1, 1), 0)};
    }
};

struct Page {
    int status = 200;
    std::string body;
};

// Holds copies of the compared parts, because the httplib request does not outlive its handler.
struct SeenRequest {
    std::string body;
    std::string authorization;
    std::string apiVersion;
    std::string contentType;
};

class ResourceGraphTest : public testing::Test {
protected:
    // The route is registered before the server starts, so the first request already finds it.
    void SetUp() override {
        server_.Server().Post(kPath, [this](const httplib::Request& req, httplib::Response& res) {
            // Seen() copies the same vector from the test's thread, so the append has to happen
            // under this lock.
            std::lock_guard lock(mutex_);
            seen_.push_back({req.body, req.get_header_value("Authorization"), req.get_param_value("api-version"),
                             req.get_header_value("Content-Type")});
            // An empty queue answers 500, so a query that asks for one page too many fails instead
            // of getting the last page again.
            Page page = pages_.empty() ? Page{500, "{}"} : pages_.front();
            if (!pages_.empty()) pages_.pop_front();
            res.status = page.status;
            // Status 200 is labelled JSON whatever its body holds, so "not json" reaches the
            // parser as JSON. Other statuses are JSON only when the body opens with a brace, which
            // leaves the HTML error pages as text/html.
            res.set_content(page.body, page.status == 200 || page.body.starts_with("{") ? "application/json" : "text/html");
        });
        server_.Start();
    }
    // Replaces the queue rather than adding to it. Tests that loop need this, as a page left
    // unread in one round would otherwise be served in the next.
    void Serve(std::initializer_list<Page> pages) { pages_.assign(pages); }
    // Each call makes a new service and client but shares the credential, so the credential's
    // count adds up over a whole test.
    ResourceGraphService Service() {
        return ResourceGraphService(credential_, server_.BaseUrl(),
                                    std::make_shared<HttpClient>(TrustingOptions()));
    }
    std::vector<SeenRequest> Seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

    std::shared_ptr<CountingCredential> credential_ = std::make_shared<CountingCredential>();
    FakeHttpsServer server_;
    std::mutex mutex_;
    std::deque<Page> pages_;
    std::vector<SeenRequest> seen_;
};

// Three pages must give five rows in page order. The members totalRecords, count and facets appear
// on some pages only and must not disturb the reading. Rows are compared byte for byte, so
// 12345678901234 has to keep all its digits and 1.5 its form.
TEST_F(ResourceGraphTest, PagesThroughSkipTokensWithOneTokenAndLogsEachPage) {
    Serve({{200, R"({"totalRecords":5,"count":2,"data":[{"id":"r1","n":12345678901234},{"id":"r2"}],"$skipToken":"A"})"},
           {200, R"({"data":[{"id":"r3","x":1.5}],"$skipToken":"B","facets":[]})"},
           {200, R"({"data":[{"id":"r4"},{"id":"r5","s":"caf\u00e9"}]})"}});
    LogCapture log;
    const std::vector<QByteArray> rows =
        Service().QueryAsync(QStringLiteral("Resources | where type =~ 'microsoft.sql/servers/databases'"),
                             QStringLiteral("tenant-1"), {});

    const std::vector<QByteArray> expected = {R"({"id":"r1","n":12345678901234})", R"({"id":"r2"})",
                                              R"({"id":"r3","x":1.5})", R"({"id":"r4"})",
                                              QByteArray(R"({"id":"r5","s":"caf)") + "\xC3\xA9" + "\"}"};
    EXPECT_EQ(rows, expected);

    const std::vector<SeenRequest> seen = Seen();
    ASSERT_EQ(seen.size(), 3u);
    const std::string query = R"("query":"Resources | where type =~ \u0027microsoft.sql/servers/databases\u0027")";
    // The first request carries no skip token. Each later one repeats the query and adds the token
    // of the page before it, A and then B, ahead of $top.
    EXPECT_EQ(seen[0].body, "{" + query + R"(,"options":{"$top":1000,"resultFormat":"objectArray"}})");
    EXPECT_EQ(seen[1].body, "{" + query + R"(,"options":{"$skipToken":"A","$top":1000,"resultFormat":"objectArray"}})");
    EXPECT_EQ(seen[2].body, "{" + query + R"(,"options":{"$skipToken":"B","$top":1000,"resultFormat":"objectArray"}})");
    for (const SeenRequest& r : seen) {
        EXPECT_EQ(r.authorization, "Bearer graph-token-123");
        EXPECT_EQ(r.apiVersion, "2022-10-01");
        EXPECT_EQ(r.contentType, "application/json; charset=utf-8");
    }

    EXPECT_EQ(credential_->calls, 1);
    ASSERT_TRUE(credential_->seen.has_value());
    // The scope comes from the endpoint the service was given, so a service pointed elsewhere asks
    // for a token for that other endpoint.
    EXPECT_EQ(credential_->seen->Scopes, QStringList{server_.BaseUrl() + QStringLiteral("/.default")});
    EXPECT_EQ(credential_->seen->TenantId, std::optional<QString>(QStringLiteral("tenant-1")));

    const QStringList lines = log.Messages(QStringLiteral("Azure"));
    ASSERT_EQ(lines.size(), 3) << log.Text().toStdString();
    // The pattern is anchored at both ends and has neither port nor query string, so anything
    // extra in a logged address fails the match.
    for (const QString& line : lines)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^POST 127\\.0\\.0\\.1/providers/Microsoft\\.ResourceGraph/resources 200 in \\d+ ms$"))
                        .match(line)
                        .hasMatch())
            << line.toStdString();
    EXPECT_FALSE(log.Text().contains(QStringLiteral("api-version")));
    EXPECT_FALSE(log.Text().contains(QStringLiteral("graph-token-123")));
}

// An absent, a null and an empty skip token all mark the last page. The second queued page is
// bait: if it were fetched, the rows would include "extra" and two requests would be counted.
TEST_F(ResourceGraphTest, MissingNullOrEmptySkipTokenEndsAfterOnePage) {
    for (const char* tail : {"", R"(,"$skipToken":null)", R"(,"$skipToken":"")"}) {
        Serve({{200, std::string(R"({"data":[{"id":"only"}])") + tail + "}"}, {200, R"({"data":[{"id":"extra"}]})"}});
        // The record of requests is not reset between rounds, so each round compares with the
        // count it started from.
        const size_t before = Seen().size();
        const auto rows = Service().QueryAsync(QStringLiteral("q"), std::nullopt, {});
        EXPECT_EQ(rows, std::vector<QByteArray>{R"({"id":"only"})"}) << tail;
        EXPECT_EQ(Seen().size(), before + 1) << tail;
    }
    EXPECT_FALSE(credential_->seen->TenantId.has_value());
}

// The whole query fails when a token repeats, so the caller gets the exception and not the rows
// read so far.
TEST_F(ResourceGraphTest, SkipTokenThatComesBackStopsTheQuery) {
    // A then B then A again, and A twice in a row: both would page forever.
    const std::vector<std::vector<Page>> replies = {
        {{200, R"({"data":[{"id":1}],"$skipToken":"A"})"}, {200, R"({"data":[{"id":2}],"$skipToken":"B"})"}, {200, R"({"data":[{"id":3}],"$skipToken":"A"})"}},
        {{200, R"({"data":[{"id":1}],"$skipToken":"A"})"}, {200, R"({"data":[{"id":2}],"$skipToken":"A"})"}},
    };
    for (const auto& reply : replies) {
        // Serve takes an initializer list, which cannot be made from a vector, so the queue is
        // filled directly.
        pages_.assign(reply.begin(), reply.end());
        const size_t before = Seen().size();
        try {
            Service().QueryAsync(QStringLiteral("q"), std::nullopt, {});
            FAIL() << "no failure";
        } catch (const InvalidOperationError& e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("Resource Graph returned a skip token it had already given, so the query was stopped."));
        }
        // The repeat is noticed when it arrives: three requests in the first case, two in the
        // second. Sending the token again would add a request and meet the empty queue's 500.
        EXPECT_EQ(Seen().size(), before + reply.size());
    }
}

struct ErrorCase {
    int status;
    std::string body;
    QString message;
};

// With an error object in the body the text is "code: message", and an absent or null part becomes
// empty, so a lone message M gives ": M". With HTML, or JSON that has no error member, the reason
// phrase of the status line is used instead, such as Bad Gateway for 502.
TEST_F(ResourceGraphTest, ErrorStatusGivesItsTextAndStatus) {
    const ErrorCase cases[] = {
        {400, R"({"error":{"code":"C","message":"M"}})", QStringLiteral("Resource Graph query failed (400): C: M")},
        {403, R"({"error":{"code":"AuthorizationFailed","message":"No access.","details":[]}})",
         QStringLiteral("Resource Graph query failed (403): AuthorizationFailed: No access.")},
        {400, R"({"error":{"message":"M"}})", QStringLiteral("Resource Graph query failed (400): : M")},
        {400, R"({"error":{"code":null,"message":null}})", QStringLiteral("Resource Graph query failed (400): : ")},
        {401, "<html>denied</html>", QStringLiteral("Resource Graph query failed (401): Unauthorized")},
        {502, "<html>bad gateway</html>", QStringLiteral("Resource Graph query failed (502): Bad Gateway")},
        {500, R"({"message":"no error member"})", QStringLiteral("Resource Graph query failed (500): Internal Server Error")},
    };
    for (const ErrorCase& c : cases) {
        Serve({{c.status, c.body}});
        try {
            Service().QueryAsync(QStringLiteral("q"), std::nullopt, {});
            // FAIL would return from the test here; ADD_FAILURE lets the remaining cases run.
            ADD_FAILURE() << "no failure for " << c.status;
        } catch (const HttpRequestError& e) {
            EXPECT_EQ(e.Message().toStdString(), c.message.toStdString());
            EXPECT_EQ(e.StatusCode(), std::optional<int>(c.status));
        }
    }
}

// The JSON text null is well formed but holds no response, so it gets an error of its own. Text
// that is not JSON, data that is an object, a numeric skip token and an array at the top level are
// all format errors.
TEST_F(ResourceGraphTest, NullBodyAndMisshapenBody) {
    Serve({{200, "null"}});
    try {
        Service().QueryAsync(QStringLiteral("q"), std::nullopt, {});
        FAIL() << "no failure";
    } catch (const InvalidOperationError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Resource Graph returned an empty response."));
    }
    for (const char* body : {"not json", R"({"data":{"a":1}})", R"({"data":[],"$skipToken":5})", "[1]"}) {
        Serve({{200, body}});
        EXPECT_THROW(Service().QueryAsync(QStringLiteral("q"), std::nullopt, {}), FormatError) << body;
    }
}

// The token is fetched before the first page is posted. An empty reply raises the same exception
// type, so the check that nothing was sent is what ties this failure to the credential.
TEST_F(ResourceGraphTest, CredentialFailurePassesOnAndNothingIsSent) {
    credential_->fail = [] { throw InvalidOperationError(QStringLiteral("Not signed in.")); };
    EXPECT_THROW(Service().QueryAsync(QStringLiteral("q"), std::nullopt, {}), InvalidOperationError);
    EXPECT_TRUE(Seen().empty());
}

// httplib's server fills in a reason phrase by itself, so the reply is written by hand with
// nothing after "401 ". The body "nope" has no error object, which leaves the fixed text as the
// last resort.
TEST(ResourceGraphRaw, ErrorWithoutReasonPhraseSaysUnknownError) {
    RawTcpServer server([](int socket, RawTcpServer&) {
        RawTcpServer::ReadHead(socket);
        RawTcpServer::WriteAll(socket, "HTTP/1.1 401 \r\nContent-Length: 4\r\nConnection: close\r\n\r\nnope");
    });
    ResourceGraphService service(std::make_shared<CountingCredential>(), QStringLiteral("http://127.0.0.1:%1").arg(server.Port()),
                                 std::make_shared<HttpClient>());
    try {
        service.QueryAsync(QStringLiteral("q"), std::nullopt, {});
        FAIL() << "no failure";
    } catch (const HttpRequestError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Resource Graph query failed (401): Unknown error"));
    }
}

// The stop comes after 200 ms and the limit is 1200 ms, so the query has one second to notice it.
TEST(ResourceGraphRaw, CancellationEndsAStalledQueryWithinASecond) {
    RawTcpServer stall(RawTcpServer::Stall());
    ResourceGraphService service(std::make_shared<CountingCredential>(), QStringLiteral("http://127.0.0.1:%1").arg(stall.Port()),
                                 std::make_shared<HttpClient>());
    const TestSupport::StopLater stop(std::chrono::milliseconds(200));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(service.QueryAsync(QStringLiteral("q"), std::nullopt, stop.Token()), OperationCancelledError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1200));
}

TEST(ResourceGraphJson, RequestIsCompactWithTheWritersDefaultEscaping) {
    ResourceGraphRequest request;
    request.Query = QStringLiteral("a\"b\\c<d>&'+`\n\t\x01") + QString::fromUtf8("é😀");
    request.Options.SkipToken = QStringLiteral("tok");
    request.Options.Top = 5;
    EXPECT_EQ(ResourceGraphJsonContext::Write(request).toStdString(),
              R"({"query":"a\u0022b\\c\u003Cd\u003E\u0026\u0027\u002B\u0060\n\t\u0001\u00E9\uD83D\uDE00",)"
              R"("options":{"$skipToken":"tok","$top":5,"resultFormat":"objectArray"}})");
}

// Data and $SkipToken differ from the real names only in case and are ignored, as is the data
// nested inside extra. Each element is kept as its own JSON text: the string row keeps its quotes,
// and b stays ahead of a.
TEST(ResourceGraphJson, ResponseMembersAreCaseSensitiveAndUnknownOnesSkipped) {
    const auto page = ResourceGraphJsonContext::ReadResponse(
        R"({"Data":[1],"data":[{"b":2,"a":[true,null]},"text",7],"$SkipToken":"x","extra":{"data":[9]}})");
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->Data, (std::vector<QByteArray>{R"({"b":2,"a":[true,null]})", R"("text")", "7"}));
    EXPECT_FALSE(page->SkipToken.has_value());
}

}  // namespace
