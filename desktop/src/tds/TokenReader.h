#pragma once

#include "base/CellValue.h"
#include "tds/TdsErrors.h"
#include "tds/TypeInfo.h"
#include "tds/ValueReading.h"
#include "tds/Wire.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace Tarvelin::Tds {

enum class TokenType : uint8_t {
    AltMetadata = 0x88,
    AltRow = 0xD3,
    ColMetadata = 0x81,
    ColInfo = 0xA5,
    DataClassification = 0xA3,
    Done = 0xFD,
    DoneProc = 0xFE,
    DoneInProc = 0xFF,
    EnvChange = 0xE3,
    Error = 0xAA,
    FeatureExtAck = 0xAE,
    FedAuthInfo = 0xEE,
    Info = 0xAB,
    LoginAck = 0xAD,
    NbcRow = 0xD2,
    Offset = 0x78,
    Order = 0xA9,
    ReturnStatus = 0x79,
    ReturnValue = 0xAC,
    Row = 0xD1,
    SessionState = 0xE4,
    Sspi = 0xED,
    TabName = 0xA4,
};

namespace DoneStatus {
constexpr uint16_t Final = 0x00;
constexpr uint16_t More = 0x01;
constexpr uint16_t Error = 0x02;
constexpr uint16_t InTransaction = 0x04;
constexpr uint16_t Count = 0x10;
constexpr uint16_t Attention = 0x20;
constexpr uint16_t ServerError = 0x100;
}  // namespace DoneStatus

enum class EnvChangeType : uint8_t {
    Database = 1,
    Language = 2,
    CharacterSet = 3,
    PacketSize = 4,
    SqlCollation = 7,
    BeginTransaction = 8,
    CommitTransaction = 9,
    RollbackTransaction = 10,
    EnlistDtcTransaction = 11,
    DefectTransaction = 12,
    DatabaseMirroringPartner = 13,
    PromoteTransaction = 15,
    TransactionManagerAddress = 16,
    TransactionEnded = 17,
    ResetConnectionAck = 18,
    UserInstance = 19,
    Routing = 20,
};

struct ColumnInfo {
    uint32_t UserType = 0;
    uint16_t Flags = 0;  // bit 0 nullable, bit 4 identity, ...
    TypeInfo Type;
    QString Name;

    bool IsNullable() const { return (Flags & 0x01) != 0; }
    bool IsIdentity() const { return (Flags & 0x10) != 0; }
    bool operator==(const ColumnInfo&) const = default;
};

struct ColMetadataToken {
    QList<ColumnInfo> Columns;
    bool operator==(const ColMetadataToken&) const = default;
};

struct RowToken {
    QList<CellValue> Values;
    bool operator==(const RowToken&) const = default;
};

struct DoneToken {
    TokenType Kind = TokenType::Done;
    uint16_t Status = 0;
    uint16_t CurrentCommand = 0;
    uint64_t RowCount = 0;

    bool HasMore() const { return (Status & DoneStatus::More) != 0; }
    bool HasCount() const { return (Status & DoneStatus::Count) != 0; }
    bool IsError() const { return (Status & (DoneStatus::Error | DoneStatus::ServerError)) != 0; }
    bool IsAttentionAck() const { return (Status & DoneStatus::Attention) != 0; }
    bool operator==(const DoneToken&) const = default;
};

struct MessageToken {
    bool IsError = true;  // ERROR (true) or INFO (false)
    SqlErrorInfo Info;
    bool operator==(const MessageToken&) const = default;
};

struct RoutingInfo {
    uint8_t Protocol = 0;  // 0 = TCP
    uint16_t Port = 0;
    QString Server;
    bool operator==(const RoutingInfo&) const = default;
};

struct EnvChangeToken {
    EnvChangeType Type = EnvChangeType::Database;
    // Text changes (database, language, character set, packet size, ...).
    QString NewText;
    QString OldText;
    // Byte changes (collation, transaction descriptors, ...).
    QByteArray NewBytes;
    QByteArray OldBytes;
    RoutingInfo Routing;
    bool operator==(const EnvChangeToken&) const = default;
};

struct LoginAckToken {
    uint8_t Interface = 1;
    uint32_t TdsVersion = 0;  // as on the wire, read big-endian: 0x74000004 for TDS 7.4
    QString ProgramName;
    uint8_t Major = 0;
    uint8_t Minor = 0;
    uint16_t Build = 0;
    bool operator==(const LoginAckToken&) const = default;
};

struct FeatureAck {
    uint8_t FeatureId = 0;
    QByteArray Data;
    bool operator==(const FeatureAck&) const = default;
};

struct FeatureExtAckToken {
    QList<FeatureAck> Features;
    bool operator==(const FeatureExtAckToken&) const = default;
};

struct FedAuthInfoToken {
    QString StsUrl;
    QString Spn;
    bool operator==(const FedAuthInfoToken&) const = default;
};

struct ReturnStatusToken {
    int32_t Value = 0;
    bool operator==(const ReturnStatusToken&) const = default;
};

struct ReturnValueToken {
    uint16_t Ordinal = 0;
    QString Name;
    uint8_t Status = 0;
    ColumnInfo Column;
    CellValue Value;
    bool operator==(const ReturnValueToken&) const = default;
};

struct OrderToken {
    QList<uint16_t> Columns;
    bool operator==(const OrderToken&) const = default;
};

struct SspiToken {
    QByteArray Data;
    bool operator==(const SspiToken&) const = default;
};

// A token the client has no use for (TABNAME, COLINFO, SESSIONSTATE, ...), skipped whole.
struct SkippedToken {
    uint8_t Type = 0;
    bool operator==(const SkippedToken&) const = default;
};

using Token = std::variant<ColMetadataToken, RowToken, DoneToken, MessageToken, EnvChangeToken, LoginAckToken,
                           FeatureExtAckToken, FedAuthInfoToken, ReturnStatusToken, ReturnValueToken, OrderToken,
                           SspiToken, SkippedToken>;

// Reads the tokens of one server message. It keeps the last COLMETADATA so that ROW and NBCROW
// tokens decode into values. Every malformed or truncated token is a ConnectionError.
class TokenReader {
public:
    explicit TokenReader(WireReader& reader) : r_(reader) {}

    // The next token, or nullopt at the end of the message.
    std::optional<Token> Next();
    // When the next token is a ROW or NBCROW: decodes it into `row`, over the values it holds
    // where no one else shares them, and returns true. Otherwise reads nothing and returns
    // false. Rows come by the million, so they go straight into their reader's row, no token made.
    bool NextRow(QList<CellValue>& row);
    const QList<ColumnInfo>& Columns() const { return columns_; }
    // Hands back the values of a row its reader is done with: the next row is decoded over
    // them, reusing the list and the text buffers no one else shares.
    void Recycle(QList<CellValue>&& values);

private:
    ColMetadataToken ReadColMetadata();
    RowToken ReadRow(bool nullBitmap);
    void DecodeRow(bool nullBitmap, QList<CellValue>& values);
    EnvChangeToken ReadEnvChange();
    FedAuthInfoToken ReadFedAuthInfo();

    WireReader& r_;
    QList<ColumnInfo> columns_;
    std::vector<RowColumn> rowColumns_;  // how each column of columns_ decodes
    bool haveColumns_ = false;
    QList<CellValue> spare_;
};

// Parses a whole message held in memory into its tokens (tests, the stand-in, login replies).
QList<Token> ParseTokens(const QByteArray& message);

}  // namespace Tarvelin::Tds
