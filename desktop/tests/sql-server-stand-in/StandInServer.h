#pragma once

#include "sql-server-stand-in/Catalog.h"
#include "sql-server-stand-in/Engine.h"
#include "sql-server-stand-in/TestCertificates.h"

#include <QMap>
#include <QRegularExpression>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace Tarvelin::StandIn {

class Reader;  // TdsWire.h

struct SqlLogin {
    QString Name;
    QString Password;
    QString DefaultDatabase = QStringLiteral("master");
};

// Federated (Entra) sign-in: what FEDAUTHINFO tells the client, and the tokens accepted.
struct FederatedSettings {
    QString StsUrl = QStringLiteral("https://login.stand-in.test/00000000-0000-0000-0000-000000000001");
    QString Spn = QStringLiteral("https://database.stand-in.test/");
    QMap<QString, QString> Tokens;  // token text -> the login name it signs in as
};

// Integrated (Kerberos) sign-in through GSSAPI: the service's keytab, and the principals it
// lets in with the login each signs in as.
struct IntegratedSettings {
    QString Keytab;
    QMap<QString, QString> Logins;  // "alice@REALM" -> login name
};

struct StandInOptions {
    TestCertificate Certificate;  // PEM; required
    bool ForceEncryption = true;  // the server's ENCRYPT_ON setting; off: a client may encrypt the login only
    std::vector<SqlLogin> Logins;
    FederatedSettings Federated;
    std::optional<IntegratedSettings> Integrated;  // none: integrated sign-in is refused
    ServerProperties Properties;
    // SQL Server ends the reply to a request cut by an attention (with the rollback notice of an
    // aborted transaction) and then acknowledges the attention in a message of its own; off, both
    // go in one message, a shape clients must read as well.
    bool AttentionAcknowledgedApart = true;
};

// Where a dropped connection is closed: as its request arrives, or after the server carried it
// out and before the answer is sent.
enum class DropPoint { OnArrival,
                       AfterActing };

// One request as the server received it, for tests to inspect.
struct RequestRecord {
    enum Kind { Batch,
                Rpc,
                TransactionManager,
                BulkLoad,
                Attention } K = Batch;
    QString Text;                             // batch text, or the statement of sp_executesql
    std::vector<Parameter> Parameters;        // sp_executesql parameters
    std::uint64_t TransactionDescriptor = 0;  // from ALL_HEADERS
    int Connection = 0;
};

// The SQL Server stand-in: a TDS 7.4 server on 127.0.0.1 over TLS with an in-memory database.
// Start() binds a port (0: any free one) and serves each connection on a thread of its own.
class StandInServer {
public:
    explicit StandInServer(StandInOptions options);
    ~StandInServer();
    StandInServer(const StandInServer&) = delete;
    StandInServer& operator=(const StandInServer&) = delete;

    void Start(std::uint16_t port = 0);
    // Closes the listener and every connection, and waits for their threads.
    void Stop();
    std::uint16_t Port() const { return port_; }

    Catalog& Database() { return catalog_; }
    void AddLogin(const SqlLogin& login);
    void AddFederatedToken(const QString& token, const QString& loginName);
    void SetFederated(const QString& stsUrl, const QString& spn);
    // Accepts integrated sign-in from now on (the service principal names the port, known only
    // once the server listens).
    void SetIntegrated(const IntegratedSettings& integrated);
    void SetProperties(const ServerProperties& properties);

    // Faults. A connection opened after DropConnectionsAfter(n) is closed without an answer
    // at its (n+1)-th request (logins not counted), on arrival or once it is carried out; 0 turns
    // it off.
    void DropConnectionsAfter(int requests, DropPoint point = DropPoint::OnArrival);
    // A statement whose text matches fails with the error, `times` times (-1: always).
    void FailStatements(const QRegularExpression& pattern, int number, int severity, const QString& message,
                        int times = -1, int state = 1);
    // A statement whose text matches waits before it runs; an attention ends the wait.
    void StallStatements(const QRegularExpression& pattern, std::chrono::milliseconds delay);
    // A connection opened after this stops reading when its bulk load after `after` others begins
    // to arrive (as a server whose bulk insert waits on another session's lock), until the client
    // hangs up or 20 seconds pass.
    void StopReadingAtBulkLoad(int after = 0);
    // How many connections have stopped reading so.
    int StalledBulkLoads() const { return stalledLoads_.load(); }
    // A connection opened after this takes its first request to roll back a transaction and then
    // nothing more, answering nothing, until the client hangs up or 20 seconds pass.
    void StopAnsweringAtRollback();
    // How many connections have stopped so.
    int StalledRollbacks() const { return stalledRollbacks_.load(); }
    void ClearFaults();

    // What arrived and what was done.
    std::vector<RequestRecord> Requests() const;
    QStringList Statements() const;  // the texts of batches and sp_executesql statements, in order
    std::vector<BackupRecord> Backups() const;
    std::vector<BulkRecord> BulkLoads() const;
    int LoginCount() const { return logins_.load(); }
    int OpenConnections() const;
    void ClearRecords();

private:
    struct Connection;
    struct FailRule {
        QRegularExpression Pattern;
        ServerError Error;
        int Times;
    };
    struct StallRule {
        QRegularExpression Pattern;
        std::chrono::milliseconds Delay;
    };

