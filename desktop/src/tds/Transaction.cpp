#include "tds/Transaction.h"

#include "base/Error.h"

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
    return !finished_ && connection_.IsOpen() && connection_.TransactionDescriptor() == descriptor_;
}

void Transaction::Commit(const std::stop_token& stop) { End(TransactionRequestType::Commit, stop); }

void Transaction::Rollback(const std::stop_token& stop) { End(TransactionRequestType::Rollback, stop); }

void Transaction::End(TransactionRequestType type, const std::stop_token& stop) {
    if (!IsActive()) {
        finished_ = true;
        throw InvalidOperationError(QStringLiteral("The transaction has already been committed or rolled back."));
    }
    finished_ = true;
    connection_.SendRequest(PacketType::TransactionManager, EncodeTransactionRequest(type, descriptor_), stop);
    connection_.ReadToEnd(0, stop);
    connection_.NoteTransactionEnd(descriptor_);
}

}  // namespace Tarvelin::Tds
