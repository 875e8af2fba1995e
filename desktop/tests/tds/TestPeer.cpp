/*
 * Plays the server's half of a TDS conversation: a background thread accepts loopback connections
 * one after another and hands each to the test's script as a Channel. Scripts are put together
 * from the helpers here, which run the sign-in steps, send token streams and take request payloads
 * apart. A script that throws does not stop the test process; its message is collected under a
 * mutex and returned by Finish, which joins the thread first. The sign-in helpers follow the
 * protocol's order of PRELOGIN, TLS, LOGIN7 and acknowledgement.
 */
#include "TestPeer.h"

#include "base/Error.h"
#include "tds/ValueReading.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TdsTest {

// Listening starts before the thread does, so a client may connect as soon as the constructor
// returns; the backlog holds it until accept. Port 0 asks the kernel for a free port, which
// getsockname then reports.
TestPeer::TestPeer(Script script, int connections) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 4);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, script, connections] {
        for (int i = 0; i < connections; ++i) {
            pollfd p{listener_, POLLIN, 0};
            // The 10 s limit applies to each awaited connection. When it runs out the thread
            // records the failure and ends, skipping the remaining connections, so Finish does not
            // wait forever.
            if (::poll(&p, 1, 10000) <= 0) {
                std::lock_guard lock(mutex_);
                failure_ += QStringLiteral("no connection came; ");
                return;
            }
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            Channel channel(TcpSocket::FromDescriptor(fd));
            try {
                script(channel);
            } catch (const std::exception& e) {
                std::lock_guard lock(mutex_);
                failure_ += QString::fromUtf8(e.what()) + QStringLiteral("; ");
            }
        }
    });
}

// The thread polls and accepts on listener_, so it has to end before the descriptor is closed.
TestPeer::~TestPeer() {
    Finish();
    if (listener_ >= 0) ::close(listener_);
}

// Can be called repeatedly: after the first join the thread is no longer joinable, and the same
// text is returned again.
QString TestPeer::Finish() {
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    return failure_;
}

// Counted from each call, so every step of a script gets its own 10 s rather than a share of one
// limit.
Clock::time_point PeerDeadline() { return Clock::now() + std::chrono::seconds(10); }

double SecondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::unique_ptr<Connection> OpenTo(uint16_t port) {
    ConnectionString cs;
    cs.DataSource = QStringLiteral("127.0.0.1,%1").arg(port);
    cs.TrustServerCertificate = true;
    cs.ConnectTimeoutSeconds = 10;
    auto c = std::make_unique<Connection>(cs);
    c->SetCredential(SqlCredential{QStringLiteral("u"), QStringLiteral("p")});
    c->Open();
    return c;
}

// Made on first use and shared by all peers in the process; the initialization of a local static
// is safe when several threads arrive together.
const TestCertificate& PeerCertificate() {
    static const TestCertificate certificate = MakeSelfSignedCertificate(QStringLiteral("peer.test"));
    return certificate;
}

PreLogin AcceptPreLogin(Channel& c, EncryptionOption reply, std::optional<uint8_t> fedAuthRequired) {
    PacketType type{};
    const PreLogin request = DecodePreLogin(c.ReceiveMessage(PeerDeadline(), {}, 1 << 16, &type));
    if (type != PacketType::PreLogin) throw Error(QStringLiteral("expected PRELOGIN"));
    PreLogin answer;
    answer.Version = 0x10000FA0;
    answer.Encryption = reply;
    answer.FedAuthRequired = fedAuthRequired;
    c.Send(PacketType::TabularResult, EncodePreLogin(answer), PeerDeadline(), {});
    return request;
}

Login7 ReadLogin(Channel& c) {
    PacketType type{};
    const QByteArray payload = c.ReceiveMessage(PeerDeadline(), {}, 1 << 16, &type);
    // The type is checked before decoding, so another kind of message is reported as such rather
    // than as a malformed login.
    if (type != PacketType::Login7) throw Error(QStringLiteral("expected LOGIN7"));
    return DecodeLogin7(payload);
}

QByteArray LoginAckTokens(const QString& database) {
    ByteWriter w;
    TokenWriter::EnvChangeText(w, EnvChangeType::Database, database, QStringLiteral("master"));
    // The 8000 announced here must match the SetPacketSize call in StandardLogin.
    TokenWriter::EnvChangeText(w, EnvChangeType::PacketSize, QStringLiteral("8000"), QStringLiteral("4096"));
    TokenWriter::LoginAck(w, {1, TdsVersion74, QStringLiteral("Peer"), 16, 0, 4135});
    TokenWriter::Done(w, {});
    return w.Data();
}

