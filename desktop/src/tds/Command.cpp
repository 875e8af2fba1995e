/*
 * Checks a command against its connection's transaction state, sends it as a plain batch or a
 * parameterised call, and hands the reply to a Reader. All three execute methods go through Send,
 * which throws before anything goes out if the text or transaction is unfit. The two that return a
 * plain value close their reader themselves; otherwise the caller owns it.
 */
#include "tds/Command.h"

#include "base/Error.h"
#include "tds/Connection.h"
#include "tds/ConnectionRequests.h"
#include "tds/Transaction.h"
#include "tds/TypeDeclarations.h"

namespace Tarvelin::Tds {

Command::Command(Connection& connection, QString text, Transaction* transaction)
    : Text(std::move(text)), InTransaction(transaction), connection_(connection) {}

void Command::Send(const std::stop_token& stop) {
    if (Text.isEmpty()) throw InvalidOperationError(QStringLiteral("The command has no text."));
    if (InTransaction && (&InTransaction->GetConnection() != &connection_ || !InTransaction->IsActive()))
        throw InvalidOperationError(QStringLiteral("The command's transaction is not active on its connection."));
    // A BEGIN TRANSACTION run as plain text sets the descriptor too, so later commands without a
    // Transaction object are refused here.
    if (!InTransaction && ConnectionRequests::TransactionDescriptor(connection_) != 0)
        throw InvalidOperationError(QStringLiteral("The connection is in a transaction; the command must be given it."));
    const uint64_t descriptor = ConnectionRequests::TransactionDescriptor(connection_);
    // The request is made as it goes out, so its stop and time-out hold while it is made.
    if (Parameters.isEmpty()) {
        ConnectionRequests::SendRequest(
            connection_, PacketType::SqlBatch, [&](ByteWriter& w) { WriteSqlBatch(w, Text, descriptor); }, TimeoutSeconds,
            stop);
        return;
    }
    QList<RpcParameter> rpc;
    for (const Parameter& p : Parameters) {
        // Both "id" and "@id" go out as "@id".
        const QString name = p.Name.startsWith(QLatin1Char('@')) ? p.Name : QLatin1Char('@') + p.Name;
        rpc.append({name, p.Type.value_or(TypeForValue(p.Value)), p.Value, 0});
    }
    // The lambda borrows rpc and descriptor, locals of this call, so it must run before Send
    // returns.
    ConnectionRequests::SendRequest(
        connection_, PacketType::Rpc, [&](ByteWriter& w) { WriteExecuteSql(w, Text, rpc, descriptor); }, TimeoutSeconds,
        stop);
}

int64_t Command::ExecuteNonQuery(const std::stop_token& stop) {
    auto reader = ExecuteReader(stop);
    reader->Close(stop);
    return reader->RecordsAffected();
}

std::unique_ptr<Reader> Command::ExecuteReader(const std::stop_token& stop) {
    Send(stop);
    std::unique_ptr<Reader> reader(new Reader(connection_, TimeoutSeconds));
    reader->Start(stop);
    return reader;
}

CellValue Command::ExecuteScalar(const std::stop_token& stop) {
    auto reader = ExecuteReader(stop);
    CellValue value;
    // With no columns, Read is never called and value stays as default-constructed.
    if (reader->FieldCount() > 0 && reader->Read(stop)) value = reader->GetValue(0);
    reader->Close(stop);
    return value;
}

}  // namespace Tarvelin::Tds
