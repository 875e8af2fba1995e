#include "tds/Connection.h"

#include "base/Error.h"
#include "tds/Kerberos.h"
#include "tds/Login7.h"
#include "tds/PreLogin.h"
#include "tds/Transaction.h"
#include "tds/WindDown.h"
#include "tds/Wire.h"

#include <unistd.h>

namespace Tarvelin::Tds {

namespace {
constexpr int MaxRoutingHops = 5;
// How long a cancelled or timed-out request waits for the server to acknowledge the ATTENTION
// before the connection is given up.
constexpr int AttentionWaitSeconds = 2;
constexpr auto AttentionWait = std::chrono::seconds(AttentionWaitSeconds);

QString LocalHostName() {
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0) return {};
    return QString::fromUtf8(buffer).left(128);
}

// "1 second", "15 seconds".
QString Seconds(int seconds) {
    return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
}

Clock::time_point DeadlineFrom(Clock::time_point start, int seconds) {
    return seconds <= 0 ? NoDeadline : start + std::chrono::seconds(seconds);
}

Clock::time_point DeadlineAfter(int seconds) { return DeadlineFrom(Clock::now(), seconds); }

// Sends PRELOGIN and reads the server's answer to it.
PreLogin ExchangePreLogin(Channel& channel, bool encrypt, bool fedAuth, Clock::time_point deadline,
                          const std::stop_token& stop) {
    PreLogin request;
    request.Version = 0x01000000;
    request.Encryption = encrypt ? EncryptionOption::On : EncryptionOption::Off;
    request.ThreadId = static_cast<uint32_t>(::getpid());
    if (fedAuth) request.FedAuthRequired = 1;
    channel.Send(PacketType::PreLogin, EncodePreLogin(request), deadline, stop);
    PacketType replyType{};
    const PreLogin reply = DecodePreLogin(channel.ReceiveMessage(deadline, stop, 1 << 16, &replyType));
    if (replyType != PacketType::TabularResult) ThrowProtocolError(QStringLiteral("a PRELOGIN reply of the wrong type"));
    return reply;
}

// Whether the whole session runs in TLS (else only the login packet does, or nothing). Throws
// when the server's choice leaves the connection or the sign-in secret less protected than asked.
bool UsesFullTls(EncryptionOption server, bool encrypt, bool sendsSecret) {
    switch (server) {
        case EncryptionOption::On:
        case EncryptionOption::Required: return true;
        case EncryptionOption::Off:
            if (encrypt) throw ConnectionError(QStringLiteral("The server refused to encrypt the connection."));
            return false;
        case EncryptionOption::NotSupported:
            if (encrypt)
                throw ConnectionError(QStringLiteral("The server does not support encryption, which the connection requires."));
            if (sendsSecret)
                throw ConnectionError(QStringLiteral("The server does not support encryption; the sign-in secret is not sent in the clear."));
            return false;
    }
    return true;
}

// "major.minor.build" as "16.00.4135".
QString VersionText(const LoginAckToken& ack) {
    return QStringLiteral("%1.%2.%3")
        .arg(ack.Major, 2, 10, QLatin1Char('0'))
        .arg(ack.Minor, 2, 10, QLatin1Char('0'))
        .arg(ack.Build, 4, 10, QLatin1Char('0'));
}
}  // namespace

Connection::Connection(ConnectionString settings) : settings_(std::move(settings)) {}

Connection::~Connection() { Close(); }

void Connection::Close() {
    open_ = false;
    busy_ = false;
    tokens_.reset();
    wire_.reset();
    if (channel_) channel_->Close();
    channel_.reset();
    descriptor_ = 0;
}

void Connection::Reset() {
    if (channel_) channel_->Abort();
    Close();
}

void Connection::Fail() {
    open_ = false;
    if (channel_) channel_->Close();
}

