#pragma once

#include "tds/Packet.h"
#include "tds/Socket.h"
#include "tds/Tls.h"
#include "tds/Wire.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <stop_token>

namespace Tarvelin::Tds {

// TDS packets over a TCP connection, optionally encrypted with TLS. The TLS handshake travels
// inside PRELOGIN packets; once it is done, TLS records go straight over the socket.
class Channel {
public:
    explicit Channel(TcpSocket socket) : socket_(std::move(socket)) {}

    struct Packet {
        PacketHeader Header;
        QByteArray Payload;
    };

    int PacketSize() const { return packetSize_; }
    void SetPacketSize(int size);

    // What makes a message: writes its payload into the writer it is given.
    using MessageWrite = std::function<void(ByteWriter&)>;

    // Every send polls: a stop or the deadline ends it within about 100 ms (OperationCancelledError,
    // TimeoutError) even while the peer reads nothing, and may leave a packet cut, after which
    // the stream is unusable and the caller closes the channel. Packets go out a batch at a time
    // with a look at the stop and the deadline before each.
    void Send(PacketType type, const QByteArray& payload, Clock::time_point deadline, const std::stop_token& stop,
              uint8_t extraStatus = 0);
    // Sends the message that `write` makes while it makes it: its bytes are cut into packets and
    // sent as they come, so a long request is never held whole and its stop and deadline hold
    // from the first byte made. Fails as Send does, and with whatever `write` throws; after any
    // failure, WasCut tells whether part of the message went out.
    void SendWritten(PacketType type, const MessageWrite& write, Clock::time_point deadline, const std::stop_token& stop);
    // Whether the last SendWritten failed with part of its message out (or going out), which
    // leaves the stream unusable.
    bool WasCut() const { return cut_; }
    // Sends a message that carries a secret, then overwrites the payload and every copy made to
    // send it with zeros.
    void SendSecret(PacketType type, QByteArray& payload, Clock::time_point deadline, const std::stop_token& stop);
    // Sends packets already made (bulk load streams them).
    void SendPacket(const QByteArray& packet, Clock::time_point deadline, const std::stop_token& stop);
    Packet ReceivePacket(Clock::time_point deadline, const std::stop_token& stop);
    // ReceivePacket with its payload put onto the end of `payload`; gives the header.
    PacketHeader ReceivePayloadAppend(QByteArray& payload, Clock::time_point deadline, const std::stop_token& stop);
    // True when a whole packet has arrived already, so that receiving it does not wait.
    bool HasWholePacket() const;
    // A whole message, kept to `maxBytes` (a hostile server cannot make it grow further). The
    // deadline and the stop are looked at for every packet, so packets that never end the
    // message cannot hold it past the deadline.
    QByteArray ReceiveMessage(Clock::time_point deadline, const std::stop_token& stop, qsizetype maxBytes = 1 << 24,
                              PacketType* type = nullptr);

    // The handshake of a client or a server, carried in PRELOGIN packets.
    void StartTlsClient(const QString& host, bool trustServerCertificate, Clock::time_point deadline,
                        const std::stop_token& stop);
    void StartTlsServer(const QByteArray& certificatePem, const QByteArray& keyPem, Clock::time_point deadline,
                        const std::stop_token& stop);
    // Ends encryption after the login packet when only the login was to be encrypted.
    void StopTls() { tls_.reset(); }
    bool IsEncrypted() const { return tls_ != nullptr; }
    bool IsOpen() const { return socket_.IsOpen(); }
    void Close() { socket_.Close(); }
    // Closes with a reset (see TcpSocket::Abort), after a message was cut.
    void Abort() { socket_.Abort(); }

private:
    void RawSend(const QByteArray& bytes, Clock::time_point deadline, const std::stop_token& stop);
    // A cutter whose batches go out after a look at the stop and the deadline.
    PacketCutter Cutter(PacketType type, Clock::time_point deadline, const std::stop_token& stop, uint8_t extraStatus = 0);
    // Makes `need` unread bytes available in the inbox.
    void FillInbox(qsizetype need, Clock::time_point deadline, const std::stop_token& stop);
    qsizetype Unread() const { return inbox_.size() - inboxAt_; }
    // The next packet's header, all of the packet in the inbox.
    PacketHeader NextWholePacket(Clock::time_point deadline, const std::stop_token& stop);
    void InstallTls(std::unique_ptr<TlsSession> tls);
    void SendHandshakeOutput(TlsSession& tls, Clock::time_point deadline, const std::stop_token& stop);

    TcpSocket socket_;
    std::unique_ptr<TlsSession> tls_;
    // Bytes received (decrypted) and not yet taken: those from inboxAt_ on. The buffers are kept
    // from one receive to the next, so a long result allocates none per packet.
    QByteArray inbox_;
    qsizetype inboxAt_ = 0;
    // Records as they came over the socket, before the session decrypts them into the inbox.
    QByteArray records_;
    int packetSize_ = DefaultPacketSize;
    bool cut_ = false;
};

}  // namespace Tarvelin::Tds
