#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <stop_token>

namespace Tarvelin::Tds {

using Clock = std::chrono::steady_clock;
// No deadline.
constexpr Clock::time_point NoDeadline = Clock::time_point::max();

// Waits in slices of at most 100 ms so that a stop request or a passed deadline is seen
// promptly: throws OperationCancelledError or TimeoutError.
void CheckStopAndDeadline(const std::stop_token& stop, Clock::time_point deadline);

// A blocking TCP connection whose every wait polls the stop token and the deadline.
class TcpSocket {
public:
    TcpSocket() = default;
    ~TcpSocket();
    TcpSocket(TcpSocket&& other) noexcept;
    TcpSocket& operator=(TcpSocket&& other) noexcept;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Tries every address of the host in turn. Throws ConnectionError when none answers.
    static TcpSocket Connect(const QString& host, uint16_t port, Clock::time_point deadline, const std::stop_token& stop);
    // Wraps an accepted descriptor (the loopback test peers).
    static TcpSocket FromDescriptor(int fd);

    bool IsOpen() const { return fd_ >= 0; }
    void SendAll(const QByteArray& bytes, Clock::time_point deadline, const std::stop_token& stop);
    // Some bytes (at most `max`); an empty result means the peer closed the connection.
    QByteArray ReceiveSome(qsizetype max, Clock::time_point deadline, const std::stop_token& stop);
    // ReceiveSome onto the end of `to`, which keeps its buffer from one call to the next; the
    // count appended, 0 when the peer closed the connection.
    qsizetype ReceiveAppend(QByteArray& to, qsizetype max, Clock::time_point deadline, const std::stop_token& stop);
    void Close();
    // Closes with a reset: what the peer has not taken yet is dropped rather than sent after the
    // close, so the peer learns at once that the connection is gone.
    void Abort();

private:
    explicit TcpSocket(int fd) : fd_(fd) {}
    // Waits until the socket is ready for `events`.
    void Wait(short events, Clock::time_point deadline, const std::stop_token& stop);

    int fd_ = -1;
};

// Asks the SQL Browser of a host (UDP 1434) for the TCP port of a named instance.
// Throws ConnectionError when the browser gives no TCP port for it.
uint16_t ResolveInstancePort(const QString& host, const QString& instance, Clock::time_point deadline,
                             const std::stop_token& stop, uint16_t browserPort = 1434);
// Reads the TCP port out of a browser's SVR_RESP message for an instance; 0 when none.
uint16_t ParseBrowserResponse(const QByteArray& response, const QString& instance);

}  // namespace Tarvelin::Tds
