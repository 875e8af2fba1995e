#pragma once

#include "tds/Connection.h"

namespace Tarvelin::Tds {

// The call gate to a connection's request layer. Only the classes that send a request and read
// its response pass through it; everyone else sees the connection's public face alone, so no
// includer can interleave a request of its own with one in flight.
class ConnectionRequests {
    friend class BulkCopy;
    friend class Command;
    friend class Reader;
    friend class Transaction;

    // The descriptor of the transaction the server has open on the connection; 0 when none.
    static uint64_t TransactionDescriptor(const Connection& c) { return c.TransactionDescriptor(); }
    // Sends one request, made by `write` as it goes out; the connection stays busy until its
    // response has been read. The time-out counts from the call (see Connection::SendRequest).
    static void SendRequest(Connection& c, PacketType type, const Channel::MessageWrite& write, int timeoutSeconds,
                            const std::stop_token& stop) {
        c.SendRequest(type, write, timeoutSeconds, stop);
    }
    // The same for a request already made.
    static void SendRequest(Connection& c, PacketType type, const QByteArray& payload, int timeoutSeconds,
                            const std::stop_token& stop) {
        c.SendRequest(
            type, [&payload](ByteWriter& w) { w.Bytes(payload); }, timeoutSeconds, stop);
    }
    // The next token of the response; nullopt at its end (see Connection::NextToken).
    static std::optional<Token> NextToken(Connection& c, int timeoutSeconds, const std::stop_token& stop) {
        return c.NextToken(timeoutSeconds, stop);
    }
    // Decodes the next token into `row` when it is a row (see Connection::NextRow).
    static bool NextRow(Connection& c, QList<CellValue>& row, int timeoutSeconds, const std::stop_token& stop) {
        return c.NextRow(row, timeoutSeconds, stop);
    }
    // Hands back the values of a row of the response once read (see TokenReader::Recycle).
    static void RecycleRow(Connection& c, QList<CellValue>&& values) { c.RecycleRow(std::move(values)); }
    // Reads the rest of the response; throws SqlError for its errors. Returns the rows counted.
    static int64_t ReadToEnd(Connection& c, int timeoutSeconds, const std::stop_token& stop) {
        return c.ReadToEnd(timeoutSeconds, stop);
    }
    // A message streamed in packets (bulk load): begin, write pieces, end or abort.
    static void BeginStream(Connection& c, PacketType type, int timeoutSeconds) { c.BeginStream(type, timeoutSeconds); }
    static void StreamWrite(Connection& c, const QByteArray& bytes, const std::stop_token& stop) {
        c.StreamWrite(bytes, stop);
    }
    static void EndStream(Connection& c, const std::stop_token& stop) { c.EndStream(stop); }
    static void AbortStream(Connection& c, const std::stop_token& stop) { c.AbortStream(stop); }
    // A request whose answer must come by `deadline`, else the connection is reset (see
    // Connection::RequestOrReset).
    static void RequestOrReset(Connection& c, PacketType type, const QByteArray& payload, Clock::time_point deadline,
                               const std::stop_token& stop) {
        c.RequestOrReset(type, payload, deadline, stop);
    }
    static void NoteTransactionEnd(Connection& c, uint64_t descriptor) { c.NoteTransactionEnd(descriptor); }
};

}  // namespace Tarvelin::Tds
