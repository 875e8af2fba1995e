/*
 * Opens a TCP connection to a server and moves bytes over it, and asks a host's SQL Browser over
 * UDP which port a named instance uses. Descriptors are made non-blocking, so a send or receive
 * that cannot proceed goes to Wait, which polls in short slices and calls CheckStopAndDeadline
 * before each one. A TcpSocket owns its descriptor, and -1 marks one that holds none. Failures are
 * thrown, and a half-made connection is closed by its destructor as the stack unwinds.
 */
#include "tds/Socket.h"

#include "base/Error.h"
#include "tds/TdsErrors.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Tarvelin::Tds {

namespace {
constexpr int SliceMs = 100;

// Gives the poll timeout for the next slice: 250 ms left gives 100, 40 ms left gives 40. A passed
// deadline gives 0, since poll takes a negative timeout as waiting forever.
int SliceUntil(Clock::time_point deadline) {
    if (deadline == NoDeadline) return SliceMs;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, SliceMs));
}

QString ErrnoText(int e) { return QString::fromLocal8Bit(std::strerror(e)); }
}  // namespace

// The stop request is tested first, so an operation that is both cancelled and overdue reports the
// cancellation.
void CheckStopAndDeadline(const std::stop_token& stop, Clock::time_point deadline) {
    if (stop.stop_requested()) throw OperationCancelledError(QStringLiteral("The operation was cancelled."));
    if (deadline != NoDeadline && Clock::now() >= deadline)
        throw TimeoutError(QStringLiteral("The operation timed out."));
}

TcpSocket::~TcpSocket() { Close(); }

// The source is left at -1, so its destructor closes nothing and the descriptor keeps a single
// owner.
TcpSocket::TcpSocket(TcpSocket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
    if (this != &other) {
        // Closes the descriptor held so far, which would leak if it were just overwritten.
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

// Takes ownership of the descriptor and adds O_NONBLOCK to the flags it has. Without it send and
// recv would block in the kernel, where neither the deadline nor the stop token is looked at.
TcpSocket TcpSocket::FromDescriptor(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return TcpSocket(fd);
}

void TcpSocket::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Makes a second Close, or the destructor after one, do nothing; the kernel may already
        // have given the same number to another file.
        fd_ = -1;
    }
}

void TcpSocket::Wait(short events, Clock::time_point deadline, const std::stop_token& stop) {
    for (;;) {
        CheckStopAndDeadline(stop, deadline);
        pollfd p{fd_, events, 0};
        const int n = ::poll(&p, 1, SliceUntil(deadline));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw ConnectionError(QStringLiteral("Waiting on the connection failed: %1.").arg(ErrnoText(errno)));
        }
        // An error or hang-up also counts as ready here, and the caller's next call on the
        // descriptor reports it. A result of 0 means only that the slice ran out, so the loop
        // checks and polls again.
        if (n > 0) return;
    }
}

// The addresses share one deadline: a refused address leads to the next, while a timeout or
// cancellation thrown by Wait ends the whole attempt. The final error carries the last reason
// recorded.
TcpSocket TcpSocket::Connect(const QString& host, uint16_t port, Clock::time_point deadline, const std::stop_token& stop) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const QByteArray hostBytes = host.toUtf8();
    const QByteArray portText = QByteArray::number(port);
    const int rc = ::getaddrinfo(hostBytes.constData(), portText.constData(), &hints, &list);
    if (rc != 0)
        throw ConnectionError(QStringLiteral("The server %1 was not found: %2.").arg(host, QString::fromUtf8(gai_strerror(rc))));
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> guard(list, &::freeaddrinfo);
    QString lastError = QStringLiteral("no address");
    for (addrinfo* a = list; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        TcpSocket s = FromDescriptor(fd);
        // EINPROGRESS is the normal answer of a non-blocking connect and means the attempt is
        // under way. On a real failure, leaving the iteration destroys s, which closes this
        // descriptor.
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
            lastError = ErrnoText(errno);
            continue;
        }
        s.Wait(POLLOUT, deadline, stop);
        // Writability says only that the attempt has ended; SO_ERROR tells success (0) from
        // failure.
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) {
            lastError = ErrnoText(err);
            continue;
        }
        // TCP_NODELAY sends small writes without holding them back for earlier acknowledgements,
        // and keepalive lets the kernel notice a vanished peer on an idle connection.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
        return s;
    }
    throw ConnectionError(QStringLiteral("Could not connect to %1 on port %2: %3.").arg(host).arg(port).arg(lastError));
}

// Loops because send may take only part of the bytes. After an exception some of them may already
// be on their way, so the same buffer cannot simply be sent again on this connection.
void TcpSocket::SendAll(const QByteArray& bytes, Clock::time_point deadline, const std::stop_token& stop) {
    if (fd_ < 0) throw ConnectionError(QStringLiteral("The connection is closed."));
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE,
        // which would end the process by default.
        const ssize_t n = ::send(fd_, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            Wait(POLLOUT, deadline, stop);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        throw ConnectionError(QStringLiteral("Sending to the server failed: %1.").arg(ErrnoText(errno)));
    }
}

QByteArray TcpSocket::ReceiveSome(qsizetype max, Clock::time_point deadline, const std::stop_token& stop) {
    QByteArray buffer;
    ReceiveAppend(buffer, max, deadline, stop);
    return buffer;
}

