#pragma once

#include "base/DateTime.h"
#include "tds/Channel.h"
#include "tds/ConnectionString.h"
#include "tds/Requests.h"
#include "tds/TdsErrors.h"
#include "tds/TokenReader.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace Tarvelin::Tds {

class KerberosClient;
class Transaction;
struct Login7;
struct PreLogin;

// A SQL-login user name and password, kept apart from the connection string.
struct SqlCredential {
    QString UserName;
    QString Password;
    bool operator==(const SqlCredential&) const = default;
};

// What the server asks a federated-authentication token for.
struct AccessTokenRequest {
    QString Resource;   // the server's SPN, e.g. "https://database.windows.net/"
    QString Authority;  // the STS URL, e.g. "https://login.microsoftonline.com/<tenant>"
    bool operator==(const AccessTokenRequest&) const = default;
};

struct AccessToken {
    QString Token;
    DateTimeOffset ExpiresOn;
};

using AccessTokenCallback = std::function<AccessToken(const AccessTokenRequest&, std::stop_token)>;

// One connection to SQL Server over TDS 7.4. Not thread-safe: one request at a time.
class Connection {
public:
    explicit Connection(ConnectionString settings);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // SQL login; the password is sent only inside TLS, and dropped once the connection is open
    // (a closed connection needs it given again to open).
    void SetCredential(std::optional<SqlCredential> credential) { credential_ = std::move(credential); }
    // Federated authentication (Entra): asked for a token when the server names its resource.
    void SetAccessTokenCallback(AccessTokenCallback callback) { tokenCallback_ = std::move(callback); }

    // Connects, negotiates TLS and signs in within the connect time-out. Throws SqlError for a
    // refused login, CertificateError, ConnectionError, TimeoutError (naming the step and the
    // seconds) or OperationCancelledError.
    void Open(const std::stop_token& stop = {});
    void Close();
    // Closes with a reset rather than a close: the server drops what it has not read and learns
    // at once that the connection is gone, so it rolls back the connection's open transaction
    // even while it reads nothing.
    void Reset();
    bool IsOpen() const { return channel_ && channel_->IsOpen() && open_; }

    const ConnectionString& Settings() const { return settings_; }
    // "major.minor.build" as "16.00.4135".
    QString ServerVersion() const { return serverVersion_; }
    QString Database() const { return database_; }
    int PacketSize() const { return channel_ ? channel_->PacketSize() : DefaultPacketSize; }
    // Informational messages (INFO tokens) of the last request.
    const QList<SqlErrorInfo>& Messages() const { return messages_; }

    std::unique_ptr<Transaction> BeginTransaction(const std::stop_token& stop = {},
                                                  IsolationLevel isolation = IsolationLevel::Unchanged);

    // A request is in flight: a reader or a bulk load has not read its response to the end.
    bool IsBusy() const { return busy_; }

private:
    // The request layer is reached only through ConnectionRequests.
    friend class ConnectionRequests;

    uint64_t TransactionDescriptor() const { return descriptor_; }
    // Sends one request, made by `write` as it goes out; the connection stays busy until its
    // response has been read. The time-out (0: none) counts from the call, before the request is
    // made. A stop or the time-out while the request is still going out closes the connection,
    // since the server has a cut message that no ATTENTION can follow, and throws
    // OperationCancelledError or TimeoutError; so does a failure of `write` once part of the
    // request went out (its own error is thrown).
    void SendRequest(PacketType type, const Channel::MessageWrite& write, int timeoutSeconds, const std::stop_token& stop);
    // The next token of the response; nullopt at its end. Applies ENVCHANGE tokens and keeps
    // INFO messages. A stop request, or `timeoutSeconds` passed since the request began to go
    // out (not reset by what arrives, the caller's time between reads included), sends
    // ATTENTION, waits a bounded time for its acknowledgement (closing the connection without
    // one) and throws OperationCancelledError or TimeoutError.
    std::optional<Token> NextToken(int timeoutSeconds, const std::stop_token& stop);
    // When the next token of the response is a row: decodes it into `row` and returns true;
    // otherwise reads no token and returns false (NextToken reads it). Fails as NextToken does.
    bool NextRow(QList<CellValue>& row, int timeoutSeconds, const std::stop_token& stop);
    // Hands back the values of a row of this response once read, so the next row reuses them.
    void RecycleRow(QList<CellValue>&& values) {
        if (tokens_) tokens_->Recycle(std::move(values));
    }
    // Reads the rest of the response; throws SqlError for its errors. Returns the rows counted.
    int64_t ReadToEnd(int timeoutSeconds, const std::stop_token& stop);
    // Streams a message in packets (bulk load): begin, write pieces, end or abort. Each send of
    // the stream has `timeoutSeconds` (0: none) from its start, and the response from the start
    // of the last send; a stop or the time-out while a send goes out closes the connection, as
    // for SendRequest.
    void BeginStream(PacketType type, int timeoutSeconds);
    void StreamWrite(const QByteArray& bytes, const std::stop_token& stop);
    void EndStream(const std::stop_token& stop);
    // Ends the message with an ignore packet and reads the server's answer to it, within the
    // wind-down of `stop` and the attention's wait (WindDown); a server that takes neither in
    // time gets the connection reset.
    void AbortStream(const std::stop_token& stop);
    // Sends a request and reads its whole answer by `deadline`, for a rollback that must not
    // outlast it: past it, at a stop, or on any failure the connection is reset (no ATTENTION,
    // which a server that stopped reading would not take either) and the failure thrown as
    // TimeoutError, OperationCancelledError or as it came. Throws SqlError for the answer's errors.
    void RequestOrReset(PacketType type, const QByteArray& payload, Clock::time_point deadline,
                        const std::stop_token& stop);
    void NoteTransactionEnd(uint64_t descriptor);