void Connection::Open(const std::stop_token& stop) {
    if (IsOpen()) throw InvalidOperationError(QStringLiteral("The connection is already open."));
    messages_.clear();
    const DataSource source = DataSource::Parse(settings_.DataSource);
    const Clock::time_point deadline = DeadlineAfter(settings_.ConnectTimeoutSeconds);
    if (credential_ && settings_.IntegratedSecurity)
        throw ArgumentError(QStringLiteral("A connection cannot use both a SQL login and integrated security."));
    if (!credential_ && !tokenCallback_ && !settings_.IntegratedSecurity)
        throw ArgumentError(QStringLiteral("The connection has no way to sign in: give a SQL login, integrated security or an access-token callback."));
    QString host = source.Host;
    uint16_t port = source.Port.value_or(0);
    QString serverName = source.Instance.isEmpty() ? host : host + QLatin1Char('\\') + source.Instance;
    try {
        step_ = QStringLiteral("asking the SQL Browser of %1 for the port of %2").arg(host, source.Instance);
        if (port == 0) port = source.Instance.isEmpty() ? 1433 : ResolveInstancePort(host, source.Instance, deadline, stop);
        for (int hop = 0;; ++hop) {
            std::optional<RoutingInfo> routed;
            Login(serverName, host, port, deadline, stop, routed);
            if (!routed) break;
            if (hop >= MaxRoutingHops) throw ConnectionError(QStringLiteral("The server redirected the connection too many times."));
            // The routed name may carry an instance after a backslash; the host is before it.
            serverName = routed->Server;
            host = routed->Server.section(QLatin1Char('\\'), 0, 0);
            port = routed->Port;
            Close();
        }
    } catch (const TimeoutError&) {
        Close();
        // The step that ran out of time tells the user where to look (network, certificate, login).
        throw TimeoutError(
            QStringLiteral("The connection timed out after %1 while %2.").arg(Seconds(settings_.ConnectTimeoutSeconds), step_));
    } catch (...) {
        Close();
        throw;
    }
    open_ = true;
    // Only the opening (routing included) needs the password; an open connection keeps none.
    credential_.reset();
}

void Connection::Login(const QString& serverName, const QString& host, uint16_t port, Clock::time_point deadline,
                       const std::stop_token& stop, std::optional<RoutingInfo>& routed) {
    step_ = QStringLiteral("connecting to %1 on port %2").arg(host).arg(port);
    channel_ = std::make_unique<Channel>(TcpSocket::Connect(host, port, deadline, stop));
    descriptor_ = 0;
    routing_.reset();

    step_ = QStringLiteral("waiting for the server's first answer (PRELOGIN)");
    const PreLogin reply = ExchangePreLogin(*channel_, settings_.Encrypt, static_cast<bool>(tokenCallback_), deadline, stop);
    const bool sendsSecret = credential_.has_value() || static_cast<bool>(tokenCallback_);
    const bool fullTls = UsesFullTls(reply.Encryption, settings_.Encrypt, sendsSecret);
    step_ = QStringLiteral("setting up encryption (the TLS handshake)");
    if (fullTls || reply.Encryption == EncryptionOption::Off)
        channel_->StartTlsClient(host, settings_.TrustServerCertificate, deadline, stop);
    step_ = QStringLiteral("signing in");

    std::unique_ptr<KerberosClient> kerberos;
    Login7 login = MakeLogin7(serverName, QStringLiteral("MSSQLSvc/%1:%2").arg(host).arg(port), reply, kerberos);
    // The packet holds the password (or nothing secret); the copies made to send it are wiped.
    QByteArray packet = EncodeLogin7(login);
    channel_->SendSecret(PacketType::Login7, packet, deadline, stop);
    if (!fullTls) channel_->StopTls();

    ReadLoginResponse(reply.Nonce.value_or(QByteArray()), kerberos.get(), deadline, stop);
    if (routing_) {
        routed = routing_;
        return;
    }
    open_ = true;
}

Login7 Connection::MakeLogin7(const QString& serverName, const QString& spn, const PreLogin& reply,
                              std::unique_ptr<KerberosClient>& kerberos) const {
    Login7 login;
    login.PacketSize = 8000;
    login.ClientPid = static_cast<uint32_t>(::getpid());
    login.HostName = LocalHostName();
    login.AppName = settings_.ApplicationName;
    login.ServerName = serverName;
    login.ClientInterfaceName = QStringLiteral("Tarvelin");
    login.Database = settings_.InitialCatalog;
    if (credential_) {
        login.UserName = credential_->UserName;
        login.Password = credential_->Password;
    } else if (tokenCallback_) {
        login.Features.append({static_cast<uint8_t>(FeatureId::FedAuth),
                               FedAuthFeatureData(reply.FedAuthRequired.value_or(0) == 1)});
    } else if (settings_.IntegratedSecurity) {
        kerberos = std::make_unique<KerberosClient>(spn);
        login.OptionFlags2 |= LoginFlags::IntegratedSecurity;
        login.Sspi = kerberos->Step({});
    } else {
        throw ArgumentError(QStringLiteral("The connection has no way to sign in: give a SQL login, integrated security or an access-token callback."));
    }
    return login;
}