// Receives straight into the tail of the buffer. With 10 bytes held and a max of 4096 it grows to
// 4106, and if 100 arrive it is trimmed to 110. The max must be above 0, because a zero-length
// recv returns 0, which callers read as a closed connection.
qsizetype TcpSocket::ReceiveAppend(QByteArray& to, qsizetype max, Clock::time_point deadline, const std::stop_token& stop) {
    if (fd_ < 0) throw ConnectionError(QStringLiteral("The connection is closed."));
    const qsizetype at = to.size();
    to.resize(at + max);
    // Whatever way this ends, `to` keeps only the bytes that arrived.
    struct Trim {
        QByteArray& To;
        qsizetype Size;
        ~Trim() { To.resize(Size); }
    } trim{to, at};
    for (;;) {
        const ssize_t n = ::recv(fd_, to.data() + at, static_cast<size_t>(max), 0);
        if (n >= 0) {
            trim.Size = at + n;
            return n;
        }
        // Saved at once, since later calls may overwrite errno.
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            Wait(POLLIN, deadline, stop);
            continue;
        }
        if (error == EINTR) continue;
        throw ConnectionError(QStringLiteral("Receiving from the server failed: %1.").arg(ErrnoText(error)));
    }
}

void TcpSocket::Abort() {
    if (fd_ < 0) return;
    // Lingering switched on with a time of zero is what makes close send a reset.
    const linger now{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    Close();
}

uint16_t ParseBrowserResponse(const QByteArray& response, const QString& instance) {
    if (response.size() < 3 || static_cast<uint8_t>(response[0]) != 0x05) return 0;
    // The length is little-endian: bytes 2C 01 give 300. The casts keep bytes from 0x80 up from
    // turning negative where char is signed.
    const int size = static_cast<uint8_t>(response[1]) | (static_cast<uint8_t>(response[2]) << 8);
    const QString text = QString::fromLatin1(response.mid(3, size));
    // Instances are separated by ";;"; each is a list of key;value pairs.
    for (const QString& entry : text.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
        const QStringList parts = entry.split(QLatin1Char(';'));
        QString name;
        uint16_t port = 0;
        // Steps through key and value together: "InstanceName;DEV;tcp;50123" gives name DEV at i =
        // 0 and port 50123 at i = 2. A last key without a value is skipped.
        for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
            if (parts[i].compare(QLatin1String("InstanceName"), Qt::CaseInsensitive) == 0) name = parts[i + 1];
            else if (parts[i].compare(QLatin1String("tcp"), Qt::CaseInsensitive) == 0) {
                bool ok = false;
                const uint v = parts[i + 1].toUInt(&ok);
                if (ok && v > 0 && v <= 65535) port = static_cast<uint16_t>(v);
            }
        }
        // The first entry with the name decides, even when it has no usable port and the result is
        // 0.
        if (name.compare(instance, Qt::CaseInsensitive) == 0) return port;
    }
    return 0;
}

uint16_t ResolveInstancePort(const QString& host, const QString& instance, Clock::time_point deadline,
                             const std::stop_token& stop, uint16_t browserPort) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    const QByteArray portText = QByteArray::number(browserPort);
    if (::getaddrinfo(host.toUtf8().constData(), portText.constData(), &hints, &list) != 0 || !list)
        throw ConnectionError(QStringLiteral("The server %1 was not found.").arg(host));
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> guard(list, &::freeaddrinfo);
    const int fd = ::socket(list->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw ConnectionError(QStringLiteral("Could not open a UDP socket."));
    // This also makes the descriptor non-blocking, so the recv below cannot hang.
    TcpSocket closer = TcpSocket::FromDescriptor(fd);  // owns and closes the descriptor
    // The request is the byte 0x04, the name in Latin-1 and a closing zero, so DEV makes five
    // bytes.
    QByteArray request(1, '\x04');
    request.append(instance.toLatin1());
    request.append('\0');
    // The browser answers one datagram; resend once a second until the deadline.
    const auto browserDeadline = std::min(deadline, Clock::now() + std::chrono::seconds(15));
    for (;;) {
        ::sendto(fd, request.constData(), static_cast<size_t>(request.size()), 0, list->ai_addr, list->ai_addrlen);
        const auto resend = Clock::now() + std::chrono::seconds(1);
        while (Clock::now() < resend) {
            // The deadline is left out here because browserDeadline already includes it; running
            // out of time is thus reported as a ConnectionError naming the browser, not as a
            // TimeoutError.
            CheckStopAndDeadline(stop, NoDeadline);
            if (Clock::now() >= browserDeadline)
                throw ConnectionError(QStringLiteral("The SQL Browser on %1 did not answer for instance %2.").arg(host, instance));
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                QByteArray buffer(65535, Qt::Uninitialized);
                const ssize_t n = ::recv(fd, buffer.data(), static_cast<size_t>(buffer.size()), 0);
                if (n > 0) {
                    buffer.truncate(n);
                    const uint16_t port = ParseBrowserResponse(buffer, instance);
                    if (port == 0)
                        throw ConnectionError(QStringLiteral("The instance %1 on %2 does not listen on TCP.").arg(instance, host));
                    return port;
                }
            }
        }
    }
}

}  // namespace Tarvelin::Tds
