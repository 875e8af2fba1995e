#include "tds/Channel.h"

#include "tds/TdsErrors.h"
#include "tds/Wire.h"

#include <openssl/crypto.h>

#include <algorithm>

namespace Tarvelin::Tds {

void Channel::SetPacketSize(int size) {
    if (size < MinPacketSize || size > MaxPacketSize)
        ThrowProtocolError(QStringLiteral("a packet size of %1").arg(size));
    packetSize_ = size;
}

void Channel::RawSend(const QByteArray& bytes, Clock::time_point deadline, const std::stop_token& stop) {
    if (tls_) {
        tls_->Write(bytes);
        socket_.SendAll(tls_->TakeOutput(), deadline, stop);
    } else {
        socket_.SendAll(bytes, deadline, stop);
    }
}

void Channel::Send(PacketType type, const QByteArray& payload, Clock::time_point deadline, const std::stop_token& stop,
                   uint8_t extraStatus) {
    QByteArray all;
    for (const QByteArray& p : SplitMessage(type, payload, packetSize_, 1, extraStatus)) all.append(p);
    RawSend(all, deadline, stop);
}

void Channel::SendSecret(PacketType type, QByteArray& payload, Clock::time_point deadline, const std::stop_token& stop) {
    QList<QByteArray> packets = SplitMessage(type, payload, packetSize_, 1, 0);
    QByteArray all;
    // Wiped on every path, the send's failure included.
    struct Wipe {
        QList<QByteArray>& Packets;
        QByteArray& All;
        QByteArray& Payload;
        static void Zero(QByteArray& bytes) {
            if (!bytes.isEmpty()) OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size()));
        }
        ~Wipe() {
            for (QByteArray& p : Packets) Zero(p);
            Zero(All);
            Zero(Payload);
        }
    } wipe{packets, all, payload};
    for (const QByteArray& p : packets) all.append(p);
    RawSend(all, deadline, stop);
}

void Channel::SendPacket(const QByteArray& packet, Clock::time_point deadline, const std::stop_token& stop) {
    RawSend(packet, deadline, stop);
}

void Channel::FillInbox(qsizetype need, Clock::time_point deadline, const std::stop_token& stop) {
    while (inbox_.size() < need) {
        QByteArray bytes = socket_.ReceiveSome(std::max<qsizetype>(packetSize_, 4096), deadline, stop);
        if (bytes.isEmpty()) {
            socket_.Close();
            throw ConnectionError(QStringLiteral("The server closed the connection."));
        }
        if (tls_) {
            tls_->Feed(bytes);
            inbox_.append(tls_->Read());
        } else {
            inbox_.append(bytes);
        }
    }
}

Channel::Packet Channel::ReceivePacket(Clock::time_point deadline, const std::stop_token& stop) {
    FillInbox(PacketHeaderSize, deadline, stop);
    const auto header = DecodePacketHeader(inbox_.constData());
    if (!header) ThrowProtocolError(QStringLiteral("a packet header with a length below 8"));
    FillInbox(header->Length, deadline, stop);
    Packet p{*header, inbox_.mid(PacketHeaderSize, header->Length - PacketHeaderSize)};
    inbox_.remove(0, header->Length);
    return p;
}

QByteArray Channel::ReceiveMessage(Clock::time_point deadline, const std::stop_token& stop, qsizetype maxBytes,
                                   PacketType* type) {
    QByteArray message;
    for (;;) {
        Packet p = ReceivePacket(deadline, stop);
        if (type) *type = p.Header.Type;
        if (message.size() + p.Payload.size() > maxBytes)
            ThrowProtocolError(QStringLiteral("a message longer than %1 bytes").arg(maxBytes));
        message.append(p.Payload);
        if (p.Header.IsEndOfMessage()) return message;
    }
}

void Channel::SendHandshakeOutput(TlsSession& tls, Clock::time_point deadline, const std::stop_token& stop) {
    const QByteArray out = tls.TakeOutput();
    if (!out.isEmpty()) {
        QByteArray all;
        for (const QByteArray& p : SplitMessage(PacketType::PreLogin, out, packetSize_)) all.append(p);
        socket_.SendAll(all, deadline, stop);
    }
}

// Bytes that arrived behind the last handshake packet are already records of the session.
void Channel::InstallTls(std::unique_ptr<TlsSession> tls) {
    tls_ = std::move(tls);
    if (!inbox_.isEmpty()) {
        tls_->Feed(inbox_);
        inbox_ = tls_->Read();
    }
}

// Until the handshake is done its records ride in PRELOGIN packets, so the session is kept
// aside (tls_ stays empty and packets are read in the clear) and installed at the end.
void Channel::StartTlsClient(const QString& host, bool trust, Clock::time_point deadline, const std::stop_token& stop) {
    std::unique_ptr<TlsSession> tls = TlsSession::Client(host, trust);
    for (int round = 0; round < 16; ++round) {
        const bool done = tls->Handshake();
        SendHandshakeOutput(*tls, deadline, stop);
        if (done) {
            InstallTls(std::move(tls));
            return;
        }
        tls->Feed(ReceiveMessage(deadline, stop, 1 << 20));
    }
    ThrowProtocolError(QStringLiteral("a TLS handshake that did not finish"));
}

void Channel::StartTlsServer(const QByteArray& certificatePem, const QByteArray& keyPem, Clock::time_point deadline,
                             const std::stop_token& stop) {
    std::unique_ptr<TlsSession> tls = TlsSession::Server(certificatePem, keyPem);
    for (int round = 0; round < 16; ++round) {
        tls->Feed(ReceiveMessage(deadline, stop, 1 << 20));
        const bool done = tls->Handshake();
        SendHandshakeOutput(*tls, deadline, stop);
        if (done) {
            InstallTls(std::move(tls));
            return;
        }
    }
    ThrowProtocolError(QStringLiteral("a TLS handshake that did not finish"));
}

}  // namespace Tarvelin::Tds
