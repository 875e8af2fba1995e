#include "HttpTestSupport.h"

#include "core/Diagnostics/DiagnosticLog.h"
#include "core/Http/DiagnosticHttp.h"
#include "core/Http/DiagnosticHttpDetail.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <thread>

using namespace Tarvelin;
using namespace Tarvelin::Core::Http;
using Tarvelin::Core::Diagnostics::DiagnosticHttp;
using Tarvelin::Core::Diagnostics::DiagnosticLog;
using TestSupport::FakeHttpsServer;
using TestSupport::LogCapture;
using TestSupport::RawTcpServer;
using TestSupport::TrustingOptions;

namespace {

HttpClient Client(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return HttpClient(TrustingOptions(timeout));
}

class DiagnosticHttpTest : public testing::Test {
protected:
    void SetUp() override {
        const auto answer = [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_content("body " + req.matches[1].str(), "text/plain");
        };
        server_.Server().Get(R"(/status/(\d+))", answer);
        server_.Server().Post(R"(/status/(\d+))", answer);
        server_.Start();
    }
    QUrl Url(const QString& pathAndQuery) const { return QUrl(server_.BaseUrl() + pathAndQuery); }

    FakeHttpsServer server_;
};

TEST_F(DiagnosticHttpTest, EveryStatusIsReturnedAndLoggedWithHostPathStatusAndTime) {
    for (int status : {200, 404, 500}) {
        LogCapture log;
        const HttpResponse response =
            DiagnosticHttp::SendAsync(Client(), {"get", Url(QStringLiteral("/status/%1").arg(status)), {}, {}}, {});
        EXPECT_EQ(response.StatusCode, status);
        EXPECT_EQ(response.Body, QByteArray("body ") + QByteArray::number(status));
        const QStringList lines = log.Messages(QStringLiteral("Azure"));
        ASSERT_EQ(lines.size(), 1) << log.Text().toStdString();
        const QRegularExpression shape(QStringLiteral("^GET 127\\.0\\.0\\.1/status/%1 %1 in \\d+ ms$").arg(status));
        EXPECT_TRUE(shape.match(lines[0]).hasMatch()) << lines[0].toStdString();
        EXPECT_FALSE(log.Text().contains(QStringLiteral("failed:")));
    }
}

TEST_F(DiagnosticHttpTest, QueryStringAndItsSecretsNeverReachTheLog) {
    LogCapture log;
    DiagnosticHttp::SendAsync(Client(),
                              {"POST", Url(QStringLiteral("/status/200?api-version=2022-10-01&sig=TopSecretValue42")), {{"Authorization", "Bearer eyJTokenTextThatMustNotAppear"}}, "{}"},
                              {});
    const QStringList lines = log.Messages(QStringLiteral("Azure"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("POST 127.0.0.1/status/200 200 in "))) << lines[0].toStdString();
    const QString text = log.Text();
    for (const char* secret : {"api-version", "TopSecretValue42", "eyJTokenTextThatMustNotAppear", "?"})
        EXPECT_FALSE(text.contains(QString::fromLatin1(secret))) << secret;
}

TEST(DiagnosticHttpFailures, ClientTimeOutIsLoggedAndPassedOnUnchanged) {
    RawTcpServer stall(RawTcpServer::Stall());
    LogCapture log;
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/slow?key=Hidden").arg(stall.Port()));
    EXPECT_THROW(DiagnosticHttp::SendAsync(Client(std::chrono::milliseconds(200)), {"GET", url, {}, {}}, {}),
                 TimeoutError);
    const QStringList lines = log.Messages(QStringLiteral("Azure"));
    ASSERT_EQ(lines.size(), 1) << log.Text().toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^GET 127\\.0\\.0\\.1/slow after \\d+ ms failed: .*TimeoutError"))
                    .match(lines[0])
                    .hasMatch())
        << lines[0].toStdString();
    EXPECT_FALSE(log.Text().contains(QStringLiteral("Hidden")));
}

TEST(DiagnosticHttpFailures, TransportFailureIsLoggedAndPassedOnUnchanged) {
    int port = 0;
    {
        RawTcpServer closed([](int, RawTcpServer&) {});
        port = closed.Port();
    }
    LogCapture log;
    EXPECT_THROW(DiagnosticHttp::SendAsync(Client(), {"GET", QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port)), {}, {}}, {}),
                 HttpRequestError);
    const QStringList lines = log.Messages(QStringLiteral("Azure"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("GET 127.0.0.1/x after "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral(" ms failed: ")));
}

TEST(DiagnosticHttpFailures, CallerCancellationWritesNoLine) {
    RawTcpServer stall(RawTcpServer::Stall());
    LogCapture log;
    const TestSupport::StopLater stop(std::chrono::milliseconds(200));
    EXPECT_THROW(DiagnosticHttp::SendAsync(
                     Client(), {"GET", QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(stall.Port())), {}, {}},
                     stop.Token()),
                 OperationCancelledError);
    EXPECT_TRUE(log.Messages(QStringLiteral("Azure")).isEmpty()) << log.Text().toStdString();
}

TEST_F(DiagnosticHttpTest, LogOffChangesNothingAndWritesNothing) {
    QString path;
    {
        LogCapture log;
        DiagnosticLog::TurnOff();
        const HttpResponse response =
            DiagnosticHttp::SendAsync(Client(), {"GET", Url(QStringLiteral("/status/200")), {}, {}}, {});
        EXPECT_EQ(response.StatusCode, 200);
        EXPECT_TRUE(log.Messages(QStringLiteral("Azure")).isEmpty());
    }
}

struct WhereCase {
    const char* uri;
    const char* expected;
};

TEST(DiagnosticHttpWhere, HostAndPathOnly) {
    const WhereCase cases[] = {
        {"https://management.example.com/providers/Microsoft.ResourceGraph/resources?api-version=2022-10-01",
         "management.example.com/providers/Microsoft.ResourceGraph/resources"},
        {"https://user:pass@host.example:8443/a/b?x=1#frag", "host.example/a/b"},
        {"http://host.example", "host.example/"},
        {"https://host.example/a%20b", "host.example/a%20b"},
        {"v1/models?key=secret", "v1/models"},
        {"relative/path", "relative/path"},
    };
    for (const WhereCase& c : cases)
        EXPECT_EQ(DiagnosticHttp::Where(QUrl(QString::fromLatin1(c.uri))).toStdString(), std::string(c.expected)) << c.uri;
}

TEST(DiagnosticHttpElapsed, RoundsToWholeMillisecondsWithoutGrouping) {
    using namespace std::chrono;
    const std::pair<double, const char*> cases[] = {{1.6, "2"}, {1234.4, "1234"}, {0.5, "1"}, {0.4, "0"}, {1234567.0, "1234567"}};
    for (const auto& [ms, expected] : cases) {
        const auto elapsed = duration_cast<steady_clock::duration>(duration<double, std::milli>(ms));
        EXPECT_EQ(Tarvelin::Core::Diagnostics::Detail::ElapsedText(elapsed).toStdString(), std::string(expected)) << ms;
    }
}

}  // namespace
