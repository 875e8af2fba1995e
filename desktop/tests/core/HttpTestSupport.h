#pragma once

// Loopback fakes for the HTTP, Resource Graph and sign-in tests: a test certificate authority made
// at run time, HTTPS servers over cpp-httplib, a raw TCP server for stalls and odd replies, and a
// capture of the diagnostics log.
#include <httplib.h>

#include "core/Http/HttpClient.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace TestSupport {

// A CA and a server certificate for 127.0.0.1 and localhost signed by it, as PEM files.
class TestCa {
public:
    TestCa();
    QString CaFile() const { return dir_.filePath(QStringLiteral("ca.pem")); }
    QString CertFile() const { return dir_.filePath(QStringLiteral("server.pem")); }
    QString KeyFile() const { return dir_.filePath(QStringLiteral("server-key.pem")); }
    // The same for one process: making keys is slow.
    static const TestCa& Shared();

private:
    QTemporaryDir dir_;
};

// Options for an HTTP client that trusts the shared test CA.
Tarvelin::Core::Http::HttpClientOptions TrustingOptions(std::chrono::milliseconds timeout = std::chrono::seconds(20));

// An HTTPS server on 127.0.0.1 with the shared test CA's certificate. Add handlers, then Start.
class FakeHttpsServer {
public:
    FakeHttpsServer();
    ~FakeHttpsServer();
    httplib::SSLServer& Server() { return *server_; }
    void Start();
    int Port() const { return port_; }
    QString BaseUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(port_); }

private:
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
};

// A plain TCP server on 127.0.0.1 that hands each accepted connection to the handler, one at a
// time. The handler should return once Stopping() is true.
class RawTcpServer {
public:
    using Handler = std::function<void(int socket, RawTcpServer& server)>;
    explicit RawTcpServer(Handler handler);
    ~RawTcpServer();
    int Port() const { return port_; }
    bool Stopping() const { return stopping_; }
    // Reads until the end of the request headers (or the peer closes).
    static QByteArray ReadHead(int socket);
    static void WriteAll(int socket, const QByteArray& data);
    // A handler that reads the request and then says nothing until the server stops.
    static Handler Stall();

private:
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// A stop token that its own thread signals once the delay has passed, for cancelling a call that
// would otherwise wait; the thread is joined when the object goes.
class StopLater {
public:
    explicit StopLater(std::chrono::milliseconds delay)
        : thread_([this, delay] {
              std::this_thread::sleep_for(delay);
              source_.request_stop();
          }) {}
    ~StopLater() { thread_.join(); }
    StopLater(const StopLater&) = delete;
    StopLater& operator=(const StopLater&) = delete;
    std::stop_token Token() const { return source_.get_token(); }

private:
    std::stop_source source_;
    std::thread thread_;
};

// Turns the diagnostics log on into a temporary folder for the life of the object.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    QString Text() const;
    // The messages written under the area, without time stamp and area.
    QStringList Messages(const QString& area) const;

private:
    QTemporaryDir dir_;
    QString path_;
};

}  // namespace TestSupport
