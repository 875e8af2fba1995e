/*
 * Builds the payloads of SQL batches, procedure calls and transaction requests, each starting with
 * the block from EncodeAllHeaders. The Write functions append to a writer the caller owns, and the
 * Encode functions return the finished bytes. A parameterized statement goes out as a procedure
 * call whose leading arguments are the statement and its parameter declarations. Packet headers
 * are not part of these payloads.
 */
#include "tds/Requests.h"

#include "base/Error.h"
#include "tds/TypeDeclarations.h"
#include "tds/ValueWriting.h"
#include "tds/Wire.h"

namespace Tarvelin::Tds {

// Both lengths count themselves: the inner header is 4 + 2 + 8 + 4 = 18 bytes, and the whole block
// is 4 more, 22.
QByteArray EncodeAllHeaders(uint64_t descriptor, uint32_t outstanding) {
    ByteWriter w;
    w.U32(22);
    w.U32(18);
    w.U16(2);
    w.U64(descriptor);
    w.U32(outstanding);
    return w.Data();
}

QByteArray EncodeSqlBatch(const QString& text, uint64_t descriptor) {
    ByteWriter w;
    WriteSqlBatch(w, text, descriptor);
    return w.Data();
}

void WriteSqlBatch(ByteWriter& w, const QString& text, uint64_t descriptor) {
    w.Bytes(EncodeAllHeaders(descriptor));
    // The text carries no length and runs to the end of the message, so nothing may be written
    // after it.
    w.Utf16(text);
}

namespace {
void WriteParameters(ByteWriter& w, const QList<RpcParameter>& parameters) {
    for (const RpcParameter& p : parameters) {
        w.BVarChar(p.Name);
        w.U8(p.Status);
        // The type goes ahead of the value and must be the same one WriteValue gets, since it
        // tells the receiver how to read the bytes.
        WriteTypeInfo(w, p.Type);
        WriteValue(w, p.Type, p.Value);
    }
}

void WriteRpc(ByteWriter& w, ProcId proc, const QList<RpcParameter>& parameters, uint64_t descriptor) {
    w.Bytes(EncodeAllHeaders(descriptor));
    // Stands where a name's length would be and says that a procedure number follows instead of a
    // name.
    w.U16(0xFFFF);
    w.U16(static_cast<uint16_t>(proc));
    w.U16(0);
    WriteParameters(w, parameters);
}
}  // namespace

QByteArray EncodeRpc(ProcId proc, const QList<RpcParameter>& parameters, uint64_t descriptor) {
    ByteWriter w;
    WriteRpc(w, proc, parameters, descriptor);
    return w.Data();
}

QByteArray EncodeRpc(const QString& procName, const QList<RpcParameter>& parameters, uint64_t descriptor) {
    ByteWriter w;
    w.Bytes(EncodeAllHeaders(descriptor));
    w.UsVarChar(procName);
    w.U16(0);
    WriteParameters(w, parameters);
    return w.Data();
}

// Gives text such as "@a int, @b int output", or an empty string for an empty list.
QString DeclareParameters(const QList<RpcParameter>& parameters) {
    QStringList parts;
    for (const RpcParameter& p : parameters) {
        QString part = p.Name + QLatin1Char(' ') + TypeDeclaration(p.Type);
        if (p.Status & RpcStatus::ByRefValue) part += QStringLiteral(" output");
        parts << part;
    }
    return parts.join(QStringLiteral(", "));
}

QByteArray EncodeExecuteSql(const QString& text, const QList<RpcParameter>& parameters, uint64_t descriptor) {
    ByteWriter w;
    WriteExecuteSql(w, text, parameters, descriptor);
    return w.Data();
}

void WriteExecuteSql(ByteWriter& w, const QString& text, const QList<RpcParameter>& parameters, uint64_t descriptor) {
    // All names are checked before anything is written, so a refused call leaves the writer
    // untouched. A lone "@" is refused too.
    for (const RpcParameter& p : parameters)
        if (!p.Name.startsWith(QLatin1Char('@')) || p.Name.size() < 2)
            throw ArgumentError(QStringLiteral("The parameter name \"%1\" must start with @.").arg(p.Name));
    QList<RpcParameter> all;
    // The first two arguments have no names and are matched by position: the statement, then the
    // declarations. The caller's parameters follow under the names declared there; without any,
    // the statement goes alone.
    all.append({QString(), Types::NVarChar(0), text});
    if (!parameters.isEmpty()) {
        all.append({QString(), Types::NVarChar(0), DeclareParameters(parameters)});
        all.append(parameters);
    }
    WriteRpc(w, ProcId::ExecuteSql, all, descriptor);
}

QByteArray EncodeTransactionRequest(TransactionRequestType type, uint64_t descriptor, IsolationLevel isolation,
                                    const QString& name) {
    ByteWriter w;
    w.Bytes(EncodeAllHeaders(descriptor));
    w.U16(static_cast<uint16_t>(type));
    // The fields after the type differ by request: the isolation level is sent only for Begin,
    // ahead of the name, while Commit and Rollback put a flag byte after it.
    switch (type) {
        case TransactionRequestType::Begin:
            w.U8(static_cast<uint8_t>(isolation));
            w.BVarChar(name);
            break;
        case TransactionRequestType::Commit:
        case TransactionRequestType::Rollback:
            w.BVarChar(name);
            w.U8(0);  // no new transaction afterwards
            break;
        case TransactionRequestType::Save: w.BVarChar(name); break;
    }
    return w.Data();
}

}  // namespace Tarvelin::Tds