void Connection::ReadLoginResponse(const QByteArray& nonce, KerberosClient* kerberos, Clock::time_point deadline,
                                   const std::stop_token& stop) {
    for (int round = 0; round < 16; ++round) {
        const QByteArray message = channel_->ReceiveMessage(deadline, stop);
        QList<SqlErrorInfo> errors;
        bool acked = false;
        bool sentReply = false;
        for (const Token& token : ParseTokens(message)) {
            if (const auto* e = std::get_if<EnvChangeToken>(&token)) {
                ApplyEnvChange(*e);
            } else if (const auto* m = std::get_if<MessageToken>(&token)) {
                if (m->IsError) errors.append(m->Info);
                else messages_.append(m->Info);
            } else if (const auto* a = std::get_if<LoginAckToken>(&token)) {
                acked = true;
                serverVersion_ = VersionText(*a);
            } else {
                sentReply = AnswerLoginChallenge(token, nonce, kerberos, deadline, stop) || sentReply;
            }
        }
        if (!errors.isEmpty()) throw SqlError(errors);
        if (acked) return;
        if (!sentReply) throw ConnectionError(QStringLiteral("The server ended the sign-in without accepting it."));
    }
    ThrowProtocolError(QStringLiteral("a sign-in that never finished"));
}

bool Connection::AnswerLoginChallenge(const Token& token, const QByteArray& nonce, KerberosClient* kerberos,
                                      Clock::time_point deadline, const std::stop_token& stop) {
    if (const auto* f = std::get_if<FedAuthInfoToken>(&token)) {
        if (!tokenCallback_) ThrowProtocolError(QStringLiteral("a FEDAUTHINFO token for a login that did not ask for it"));
        const AccessToken t = tokenCallback_(AccessTokenRequest{f->Spn, f->StsUrl}, stop);
        if (t.Token.isEmpty()) throw ConnectionError(QStringLiteral("No access token was given for the server."));
        QByteArray packet = EncodeFedAuthToken(t.Token, nonce);
        channel_->SendSecret(PacketType::FedAuthToken, packet, deadline, stop);
        return true;
    }
    if (const auto* s = std::get_if<SspiToken>(&token)) {
        if (!kerberos) ThrowProtocolError(QStringLiteral("an SSPI token for a login that did not ask for it"));
        const QByteArray next = kerberos->Step(s->Data);
        if (next.isEmpty()) return false;
        channel_->Send(PacketType::Sspi, next, deadline, stop);
        return true;
    }
    return false;
}

void Connection::ApplyEnvChange(const EnvChangeToken& e) {
    switch (e.Type) {
        case EnvChangeType::Database: database_ = e.NewText; break;
        case EnvChangeType::PacketSize: {
            bool ok = false;
            const int size = e.NewText.toInt(&ok);
            if (!ok) ThrowProtocolError(QStringLiteral("a packet size that is not a number"));
            if (channel_) channel_->SetPacketSize(size);
            break;
        }
        case EnvChangeType::BeginTransaction: {
            if (e.NewBytes.size() != 8) ThrowProtocolError(QStringLiteral("a transaction descriptor of %1 bytes").arg(e.NewBytes.size()));
            WireReader r(e.NewBytes);
            descriptor_ = r.U64();
            break;
        }
        case EnvChangeType::CommitTransaction:
        case EnvChangeType::RollbackTransaction:
        case EnvChangeType::DefectTransaction:
        case EnvChangeType::TransactionEnded:
            descriptor_ = 0;
            break;
        case EnvChangeType::Routing:
            if (e.Routing.Protocol != 0 || e.Routing.Port == 0 || e.Routing.Server.isEmpty())
                ThrowProtocolError(QStringLiteral("a routing change without a TCP address"));
            routing_ = e.Routing;
            break;
        default: break;
    }
}

void Connection::SendRequest(PacketType type, const Channel::MessageWrite& write, int timeoutSeconds,
                             const std::stop_token& stop) {
    // The time-out counts from here: the request is made as it goes out, so making it counts too.
    const Clock::time_point start = Clock::now();
    if (!IsOpen()) throw InvalidOperationError(QStringLiteral("The connection is not open."));
    if (busy_) throw InvalidOperationError(QStringLiteral("The connection is busy with the results of another command."));
    ThrowIfCancelled(stop);
    messages_.clear();
    Sending(QStringLiteral("The command"), timeoutSeconds, [&] {
        channel_->SendWritten(type, write, DeadlineFrom(start, timeoutSeconds), stop);
    });
    StartResponse(start);
}