Login7 StandardLogin(Channel& c, const QString& database) {
    AcceptPreLogin(c);
    c.StartTlsServer(PeerCertificate().CertificatePem, PeerCertificate().KeyPem, PeerDeadline(), {});
    const Login7 login = ReadLogin(c);
    SendTokens(c, LoginAckTokens(database));
    // Set only after the acknowledgement has gone out, so the message announcing the new size is
    // itself still sent under the old one.
    c.SetPacketSize(8000);
    return login;
}

// Both requests are read but not examined. Their order alone decides the answers: column metadata
// for the first, a plain DONE for the second.
void AnswerBulkCopySetup(Channel& c, const TypeInfo& idType) {
    StandardLogin(c);
    ReadRequest(c);
    ByteWriter meta;
    TokenWriter::ColMetadata(meta, {{0, 0, idType, QStringLiteral("Id")}, {0, 1, Types::NVarChar(200), QStringLiteral("Name")}});
    TokenWriter::Done(meta, {});
    SendTokens(c, meta.Data());
    ReadRequest(c);
    SendTokens(c, DoneTokens());
}

QByteArray ReadRequest(Channel& c, PacketType* type) { return c.ReceiveMessage(PeerDeadline(), {}, 1 << 24, type); }

void SendTokens(Channel& c, const QByteArray& tokens) { c.Send(PacketType::TabularResult, tokens, PeerDeadline(), {}); }

// Length counts the header too: 100 bytes of tokens after the 8-byte header give 108. The sum has
// to fit in 16 bits, as no splitting is done here.
void SendPartial(Channel& c, const QByteArray& tokens) {
    PacketHeader h;
    h.Type = PacketType::TabularResult;
    h.Length = static_cast<uint16_t>(PacketHeaderSize + tokens.size());
    c.SendPacket(EncodePacketHeader(h) + tokens, PeerDeadline(), {});
}

// Packets before the ATTENTION, such as the rest of a request the client is cutting short, are
// read and dropped.
void AcknowledgeAttention(Channel& c, bool apart) {
    for (;;) {
        const Channel::Packet p = c.ReceivePacket(PeerDeadline(), {});
        if (p.Header.Type == PacketType::Attention) break;
    }
    if (apart) SendTokens(c, DoneTokens(DoneStatus::Error));
    SendTokens(c, DoneTokens(DoneStatus::Attention));
}

QByteArray DoneTokens(uint16_t status, uint64_t count, uint16_t command) {
    ByteWriter w;
    TokenWriter::Done(w, {TokenType::Done, status, command, count});
    return w.Data();
}

// The payload starts with the total length and the first header's length, 4 bytes each, then a
// 2-byte header type, where 2 is the transaction descriptor. Only the first header is looked at.
uint64_t DescriptorOf(const QByteArray& payload) {
    WireReader r(payload);
    r.U32();
    r.U32();
    if (r.U16() != 2) throw Error(QStringLiteral("expected a transaction descriptor header"));
    return r.U64();
}

QByteArray AfterHeaders(const QByteArray& payload) {
    WireReader r(payload);
    // The total includes its own 4 bytes, so it is also the offset of what follows: with one
    // descriptor header, 4 + 18 = 22.
    const uint32_t total = r.U32();
    return payload.mid(total);
}

QString BatchText(const QByteArray& payload) {
    const QByteArray text = AfterHeaders(payload);
    WireReader r(text);
    // Utf16 takes a count of 2-byte units, so 16 bytes are read as 8.
    return r.Utf16(text.size() / 2);
}

RpcCall DecodeRpc(const QByteArray& payload) {
    WireReader r(AfterHeaders(payload));
    RpcCall call;
    // 0xFFFF where a procedure name's length would stand means that a numeric id follows; calls by
    // name are rejected.
    if (r.U16() != 0xFFFF) throw Error(QStringLiteral("expected a procedure id"));
    call.ProcId = r.U16();
    r.U16();
    // The parameters run to the end of the payload, so it must hold a single call. Each value can
    // be read only after its type, which tells how it is encoded.
    while (!r.AtEnd()) {
        RpcParameter p;
        p.Name = r.BVarChar();
        p.Status = r.U8();
        p.Type = ReadTypeInfo(r);
        p.Value = ReadValue(r, p.Type);
        call.Parameters.append(p);
    }
    return call;
}

}  // namespace TdsTest
