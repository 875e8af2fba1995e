#pragma once

#include "base/CellValue.h"
#include "tds/TypeInfo.h"
#include "tds/Wire.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

namespace Tarvelin::Tds {

// ALL_HEADERS with the transaction descriptor header (0 outside a transaction).
QByteArray EncodeAllHeaders(uint64_t transactionDescriptor, uint32_t outstandingRequests = 1);

// SQLBatch payload: ALL_HEADERS and the UTF-16 text.
QByteArray EncodeSqlBatch(const QString& text, uint64_t transactionDescriptor);
// The same into a writer (one that streams takes a long text from where it lies).
void WriteSqlBatch(ByteWriter& w, const QString& text, uint64_t transactionDescriptor);

namespace RpcStatus {
constexpr uint8_t ByRefValue = 0x01;
constexpr uint8_t DefaultValue = 0x02;
}  // namespace RpcStatus

struct RpcParameter {
    QString Name;  // with the leading "@", or empty
    TypeInfo Type;
    CellValue Value;
    uint8_t Status = 0;
    bool operator==(const RpcParameter&) const = default;
};

enum class ProcId : uint16_t { ExecuteSql = 10,
                               Prepare = 11,
                               Execute = 12 };

QByteArray EncodeRpc(ProcId proc, const QList<RpcParameter>& parameters, uint64_t transactionDescriptor);
QByteArray EncodeRpc(const QString& procName, const QList<RpcParameter>& parameters, uint64_t transactionDescriptor);

// The parameter declaration list of sp_executesql ("@a int, @b nvarchar(4000)").
QString DeclareParameters(const QList<RpcParameter>& parameters);
// sp_executesql with the statement, the declaration and the parameters, all at full precision.
QByteArray EncodeExecuteSql(const QString& text, const QList<RpcParameter>& parameters,
                            uint64_t transactionDescriptor);
// The same into a writer. Throws ArgumentError for a parameter name without "@" before it
// writes anything.
void WriteExecuteSql(ByteWriter& w, const QString& text, const QList<RpcParameter>& parameters,
                     uint64_t transactionDescriptor);

enum class TransactionRequestType : uint16_t { Begin = 5,
                                               Commit = 7,
                                               Rollback = 8,
                                               Save = 9 };

// Isolation levels of a begin request: 0 keeps the server's current level.
enum class IsolationLevel : uint8_t { Unchanged = 0,
                                      ReadUncommitted = 1,
                                      ReadCommitted = 2,
                                      RepeatableRead = 3,
                                      Serializable = 4,
                                      Snapshot = 5 };

QByteArray EncodeTransactionRequest(TransactionRequestType type, uint64_t transactionDescriptor,
                                    IsolationLevel isolation = IsolationLevel::Unchanged, const QString& name = {});

}  // namespace Tarvelin::Tds