template <class Send>
void Connection::Sending(const QString& what, int timeoutSeconds, Send send) {
    // A request cut inside a packet leaves the stream unreadable, and an ATTENTION may follow
    // only a whole packet; a server that stops reading would not take either. So a send that is
    // stopped or runs out of time ends the connection, and with it the request: the server rolls
    // back what the connection's transaction did. The reset tells the server at once, where a
    // plain close would leave the cut request and the close queued behind what it does not read.
    const auto abandon = [this] {
        busy_ = false;
        open_ = false;
        if (channel_) channel_->Abort();
    };
    try {
        send();
    } catch (const OperationCancelledError&) {
        abandon();
        throw OperationCancelledError(
            QStringLiteral("%1 was cancelled while it was being sent. The server had not read all of it, so the connection "
                           "was closed.")
                .arg(what));
    } catch (const TimeoutError&) {
        abandon();
        throw TimeoutError(QStringLiteral("%1 timed out after %2 while it was being sent. The server had stopped reading "
                                          "it, so the connection was closed.")
                               .arg(what, Seconds(timeoutSeconds)));
    } catch (const ConnectionError&) {
        busy_ = false;
        Fail();
        throw;
    } catch (...) {
        // A value that cannot be sent, found once part of the request went out, leaves the server
        // a cut message; before that, nothing was sent and the connection is as it was.
        if (channel_ && channel_->WasCut()) abandon();
        throw;
    }
}

void Connection::StartResponse(Clock::time_point sentAt) {
    busy_ = true;
    messageEnded_ = false;
    sentAt_ = sentAt;
    wire_ = std::make_unique<WireReader>(QByteArray(), [this](QByteArray& piece) { return ReadMore(piece); });
    tokens_ = std::make_unique<TokenReader>(*wire_);
}

bool Connection::ReadMore(QByteArray& piece) {
    if (messageEnded_) return false;
    // The time-out counts all the time since the request began to go out, so a server that trickles
    // bytes or sends packets with nothing in them cannot hold a command for longer than it.
    Clock::time_point deadline = NoDeadline;
    if (readTimeout_ > 0) {
        deadline = sentAt_ + std::chrono::seconds(readTimeout_);
        // The receive looks at the deadline only when it has to wait.
        if (Clock::now() >= deadline) throw TimeoutError(QStringLiteral("The operation timed out."));
    }
    Channel::Packet p = channel_->ReceivePacket(deadline, readStop_);
    if (p.Header.Type != PacketType::TabularResult) ThrowProtocolError(QStringLiteral("a reply packet of type %1").arg(int(p.Header.Type)));
    if (p.Header.IsEndOfMessage()) messageEnded_ = true;
    piece = std::move(p.Payload);
    return true;
}

std::optional<Token> Connection::NextToken(int timeoutSeconds, const std::stop_token& stop) {
    // One token object from the token reader to the caller: every path returns `token`.
    std::optional<Token> token = busy_ ? ReadToken(timeoutSeconds, stop) : std::nullopt;
    if (!busy_) return token;
    if (!token) {
        busy_ = false;
        tokens_.reset();
        wire_.reset();
        return token;
    }
    if (const auto* e = std::get_if<EnvChangeToken>(&*token)) {
        try {
            ApplyEnvChange(*e);
        } catch (const ConnectionError&) {
            // A change that breaks the protocol leaves the rest of the response unreadable.
            busy_ = false;
            Fail();
            throw;
        }
    } else if (const auto* m = std::get_if<MessageToken>(&*token)) {
        if (!m->IsError) messages_.append(m->Info);
    }
    return token;
}

bool Connection::NextRow(QList<CellValue>& row, int timeoutSeconds, const std::stop_token& stop) {
    if (!busy_) return false;
    return Guarded(timeoutSeconds, stop, [&] { return tokens_->NextRow(row); });
}

std::optional<Token> Connection::ReadToken(int timeoutSeconds, const std::stop_token& stop) {
    return Guarded(timeoutSeconds, stop, [&] { return tokens_->Next(); });
}