    struct Message;       // one whole TDS message as it arrived
    struct LoginRequest;  // what a LOGIN7 message asks for
    // What a connection reads of the server's settings once, as it opens.
    struct Settings {
        QString ServerName;
        ServerProperties Properties;
        FederatedSettings Federated;
        std::optional<IntegratedSettings> Integrated;
    };

    void AcceptLoop();
    // Serves one connection: pre-login, login, then requests until it closes or breaks the
    // protocol; then ends its session and closes the socket.
    void Serve(std::shared_ptr<Connection> connection);

    // Pre-login: agrees on encryption and shakes hands for TLS. Returns whether only the login is
    // encrypted; a client that cannot encrypt when the server insists is answered and dropped.
    bool PreLogin(Connection& c);
    // The fields of a LOGIN7 message, and its FEDAUTH feature extension.
    static LoginRequest ReadLogin(const Message& message);
    // Login: reads LOGIN7, signs in as it asks (federated token, integrated, or SQL login), opens the
    // database and acknowledges. Returns the database the session opened in. A refused login is
    // answered with SQL Server's errors and closes the connection.
    QString Login(Connection& c, const Settings& settings, bool loginOnly);
    // Federated sign-in: the token from the login or, asked for with FEDAUTHINFO, from its own
    // message. Returns the login the token signs in as.
    QString SignInFederated(Connection& c, const Settings& settings, const LoginRequest& login);
    // Integrated sign-in: GSSAPI rounds in SSPI messages. Returns the login of the principal; the
    // last reply token, if any, is left in sspiReply for the acknowledgement.
    QString SignInIntegrated(Connection& c, const Settings& settings, const LoginRequest& login, QByteArray& sspiReply);
    // The login acknowledgement: database, collation, language, LOGINACK, packet size, FEDAUTH ack.
    void AcknowledgeLogin(Connection& c, const Settings& settings, const QString& database, const QByteArray& sspiReply,
                          bool federated);
    // Answers the login with the errors and a DONE, and ends the connection (throws).
    [[noreturn]] void RefuseLogin(Connection& c, const QString& serverName, const QList<MessageOutput>& errors);

    // Requests until the connection closes: each answered in one reply, faults applied (drops,
    // attentions), a pooled connection's reset back to loginDatabase honoured.
    void Requests(Connection& c, const Settings& settings, const QString& loginDatabase);
    // One request's outputs; inProc is set for an RPC, whose reply ends as a procedure's does.
    // Throws AttentionArrived when an attention cuts a stalled statement.
    std::vector<Output> Request(Connection& c, const Message& m, bool& inProc);
    // An RPC: sp_executesql runs its statement with its parameters; any other procedure is missing.
    std::vector<Output> Rpc(Connection& c, Reader& r);
    // A transaction manager request: begin, commit or roll back (each perhaps beginning another).
    std::vector<Output> TransactionManagerRequest(Connection& c, Reader& r);
    // The BULK LOAD message after INSERT BULK: column metadata and rows, loaded by the engine.
    std::vector<Output> BulkLoadRequest(Connection& c, Reader& r);
    // The reset a pooled connection asks for in its first packet's status: its transaction rolled
    // back, temporary tables and options cleared, back to loginDatabase. Returns the
    // acknowledgement to put first in the reply (none when no reset was asked).
    std::vector<Output> ResetSession(Connection& c, const Message& m, const QString& loginDatabase);
    // An attention that arrived between requests (or cut one short while it arrived).
    void AttentionBetweenRequests(Connection& c, const Message& m, const QString& serverName);
    // Under XACT_ABORT, the open transaction rolled back, with its notice; else nothing.
    std::vector<Output> RollBackUnderXactAbort(Connection& c);

    std::optional<ServerError> Fault(Connection& connection, const QString& statement);
    // Answers an attention; `ending` is what the cut request's reply still carries.
    void AcknowledgeAttention(Connection& connection, std::vector<Output> ending, bool cut, const QString& serverName);
    void Record(RequestRecord record);
    std::optional<QString> CheckLogin(const QString& user, const QString& password);

    StandInOptions options_;
    Catalog catalog_;
    mutable std::mutex mutex_;
    std::vector<FailRule> failRules_;
    std::vector<StallRule> stallRules_;
    int dropAfter_ = 0;
    DropPoint dropPoint_ = DropPoint::OnArrival;
    int stallAfterLoads_ = -1;
    std::atomic<int> stalledLoads_{0};
    bool stallAtRollback_ = false;
    std::atomic<int> stalledRollbacks_{0};
    std::vector<RequestRecord> requests_;
    std::vector<BackupRecord> backups_;
    std::vector<BulkRecord> bulkLoads_;
    std::vector<std::shared_ptr<Connection>> connections_;
    std::vector<std::thread> threads_;
    std::thread acceptThread_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> logins_{0};
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    int nextConnectionId_ = 0;
    void* sslContext_ = nullptr;  // SSL_CTX
};

}  // namespace Tarvelin::StandIn
