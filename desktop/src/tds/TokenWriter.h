#pragma once

#include "tds/TokenReader.h"
#include "tds/TypeInfo.h"
#include "tds/Wire.h"

#include <span>

namespace Tarvelin::Tds {

// Writers of the tokens a server sends (the stand-in and the tests use them) and of those a
// client sends in a bulk load (COLMETADATA, ROW, DONE).
namespace TokenWriter {

void ColMetadata(ByteWriter& w, const QList<ColumnInfo>& columns);
// ROW with every value as its column's type.
void Row(ByteWriter& w, const QList<ColumnInfo>& columns, const QList<CellValue>& values);
// The same with each value where it lies.
void Row(ByteWriter& w, const QList<ColumnInfo>& columns, std::span<const CellValue* const> values);
// NBCROW: nulls in the bitmap, the others as ROW writes them.
void NbcRow(ByteWriter& w, const QList<ColumnInfo>& columns, const QList<CellValue>& values);
void Done(ByteWriter& w, const DoneToken& done);
void Message(ByteWriter& w, const MessageToken& message);
void EnvChangeText(ByteWriter& w, EnvChangeType type, const QString& newValue, const QString& oldValue);
void EnvChangeBytes(ByteWriter& w, EnvChangeType type, const QByteArray& newValue, const QByteArray& oldValue);
void EnvChangeRouting(ByteWriter& w, const RoutingInfo& routing);
void LoginAck(ByteWriter& w, const LoginAckToken& ack);
void FeatureExtAck(ByteWriter& w, const QList<FeatureAck>& features);
void FedAuthInfo(ByteWriter& w, const FedAuthInfoToken& info);
void ReturnStatus(ByteWriter& w, int32_t value);
void ReturnValue(ByteWriter& w, const ReturnValueToken& value);
void Order(ByteWriter& w, const QList<uint16_t>& columns);
void Sspi(ByteWriter& w, const QByteArray& data);

}  // namespace TokenWriter
}  // namespace Tarvelin::Tds