template <class Read>
auto Connection::Guarded(int timeoutSeconds, const std::stop_token& stop, Read read) -> decltype(read()) {
    readTimeout_ = timeoutSeconds;
    // Called for every row: a token already held is not copied again.
    if (readStop_ != stop) readStop_ = stop;
    try {
        return read();
    } catch (const OperationCancelledError&) {
        // A Stop is the user's: the server has the stop's wind-down to acknowledge it, so one that
        // stopped reading (a bulk load blocked on a lock) cannot hold the Stop.
        if (SendAttentionAndDrain(WindDown::AfterStop)) throw OperationCancelledError(QStringLiteral("The command was cancelled."));
        throw OperationCancelledError(
            QStringLiteral("The command was cancelled. The server did not acknowledge the cancellation at once, so the "
                           "connection was closed."));
    } catch (const TimeoutError&) {
        const QString timedOut = QStringLiteral("The command timed out after %1 of waiting for the server.").arg(Seconds(timeoutSeconds));
        if (SendAttentionAndDrain(AttentionWait)) throw TimeoutError(timedOut);
        throw TimeoutError(timedOut + QStringLiteral(" The server did not acknowledge the cancellation within %1, so the "
                                                     "connection was closed.")
                                          .arg(Seconds(AttentionWaitSeconds)));
    } catch (const ConnectionError&) {
        busy_ = false;
        Fail();
        throw;
    }
}

int64_t Connection::ReadToEnd(int timeoutSeconds, const std::stop_token& stop) {
    QList<SqlErrorInfo> errors;
    int64_t count = -1;
    while (auto token = NextToken(timeoutSeconds, stop)) {
        if (const auto* m = std::get_if<MessageToken>(&*token)) {
            if (m->IsError) errors.append(m->Info);
        } else if (const auto* d = std::get_if<DoneToken>(&*token)) {
            if (d->HasCount() && d->CurrentCommand != 0xC1) count = (count < 0 ? 0 : count) + static_cast<int64_t>(d->RowCount);
        }
    }
    if (!errors.isEmpty()) throw SqlError(errors);
    return count;
}

bool Connection::SendAttentionAndDrain(Clock::duration wait) {
    tokens_.reset();
    wire_.reset();
    try {
        const auto deadline = Clock::now() + wait;
        channel_->Send(PacketType::Attention, {}, deadline, {});
        // The acknowledgement is a DONE with the attention bit that ends a message; everything
        // before it is the abandoned response.
        QByteArray tail;
        bool ended = messageEnded_;
        for (;;) {
            // The receive looks at the deadline only when it has to wait; a server that keeps
            // sending without acknowledging must not hold the wait open past it.
            if (Clock::now() >= deadline) return AbandonAfterAttention();
            Channel::Packet p = channel_->ReceivePacket(deadline, {});
            tail.append(p.Payload);
            if (tail.size() > 13) tail = tail.right(13);
            if (!p.Header.IsEndOfMessage()) continue;
            ended = true;
            if (tail.size() == 13 && static_cast<uint8_t>(tail[0]) == static_cast<uint8_t>(TokenType::Done) &&
                (static_cast<uint8_t>(tail[1]) & DoneStatus::Attention))
                break;
            tail.clear();
        }
        Q_UNUSED(ended);
        busy_ = false;
        return true;
    } catch (...) {
        return AbandonAfterAttention();
    }
}

bool Connection::AbandonAfterAttention() {
    // Without an acknowledgement the stream position is unknown: the connection is lost. The
    // reset reaches a server that stopped reading, where a close would wait behind what it has
    // not read, with the connection's transaction open.
    busy_ = false;
    Reset();
    return false;
}

void Connection::BeginStream(PacketType type, int timeoutSeconds) {
    if (!IsOpen()) throw InvalidOperationError(QStringLiteral("The connection is not open."));
    if (busy_) throw InvalidOperationError(QStringLiteral("The connection is busy with the results of another command."));
    messages_.clear();
    streamType_ = type;
    streamTimeout_ = timeoutSeconds;
    streamBuffer_.clear();
    streamPacketId_ = 1;
}

