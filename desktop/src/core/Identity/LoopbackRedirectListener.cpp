/*
 * Receives the end of a browser sign-in over a minimal HTTP exchange on the loopback interface.
 * The constructor opens the listening sockets and fixes the port, which a caller can read before
 * it starts waiting. WaitForRedirect then polls both sockets, takes one connection at a time,
 * reads its request head and answers it, until a request carries the sign-in result. The waiting
 * loops poll in short slices so that a cancelled token is noticed between them. The listening
 * sockets stay open until the destructor.
 */
#include "core/Identity/LoopbackRedirectListener.h"

#include "base/Error.h"
#include "core/Identity/AuthenticationErrors.h"

#include <QByteArray>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace Tarvelin::Core::Identity {

namespace {

constexpr int PollMs = 100;
// Tested before each receive, so a head can pass it by one buffer: at exactly 65536 bytes another
// 4096 may still be added, and the next round then gives up.
constexpr qsizetype MaxRequestHead = 64 * 1024;

const char SignedInPage[] =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Tarvelin</title></head>"
    "<body><p>You are signed in to Tarvelin. You can close this window.</p></body></html>";
const char FailedPage[] =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Tarvelin</title></head>"
    "<body><p>The sign-in to Tarvelin did not complete. You can close this window.</p></body></html>";

void SendAll(int socket, const QByteArray& data) {
    qsizetype sent = 0;
    while (sent < data.size()) {
        // send may take just part of the data, so the loop goes on from what was sent.
        // MSG_NOSIGNAL turns a connection closed by the browser into an error result instead of a
        // SIGPIPE that would end the process.
        const ssize_t n = ::send(socket, data.constData() + sent, static_cast<size_t>(data.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += n;
    }
}

void Answer(int socket, const char* status, const QByteArray& body) {
    SendAll(socket, QByteArray("HTTP/1.1 ") + status +
                        "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close\r\n"
                        "Content-Length: " +
                        QByteArray::number(body.size()) + "\r\n\r\n" + body);
}

// The request head, or empty when the peer closed or stayed silent for ten seconds.
QByteArray ReadHead(int socket, const std::stop_token& stop) {
    QByteArray head;
    // The ten seconds cover the whole head and do not start afresh with each piece received.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char buffer[4096];
    while (!head.contains("\r\n\r\n")) {
        ThrowIfCancelled(stop);
        if (std::chrono::steady_clock::now() > deadline || head.size() > MaxRequestHead) return {};
        pollfd p{socket, POLLIN, 0};
        const int ready = ::poll(&p, 1, PollMs);
        if (ready < 0 && errno != EINTR) return {};
        // A timed-out or interrupted poll goes round again, to the cancellation and deadline
        // checks.
        if (ready <= 0) continue;
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0) return {};
        head.append(buffer, n);
    }
    return head;
}

// Owns one accepted connection, closing it on every way out of the loop body, including a
// cancellation thrown from ReadHead. Copying is barred because two owners would close the same
// descriptor twice.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

LoopbackRedirectListener::LoopbackRedirectListener() {
    v4_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof v4;
    // The port in v4 is still zero, so bind lets the system pick a free one, and getsockname
    // writes the chosen port back into v4.
    if (v4_ < 0 || ::bind(v4_, reinterpret_cast<sockaddr*>(&v4), sizeof v4) != 0 || ::listen(v4_, 8) != 0 ||
        ::getsockname(v4_, reinterpret_cast<sockaddr*>(&v4), &length) != 0) {
        // The reason is taken before close, which may change errno. The socket is closed by hand
        // because the destructor does not run when a constructor throws.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        if (v4_ >= 0) ::close(v4_);
        throw AuthenticationFailedError(
            QStringLiteral("The sign-in could not listen for the browser on this computer: %1").arg(reason));
    }
    port_ = ntohs(v4.sin_port);

    v6_ = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (v6_ >= 0) {
        int one = 1;
        ::setsockopt(v6_, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        sockaddr_in6 v6{};
        v6.sin6_family = AF_INET6;
        v6.sin6_addr = in6addr_loopback;
        v6.sin6_port = htons(static_cast<uint16_t>(port_));
        // IPv6 is optional: on failure v6_ goes back to -1 and the listener works over IPv4 alone.
        if (::bind(v6_, reinterpret_cast<sockaddr*>(&v6), sizeof v6) != 0 || ::listen(v6_, 8) != 0) {
            ::close(v6_);
            v6_ = -1;
        }
    }
}

LoopbackRedirectListener::~LoopbackRedirectListener() {
    if (v4_ >= 0) ::close(v4_);
    if (v6_ >= 0) ::close(v6_);
}

QUrlQuery LoopbackRedirectListener::WaitForRedirect(std::stop_token stop) {
    while (true) {
        ThrowIfCancelled(stop);
        pollfd listeners[2] = {{v4_, POLLIN, 0}, {v6_, POLLIN, 0}};
        // The IPv6 entry stands last, so a count of 1 leaves it out.
        const nfds_t count = v6_ >= 0 ? 2 : 1;
        const int ready = ::poll(listeners, count, PollMs);
        if (ready <= 0) continue;
        for (nfds_t i = 0; i < count; ++i) {
            if (!(listeners[i].revents & POLLIN)) continue;
            Socket connection(::accept4(listeners[i].fd, nullptr, nullptr, SOCK_CLOEXEC));
            if (connection.get() < 0) continue;
            const QByteArray head = ReadHead(connection.get(), stop);
            const qsizetype lineEnd = head.indexOf("\r\n");
            // A line such as "GET /?code=abc HTTP/1.1" gives three parts. An empty head from
            // ReadHead gives a single empty part and so gets the 400 answer.
            const QList<QByteArray> requestLine = head.left(lineEnd).split(' ');
            if (requestLine.size() != 3 || requestLine[0] != "GET") {
                Answer(connection.get(), "400 Bad Request", {});
                continue;
            }
            // The request line holds just path and query, so a scheme and host are put in front to
            // make a full URL for QUrl to split.
            const QUrl target(QStringLiteral("http://localhost") + QString::fromLatin1(requestLine[1]));
            const QUrlQuery query(target);
            // Browsers also ask for things like /favicon.ico; such a request must not end the
            // wait.
            if (target.path() != QStringLiteral("/") || !(query.hasQueryItem(QStringLiteral("code")) ||
                                                          query.hasQueryItem(QStringLiteral("error")))) {
                Answer(connection.get(), "404 Not Found", {});
                continue;
            }
            // With both parameters present, "error" decides which page is shown. The answer goes
            // out before the return, which closes the connection.
            Answer(connection.get(), "200 OK", query.hasQueryItem(QStringLiteral("error")) ? FailedPage : SignedInPage);
            return query;
        }
    }
}

}  // namespace Tarvelin::Core::Identity
