/*
 * Sends real requests through HttpClient to servers on the local machine and checks what comes
 * back. HttpClientTest uses an HTTPS server with fixed routes for complete responses, size limits,
 * redirects and certificate checks. The HttpClientFailures tests mostly use raw TCP servers, which
 * can stall, close early or send half a response, to tell time-outs, cancellations, cut responses
 * and plain transport failures apart. The proxy test changes environment variables through
 * ScopedEnv, which puts them back afterwards.
 */
#include "HttpTestSupport.h"

#include "core/Http/HttpClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

using namespace Tarvelin;
using namespace Tarvelin::Core::Http;
using TestSupport::FakeHttpsServer;
using TestSupport::RawTcpServer;
using TestSupport::TrustingOptions;

namespace {

// Builds a client that accepts the test server's certificate. The default of 20 seconds is long
// enough that tests of other failures do not end in a time-out by accident.
HttpClient TrustingClient(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return HttpClient(TrustingOptions(timeout));
}

class HttpClientTest : public testing::Test {
protected:
    void SetUp() override {
        // Copies the request's X-Test header into X-Echo, so one call shows that headers travel in
        // both directions.
        server_.Server().Get("/hello", [](const httplib::Request& req, httplib::Response& res) {
            res.status = 200;
            res.set_header("X-Echo", req.get_header_value("X-Test"));
            res.set_content("hi there", "text/plain");
        });
        // Returns the content type and the body joined by a bar, so the test sees in one string
        // exactly what arrived.
        server_.Server().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.status = 201;
            res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
        });
        server_.Server().Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(3 * 1024 * 1024, 'x'), "application/octet-stream");
        });
        server_.Server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("nope", "text/plain");
        });
        server_.Start();
    }
    QUrl Url(const char* path) const { return QUrl(server_.BaseUrl() + QString::fromLatin1(path)); }

    FakeHttpsServer server_;
};

TEST_F(HttpClientTest, GetReturnsStatusHeadersReasonAndBody) {
    HttpRequest request{"GET", Url("/hello"), {{"X-Test", "abc"}}, {}};
    const HttpResponse response = TrustingClient().Send(request, {});
    EXPECT_EQ(response.StatusCode, 200);
    EXPECT_EQ(response.ReasonPhrase, QStringLiteral("OK"));
    EXPECT_EQ(response.Body, QByteArray("hi there"));
    // The server sets "X-Echo" and the lookup asks for "x-echo", so this also checks that header
    // names are matched without regard to case.
    EXPECT_EQ(response.Header("x-echo"), std::optional<QByteArray>("abc"));
    EXPECT_TRUE(response.IsSuccessStatusCode());
}

TEST_F(HttpClientTest, PostSendsBodyAndContentType) {
    HttpRequest request{"POST", Url("/echo"), {{"Content-Type", "application/json; charset=utf-8"}}, "{\"a\":1}"};
    const HttpResponse response = TrustingClient().Send(request, {});
    EXPECT_EQ(response.StatusCode, 201);
    EXPECT_EQ(response.Body, QByteArray("application/json; charset=utf-8|{\"a\":1}"));
}

// Send throws only when no complete response can be given. A 404 is a complete response, so the
// caller must check the status itself.
TEST_F(HttpClientTest, ErrorStatusIsAResultNotAFailure) {
    const HttpResponse response = TrustingClient().Send({"GET", Url("/missing"), {}, {}}, {});
    EXPECT_EQ(response.StatusCode, 404);
    EXPECT_EQ(response.ReasonPhrase, QStringLiteral("Not Found"));
    EXPECT_FALSE(response.IsSuccessStatusCode());
    EXPECT_EQ(response.Body, QByteArray("nope"));
}

TEST_F(HttpClientTest, WholeLargeBodyIsBuffered) {
    const HttpResponse response = TrustingClient().Send({"GET", Url("/big"), {}, {}}, {});
    EXPECT_EQ(response.Body.size(), 3 * 1024 * 1024);
    EXPECT_EQ(response.Body.count('x'), 3 * 1024 * 1024);
}