void Connection::StreamWrite(const QByteArray& bytes, const std::stop_token& stop) {
    streamBuffer_.append(bytes);
    const int room = channel_->PacketSize() - PacketHeaderSize;
    if (streamBuffer_.size() <= room) return;
    ThrowIfCancelled(stop);
    // Every whole packet the buffer holds goes in one send: a send each cost a system call and a
    // record of its own. A stop seen before the send leaves the message whole for AbortStream.
    QByteArray packets;
    packets.reserve((streamBuffer_.size() / room) * channel_->PacketSize());
    qsizetype at = 0;
    while (streamBuffer_.size() - at > room) {
        PacketHeader h;
        h.Type = streamType_;
        h.Status = PacketStatus::Normal;
        h.Length = static_cast<uint16_t>(channel_->PacketSize());
        h.PacketId = streamPacketId_++;
        packets.append(EncodePacketHeader(h));
        packets.append(streamBuffer_.constData() + at, room);
        at += room;
    }
    streamBuffer_.remove(0, at);
    // The rows are made between sends, so each send has the time-out of its own: the source's
    // time is not the server's.
    const Clock::time_point start = Clock::now();
    Sending(QStringLiteral("The bulk load"), streamTimeout_,
            [&] { channel_->SendPacket(packets, DeadlineFrom(start, streamTimeout_), stop); });
}

void Connection::EndStream(const std::stop_token& stop) {
    const Clock::time_point start = Clock::now();
    Sending(QStringLiteral("The bulk load"), streamTimeout_, [&] {
        for (const QByteArray& p : SplitMessage(streamType_, streamBuffer_, channel_->PacketSize(), streamPacketId_))
            channel_->SendPacket(p, DeadlineFrom(start, streamTimeout_), stop);
    });
    streamBuffer_.clear();
    StartResponse(start);
}

void Connection::AbortStream(const std::stop_token& stop) {
    streamBuffer_.clear();
    if (!channel_ || !channel_->IsOpen()) return;
    const WindDown wait = WindDown::After(stop, AttentionWait);
    try {
        PacketHeader h;
        h.Type = streamType_;
        h.Status = PacketStatus::EndOfMessage | PacketStatus::Ignore;
        h.Length = PacketHeaderSize;
        h.PacketId = streamPacketId_;
        channel_->SendPacket(EncodePacketHeader(h), wait.Deadline, wait.Stop);
        // The server answers the ignored message with a DONE of its own; read here, it cannot be
        // taken for the answer to the next request.
        channel_->ReceiveMessage(wait.Deadline, wait.Stop);
    } catch (...) {
        // A server that stopped reading takes neither the ignore packet nor a close queued behind
        // the cut message; the reset ends both, and with them the connection's transaction.
        Reset();
    }
}

void Connection::RequestOrReset(PacketType type, const QByteArray& payload, Clock::time_point deadline,
                                const std::stop_token& stop) {
    if (!IsOpen()) throw InvalidOperationError(QStringLiteral("The connection is not open."));
    if (busy_) throw InvalidOperationError(QStringLiteral("The connection is busy with the results of another command."));
    messages_.clear();
    QList<SqlErrorInfo> errors;
    try {
        channel_->Send(type, payload, deadline, stop);
        for (const Token& token : ParseTokens(channel_->ReceiveMessage(deadline, stop))) {
            if (const auto* e = std::get_if<EnvChangeToken>(&token)) {
                ApplyEnvChange(*e);
            } else if (const auto* m = std::get_if<MessageToken>(&token)) {
                if (m->IsError) errors.append(m->Info);
                else messages_.append(m->Info);
            }
        }
    } catch (const OperationCancelledError&) {
        Reset();
        throw OperationCancelledError(
            QStringLiteral("The command was cancelled before the server answered it, so the connection was closed."));
    } catch (const TimeoutError&) {
        Reset();
        throw TimeoutError(QStringLiteral("The server did not answer the command in time, so the connection was closed."));
    } catch (...) {
        Reset();
        throw;
    }
    if (!errors.isEmpty()) throw SqlError(errors);
}

void Connection::NoteTransactionEnd(uint64_t descriptor) {
    if (descriptor_ == descriptor) descriptor_ = 0;
}

std::unique_ptr<Transaction> Connection::BeginTransaction(const std::stop_token& stop, IsolationLevel isolation) {
    if (descriptor_ != 0) throw InvalidOperationError(QStringLiteral("The connection is already in a transaction."));
    SendRequest(
        PacketType::TransactionManager,
        [isolation](ByteWriter& w) { w.Bytes(EncodeTransactionRequest(TransactionRequestType::Begin, 0, isolation)); }, 0, stop);
    ReadToEnd(0, stop);
    if (descriptor_ == 0) {
        Fail();
        ThrowProtocolError(QStringLiteral("a begun transaction without a descriptor"));
    }
    return std::unique_ptr<Transaction>(new Transaction(*this, descriptor_));
}

}  // namespace Tarvelin::Tds
