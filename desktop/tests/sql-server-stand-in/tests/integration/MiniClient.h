#pragma once

#include "sql-server-stand-in/Engine.h"
#include "sql-server-stand-in/SqlType.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct bio_st BIO;

namespace Tarvelin::StandIn::Testing {

// A bare TDS client for the stand-in's own socket tests: it sends the protocol's messages as
// written and decodes the reply tokens, so the tests can look at every byte the server chose.
class MiniClient {
public:
    struct Error {
        int Number = 0;
        int Class = 0;
        int State = 0;
        QString Text;
    };
    struct Env {
        int Type = 0;
        QString NewText;
        QByteArray NewBytes;
        QByteArray OldBytes;
    };
    struct Done {
        uint8_t Token = 0;
        uint16_t Status = 0;
        uint64_t Count = 0;
    };
    struct Reply {
        std::vector<Error> Errors;
        std::vector<Error> Infos;
        std::vector<Env> Envs;
        std::vector<ResultSet> Results;
        std::vector<Done> Dones;
        bool LoginAck = false;
        std::vector<uint8_t> FeatureAcks;
        std::optional<QString> StsUrl;
        std::optional<QString> Spn;
        std::optional<int32_t> ReturnStatus;
        int CompressedRows = 0;            // rows that came as NBCROW
        std::vector<uint8_t> ColumnCodes;  // TYPE_INFO codes of the last COLMETADATA
    };
    struct Login {
        QString User;
        QString Password;
        QString Database;
        bool Integrated = false;
        std::optional<uint8_t> FedAuthLibrary;  // 1: token in the login, 2: token after FEDAUTHINFO
        QString Token;
        uint32_t PacketSize = 4096;
    };

    explicit MiniClient(uint16_t port);
    ~MiniClient();

    // PRELOGIN; returns the server's ENCRYPTION value (and whether it answered FEDAUTHREQUIRED).
    uint8_t PreLogin(uint8_t encryption = 0x01, bool fedAuthRequired = false, bool* fedAuthAnswered = nullptr);
    void Handshake();
    // LOGIN7 (and the federated token message when the library is 2): the login reply.
    Reply SignIn(const Login& login, bool loginOnlyEncryption = false);

    Reply Batch(const QString& sql, uint64_t descriptor = 0);
    // A batch whose first packet carries the reset-connection bit (0x08, or 0x10 to keep the transaction).
    Reply ResetAndBatch(const QString& sql, uint8_t resetBit = 0x08);
    Reply ExecuteSql(const QString& sql, const std::vector<Parameter>& params, uint64_t descriptor = 0);
    Reply TransactionRequest(uint16_t type, uint64_t descriptor, uint8_t flags = 0);
    Reply BulkLoad(const std::vector<ColumnMeta>& columns, const std::vector<Row>& rows);
    void SendBatchOnly(const QString& sql);
    // Any message as given (for malformed-input tests).
    void SendRaw(uint8_t type, const QByteArray& payload) { Send(type, payload); }
    void SendAttention();
    // The first packet of a BULK LOAD message (not its last), to be cut short by an attention.
    void SendPartialBulkLoad(const QByteArray& firstBytes);
    Reply ReadReply();
    // True when the server closed the connection (reads end-of-stream within the time-out).
    bool ServerClosed(int timeoutMs = 2000);

    static uint64_t Descriptor(const Reply& reply);  // the new transaction of a begin ENVCHANGE

private:
    void Send(uint8_t type, const QByteArray& payload, uint8_t firstStatus = 0);
    QByteArray Receive(qsizetype n);
    QByteArray ReadSome();
    QByteArray ReadMessage(uint8_t* type = nullptr);
    QByteArray AllHeaders(uint64_t descriptor);

    int fd_ = -1;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    BIO* in_ = nullptr;
    BIO* out_ = nullptr;
    bool tls_ = false;
    QByteArray buffered_;
    int packetSize_ = 4096;
};

}  // namespace Tarvelin::StandIn::Testing