TEST_F(HttpClientTest, BodyPastTheLimitFailsWhetherItsLengthIsAnnouncedOrNot) {
    server_.Server().Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
            // Sends 48 pieces of 64 KiB, 3 MiB in all, without a Content-Length. The client cannot
            // refuse this body from its headers and has to count the bytes as they come.
            if (offset >= 3 * 1024 * 1024) {
                sink.done();
                return true;
            }
            const std::string piece(64 * 1024, 'y');
            return sink.write(piece.data(), piece.size());
        });
    });
    HttpClientOptions options = TrustingOptions();
    // The limit is 1048576 bytes, the number the error message must show, and both bodies are
    // three times as large.
    options.MaxResponseBytes = 1024 * 1024;
    const HttpClient client(options);
    for (const char* path : {"/big", "/chunked"}) {
        try {
            client.Send({"GET", Url(path), {}, {}}, {});
            // ADD_FAILURE lets the loop go on, so the chunked path is tried even if the announced
            // one fails.
            ADD_FAILURE() << path << ": no failure";
        } catch (const HttpResponseTooLargeError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("The response was larger than 1048576 bytes, so it was not read."))
                << path;
        }
    }
    // A body at the limit is read whole.
    options.MaxResponseBytes = 3 * 1024 * 1024;
    // The body is exactly 3145728 bytes, equal to the limit, so this fixes the limit as inclusive.
    EXPECT_EQ(HttpClient(options).Send({"GET", Url("/big"), {}, {}}, {}).Body.size(), 3 * 1024 * 1024);
}

TEST_F(HttpClientTest, RedirectIsReturnedNotFollowed) {
    FakeHttpsServer elsewhere;
    // The handler runs on a server thread while the test reads the count, hence the atomic.
    std::atomic<int> reached{0};
    elsewhere.Server().Get("/target", [&](const httplib::Request&, httplib::Response& res) {
        ++reached;
        res.set_content("moved here", "text/plain");
    });
    elsewhere.Start();
    server_.Server().Get("/moved", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 307;
        res.set_header("Location", (elsewhere.BaseUrl() + QStringLiteral("/target")).toStdString());
    });
    // The request carries a token. Following the redirect could hand it to another server, so the
    // client must return the 307 and leave the decision to the caller.
    const HttpResponse response =
        TrustingClient().Send({"GET", Url("/moved"), {{"Authorization", "Bearer secret"}}, {}}, {});
    EXPECT_EQ(response.StatusCode, 307);
    EXPECT_EQ(reached.load(), 0);
}

TEST_F(HttpClientTest, ServerOutsideTheTrustedAuthoritiesIsATransportFailure) {
    // Without the test CA the server's certificate is not trusted: verification stays on.
    HttpClient client(HttpClientOptions{std::chrono::seconds(20), {}});
    EXPECT_THROW(client.Send({"GET", Url("/hello"), {}, {}}, {}), HttpRequestError);
}

TEST(HttpClientFailures, RefusedConnectionIsATransportFailure) {
    int port = 0;
    {
        // The server exists only to obtain a port number. Once the block ends it is gone, so
        // nothing listens on that port and the connection is refused.
        RawTcpServer closed([](int, RawTcpServer&) {});
        port = closed.Port();
    }
    try {
        TrustingClient().Send({"GET", QUrl(QStringLiteral("https://127.0.0.1:%1/x").arg(port)), {}, {}}, {});
        FAIL() << "no failure";
    } catch (const HttpRequestError& e) {
        // No response came, so the error has no status code, yet it must still carry a message.
        EXPECT_FALSE(e.StatusCode().has_value());
        EXPECT_FALSE(e.Message().isEmpty());
    }
}

TEST(HttpClientFailures, OwnTimeOutIsATimeoutNotACancellation) {
    RawTcpServer stall(RawTcpServer::Stall());
    const auto start = std::chrono::steady_clock::now();
    // The server accepts the call but never answers, so the client's own limit of 300 ms has to
    // end it. TimeoutError keeps this apart from OperationCancelledError, which means that the
    // caller asked to stop.
    EXPECT_THROW(TrustingClient(std::chrono::milliseconds(300))
                     .Send({"GET", QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(stall.Port())), {}, {}}, {}),
                 TimeoutError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(HttpClientFailures, CallerCancellationEndsAStalledCallQuickly) {
    RawTcpServer stall(RawTcpServer::Stall());
    std::stop_source stop;
    // Set by the stopper thread just before it asks for the stop, and read only after join, so the
    // two threads never use it at the same time.
    std::chrono::steady_clock::time_point stoppedAt;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stoppedAt = std::chrono::steady_clock::now();
        stop.request_stop();
    });
    // The client's time-out is 20 seconds here, so only the stop request, about 300 ms in, can end
    // the call this early.
    EXPECT_THROW(TrustingClient().Send({"GET", QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(stall.Port())), {}, {}},
                                       stop.get_token()),
                 OperationCancelledError);
    // Taken before join, so that waiting for the thread does not count towards the time the
    // cancellation took.
    const auto ended = std::chrono::steady_clock::now();
    stopper.join();
    EXPECT_LT(ended - stoppedAt, std::chrono::milliseconds(300));
}

