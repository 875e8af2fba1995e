#pragma once

#include "base/Error.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>
#include <stop_token>
#include <vector>

namespace Tarvelin::Core::Http {

// A transport or protocol failure of an HTTP call, or an error status a caller chose to raise
// (then the status is attached).
class HttpRequestError : public Error {
public:
    explicit HttpRequestError(QString message, std::optional<int> statusCode = std::nullopt,
                              std::exception_ptr inner = nullptr)
        : Error(std::move(message), std::move(inner)), statusCode_(statusCode) {}
    std::optional<int> StatusCode() const { return statusCode_; }
    QString TypeName() const override { return QStringLiteral("HttpRequestError"); }

private:
    std::optional<int> statusCode_;
};

// The response body grew past the client's limit; the transfer was stopped there.
class HttpResponseTooLargeError : public HttpRequestError {
public:
    using HttpRequestError::HttpRequestError;
    QString TypeName() const override { return QStringLiteral("HttpResponseTooLargeError"); }
};

struct HttpHeader {
    QByteArray Name;
    QByteArray Value;
    friend bool operator==(const HttpHeader&, const HttpHeader&) = default;
};

struct HttpRequest {
    QByteArray Method = "GET";
    QUrl Url;
    std::vector<HttpHeader> Headers;
    QByteArray Body;
    friend bool operator==(const HttpRequest&, const HttpRequest&) = default;
};

struct HttpResponse {
    int StatusCode = 0;
    // Empty when the server sent none (always so over HTTP/2).
    QString ReasonPhrase;
    std::vector<HttpHeader> Headers;
    QByteArray Body;

    bool IsSuccessStatusCode() const { return StatusCode >= 200 && StatusCode <= 299; }
    // The first header of that name, compared case-insensitively.
    std::optional<QByteArray> Header(const QByteArray& name) const;
    friend bool operator==(const HttpResponse&, const HttpResponse&) = default;
};

// The connection failed after the status line and headers came, part-way through the body: the
// server was reached and began to answer. Received() holds what came: status, headers and the body
// so far.
class HttpResponseCutError : public HttpRequestError {
public:
    HttpResponseCutError(QString message, HttpResponse received)
        : HttpRequestError(std::move(message)), received_(std::move(received)) {}
    const HttpResponse& Received() const { return received_; }
    QString TypeName() const override { return QStringLiteral("HttpResponseCutError"); }

private:
    HttpResponse received_;
};

struct HttpClientOptions {
    // The whole call, connect to last byte of the body.
    std::chrono::milliseconds Timeout{std::chrono::seconds(100)};
    // Certificate authorities to trust instead of the system's; only the tests set it.
    QString CaFile;
    // The most body bytes read before the call fails; 0 reads any size.
    qint64 MaxResponseBytes = 0;
};

// Blocking HTTP(S) over libcurl for worker threads. The whole body is read before Send returns.
// Proxies come from the usual environment variables (http_proxy, https_proxy, no_proxy, ...).
// Redirects are not followed. Safe to use from several threads at once.
class HttpClient {
public:
    explicit HttpClient(HttpClientOptions options = {});

    // Any status is a result. Throws HttpRequestError for a transport or protocol failure,
    // TimeoutError when the client's own time-out elapses and OperationCancelledError when the
    // token is signalled (seen within about 100 ms). A body past MaxResponseBytes throws
    // HttpResponseTooLargeError; a connection that fails once the headers came throws
    // HttpResponseCutError with what came.
    HttpResponse Send(const HttpRequest& request, std::stop_token stop) const;

    const HttpClientOptions& Options() const { return options_; }

private:
    HttpClientOptions options_;
};

}  // namespace Tarvelin::Core::Http
