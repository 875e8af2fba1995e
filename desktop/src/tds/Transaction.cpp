/*
 * Ends a server transaction by commit or rollback, at most once. Each path calls Finish first,
 * then sends a request carrying the descriptor, and tells the connection of the end after the
 * reply. The connection is borrowed and must outlive the object.
 */
#include "tds/Transaction.h"

#include "base/Error.h"
#include "tds/ConnectionRequests.h"
#include "tds/WindDown.h"

namespace Tarvelin::Tds {

Transaction::~Transaction() {
    if (!IsActive()) return;
    try {
        Rollback();
    } catch (...) {
        // A lost connection rolls the transaction back on the server anyway.
    }
}

bool Transaction::IsActive() const {
    // The descriptor comparison notices an end on the server's side: the connection then holds
    // another descriptor.
    return !finished_ && connection_.IsOpen() && ConnectionRequests::TransactionDescriptor(connection_) == descriptor_;
}

void Transaction::Commit(const std::stop_token& stop) { End(TransactionRequestType::Commit, stop); }

void Transaction::Rollback(const std::stop_token& stop) { End(TransactionRequestType::Rollback, stop); }

void Transaction::RollbackWithin(Clock::duration limit, const std::stop_token& stop) {
    Finish();
    const WindDown wait = WindDown::After(stop, limit);
    ConnectionRequests::RequestOrReset(connection_, PacketType::TransactionManager,
                                       EncodeTransactionRequest(TransactionRequestType::Rollback, descriptor_), wait.Deadline,
                                       wait.Stop);
    ConnectionRequests::NoteTransactionEnd(connection_, descriptor_);
}

void Transaction::Finish() {
    const bool active = IsActive();
    // Set before anything is sent, so after a failed request a second attempt throws and the
    // destructor sends nothing.
    finished_ = true;
    if (!active) throw InvalidOperationError(QStringLiteral("The transaction has already been committed or rolled back."));
}

void Transaction::End(TransactionRequestType type, const std::stop_token& stop) {
    Finish();
    ConnectionRequests::SendRequest(connection_, PacketType::TransactionManager, EncodeTransactionRequest(type, descriptor_), 0,
                                    stop);
    ConnectionRequests::ReadToEnd(connection_, 0, stop);
    // Reached once the reply was read without an exception.
    ConnectionRequests::NoteTransactionEnd(connection_, descriptor_);
}

}  // namespace Tarvelin::Tds