TEST(HttpClientFailures, AlreadySignalledTokenSendsNothing) {
    std::atomic<int> connections{0};
    RawTcpServer counter([&](int, RawTcpServer&) { ++connections; });
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(TrustingClient().Send({"GET", QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(counter.Port())), {}, {}},
                                       stop.get_token()),
                 OperationCancelledError);
    // Gives a connection that was wrongly opened time to reach the server's handler before the
    // count is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(connections.load(), 0);
}

TEST(HttpClientFailures, AConnectionLostOnceTheHeadersCameKeepsWhatCameAndOneLostBeforeIsAPlainFailure) {
    const struct {
        // In the first case 100 bytes are announced and 11 come. In the second, "hello" is a whole
        // chunk and the next promises three bytes but brings "wo", so "hellowo" is kept. A status
        // is expected only where the final headers ended with their blank line; an interim 100
        // does not count as the response.
        const char* what;
        QByteArray sent;            // then the connection closes
        std::optional<int> status;  // none: a plain transport failure, not a cut response
        QByteArray body;
    } cases[] = {
        {"a body shorter than its announced length",
         "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Length: 100\r\n\r\ndata: a\n\nda", 200,
         "data: a\n\nda"},
        {"chunks without the last one", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n3\r\nwo",
         200, "hellowo"},
        {"an error status cut short", "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 50\r\n\r\n<html>", 502, "<html>"},
        {"headers without their blank line", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n", std::nullopt, {}},
        {"only an interim status", "HTTP/1.1 100 Continue\r\n\r\n", std::nullopt, {}},
        {"nothing at all", "", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        RawTcpServer server([&](int socket, RawTcpServer&) {
            // The request is read before answering, since closing a socket with unread data can
            // reset the connection and lose the bytes just sent.
            RawTcpServer::ReadHead(socket);
            RawTcpServer::WriteAll(socket, c.sent);
        });
        try {
            TrustingClient().Send({"GET", QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(server.Port())), {}, {}}, {});
            ADD_FAILURE() << c.what << ": no failure";
        } catch (const HttpResponseCutError& e) {
            // This must be an ASSERT, as the next line reads the optional status, which is empty
            // in the cases that should fail plainly.
            ASSERT_TRUE(c.status.has_value()) << c.what << ": " << e.Message().toStdString();
            EXPECT_EQ(e.Received().StatusCode, *c.status) << c.what;
            EXPECT_EQ(e.Received().Body, c.body) << c.what;
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("The connection was lost while the response came: ")))
                << e.Message().toStdString();
        } catch (const HttpRequestError& e) {
            // Reaching this handler means that nothing usable was received, which is right only
            // for the cases without a status.
            EXPECT_FALSE(c.status.has_value()) << c.what << ": " << e.Message().toStdString();
        }
    }
}

TEST(HttpClientFailures, RelativeAddressIsAnArgumentError) {
    // Without a scheme and host there is nowhere to connect to, so the mistake is reported as the
    // caller's and not as a transport failure.
    EXPECT_THROW(TrustingClient().Send({"GET", QUrl(QStringLiteral("/relative")), {}, {}}, {}), ArgumentError);
}

// Saves and restores one environment variable around a test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied because the pointer from getenv may become invalid once setenv
        // changes the variable. The name is kept as a bare pointer, so it must outlive the object;
        // the tests pass literals.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        // A variable that did not exist before is removed again rather than left empty, since the
        // two can mean different things to the code that reads it.
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(HttpClientProxy, HonoursTheProxyEnvironmentVariable) {
    QByteArray seen;
    RawTcpServer proxy([&](int socket, RawTcpServer&) {
        seen = RawTcpServer::ReadHead(socket);
        RawTcpServer::WriteAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\nproxied");
    });
    const QByteArray proxyUrl = QStringLiteral("http://127.0.0.1:%1").arg(proxy.Port()).toLatin1();
    ScopedEnv httpProxy("http_proxy", proxyUrl.constData());
    // Both spellings are cleared, because an exception list from the surrounding environment could
    // make the client go past the proxy.
    ScopedEnv noProxy("no_proxy", nullptr);
    ScopedEnv noProxyUpper("NO_PROXY", nullptr);
    // The name never resolves: only the proxy on loopback is reached.
    const HttpResponse response =
        TrustingClient().Send({"GET", QUrl(QStringLiteral("http://service.invalid/path?q=1")), {}, {}}, {});
    EXPECT_EQ(response.Body, QByteArray("proxied"));
    // A client talking to a proxy puts the whole address in the request line, while a direct
    // request would hold only "/path?q=1". This proves that the request was meant for a proxy.
    EXPECT_TRUE(seen.startsWith("GET http://service.invalid/path?q=1 HTTP/1.1\r\n")) << seen.toStdString();
}

}  // namespace
