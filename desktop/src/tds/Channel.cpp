#include "tds/Channel.h"

#include "tds/TdsErrors.h"
#include "tds/Wire.h"

#include <openssl/crypto.h>

#include <algorithm>

namespace Tarvelin::Tds {

namespace {
// Packets go out in batches of about this much: few system calls, and a look at the stop and the
// deadline between batches costs nothing beside making them.
constexpr qsizetype SendBatch = 256 * 1024;
// What a message's writer holds before it hands its bytes to the packets.
constexpr qsizetype WriterHold = 64 * 1024;
}  // namespace

void Channel::SetPacketSize(int size) {
    if (size < MinPacketSize || size > MaxPacketSize)
        ThrowProtocolError(QStringLiteral("a packet size of %1").arg(size));
    packetSize_ = size;
}

void Channel::RawSend(const QByteArray& bytes, Clock::time_point deadline, const std::stop_token& stop) {
    if (!tls_) {
        socket_.SendAll(bytes, deadline, stop);
        return;
    }
    // Sealed and sent a piece at a time: a long request is not held sealed whole in memory, and
    // a stop or the deadline is looked at between pieces as well as while the socket is full.
    constexpr qsizetype Piece = 256 * 1024;
    for (qsizetype at = 0; at < bytes.size(); at += Piece) {
        if (at > 0) CheckStopAndDeadline(stop, deadline);
        tls_->Write(QByteArray::fromRawData(bytes.constData() + at, std::min(Piece, bytes.size() - at)));
        socket_.SendAll(tls_->TakeOutput(), deadline, stop);
    }
}

PacketCutter Channel::Cutter(PacketType type, Clock::time_point deadline, const std::stop_token& stop, uint8_t extraStatus) {
    return PacketCutter(
        type, packetSize_, SendBatch,
        [this, deadline, &stop](const QByteArray& packets) {
            // The socket looks at the stop and the deadline only when it is full; a request made
            // as it goes out must see them between batches too.
            CheckStopAndDeadline(stop, deadline);
            RawSend(packets, deadline, stop);
        },
        extraStatus);
}

void Channel::Send(PacketType type, const QByteArray& payload, Clock::time_point deadline, const std::stop_token& stop,
                   uint8_t extraStatus) {
    PacketCutter cutter = Cutter(type, deadline, stop, extraStatus);
    cutter.Put(payload.constData(), payload.size());
    cutter.End();
}

void Channel::SendWritten(PacketType type, const MessageWrite& write, Clock::time_point deadline,
                          const std::stop_token& stop) {
    cut_ = false;
    PacketCutter cutter = Cutter(type, deadline, stop);
    try {
        ByteWriter w([&cutter](const char* bytes, qsizetype n) { cutter.Put(bytes, n); }, WriterHold);
        write(w);
        w.Flush();
        cutter.End();
    } catch (...) {
        cut_ = cutter.HasDelivered();
        throw;
    }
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
    // One receive takes what the socket holds up to this much, so a long result costs few calls.
    constexpr qsizetype ReceiveBytes = 65536;
    while (Unread() < need) {
        // A server that keeps sending (bytes one at a time, records with nothing in them) must
        // not hold the wait past the deadline: the socket looks at it only when it is empty.
        CheckStopAndDeadline(stop, deadline);
        // Taken bytes go before more arrive: what is left is less than one packet.
        if (inboxAt_ > 0) {
            inbox_.remove(0, inboxAt_);
            inboxAt_ = 0;
        }
        if (tls_) {
            // The session reads the records where they are and lets go of them once it has read
            // them all, so the one buffer serves every receive without a fresh allocation.
            records_.resize(0);
            if (socket_.ReceiveAppend(records_, ReceiveBytes, deadline, stop) == 0) {
                socket_.Close();
                throw ConnectionError(QStringLiteral("The server closed the connection."));
            }
            tls_->Feed(records_);
            tls_->ReadAppend(inbox_);
        } else if (socket_.ReceiveAppend(inbox_, ReceiveBytes, deadline, stop) == 0) {
            socket_.Close();
            throw ConnectionError(QStringLiteral("The server closed the connection."));
        }
    }
}

PacketHeader Channel::NextWholePacket(Clock::time_point deadline, const std::stop_token& stop) {
    FillInbox(PacketHeaderSize, deadline, stop);
    const auto header = DecodePacketHeader(inbox_.constData() + inboxAt_);
    if (!header) ThrowProtocolError(QStringLiteral("a packet header with a length below 8"));
    FillInbox(header->Length, deadline, stop);
    return *header;
}

bool Channel::HasWholePacket() const {
    if (Unread() < PacketHeaderSize) return false;
    const auto header = DecodePacketHeader(inbox_.constData() + inboxAt_);
    return header && Unread() >= header->Length;
}

Channel::Packet Channel::ReceivePacket(Clock::time_point deadline, const std::stop_token& stop) {
    Packet p;
    p.Header = ReceivePayloadAppend(p.Payload, deadline, stop);
    return p;
}

PacketHeader Channel::ReceivePayloadAppend(QByteArray& payload, Clock::time_point deadline, const std::stop_token& stop) {
    const PacketHeader header = NextWholePacket(deadline, stop);
    payload.append(inbox_.constData() + inboxAt_ + PacketHeaderSize, header.Length - PacketHeaderSize);
    inboxAt_ += header.Length;
    if (inboxAt_ == inbox_.size()) {
        inbox_.resize(0);
        inboxAt_ = 0;
    }
    return header;
}

QByteArray Channel::ReceiveMessage(Clock::time_point deadline, const std::stop_token& stop, qsizetype maxBytes,
                                   PacketType* type) {
    QByteArray message;
    for (;;) {
        // Per packet: empty packets that never end the message, sent as fast as they are taken,
        // would otherwise hold the receive past its deadline from the bytes already buffered.
        CheckStopAndDeadline(stop, deadline);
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
    if (Unread() > 0) {
        tls_->Feed(inbox_.mid(inboxAt_));
        inbox_ = tls_->Read();
        inboxAt_ = 0;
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