    void Login(const QString& serverName, const QString& host, uint16_t port, Clock::time_point deadline,
               const std::stop_token& stop, std::optional<RoutingInfo>& routed);
    // The LOGIN7 record with this connection's way of signing in; starts Kerberos when it is that.
    Login7 MakeLogin7(const QString& serverName, const QString& spn, const PreLogin& reply,
                      std::unique_ptr<KerberosClient>& kerberos) const;
    // Reads the login response until LOGINACK, answering the server's challenges; throws SqlError
    // for a refused login.
    void ReadLoginResponse(const QByteArray& nonce, KerberosClient* kerberos, Clock::time_point deadline,
                           const std::stop_token& stop);
    // Answers a FEDAUTHINFO or SSPI token; true when a reply was sent.
    bool AnswerLoginChallenge(const Token& token, const QByteArray& nonce, KerberosClient* kerberos,
                              Clock::time_point deadline, const std::stop_token& stop);
    void ApplyEnvChange(const EnvChangeToken& e);
    // Whether the server acknowledged the ATTENTION within `wait`; without it the connection is reset.
    bool SendAttentionAndDrain(Clock::duration wait);
    // Resets the connection after an attention that went unacknowledged; gives false.
    bool AbandonAfterAttention();
    // The token reader's next token; a stop or time-out sends ATTENTION, a broken connection fails it.
    std::optional<Token> ReadToken(int timeoutSeconds, const std::stop_token& stop);
    // Runs one read of the token reader: a stop or time-out sends ATTENTION, a broken connection fails it.
    template <class Read>
    auto Guarded(int timeoutSeconds, const std::stop_token& stop, Read read) -> decltype(read());
    // A response begins to a request that began to go out at `sentAt`: the connection is busy.
    void StartResponse(Clock::time_point sentAt);
    // Runs one send of `what` ("The command", "The bulk load"); a stop, the time-out or a broken
    // connection during it closes the connection and throws.
    template <class Send>
    void Sending(const QString& what, int timeoutSeconds, Send send);
    bool ReadMore(QByteArray& piece);
    void Fail();

    ConnectionString settings_;
    std::optional<SqlCredential> credential_;
    AccessTokenCallback tokenCallback_;
    std::unique_ptr<Channel> channel_;
    bool open_ = false;
    QString serverVersion_;
    QString database_;
    uint64_t descriptor_ = 0;
    QList<SqlErrorInfo> messages_;

    // Response state.
    bool busy_ = false;
    bool messageEnded_ = true;
    std::unique_ptr<WireReader> wire_;
    std::unique_ptr<TokenReader> tokens_;
    int readTimeout_ = 0;
    QString step_;                // what the opening is doing, for its time-out message
    Clock::time_point sentAt_{};  // when the request of the response began to go out
    std::stop_token readStop_;
    std::optional<RoutingInfo> routing_;

    // Streaming state.
    PacketType streamType_ = PacketType::BulkLoad;
    int streamTimeout_ = 0;
    QByteArray streamBuffer_;
    uint8_t streamPacketId_ = 1;
};

}  // namespace Tarvelin::Tds
