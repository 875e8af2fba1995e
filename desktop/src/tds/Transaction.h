#pragma once

#include "tds/Connection.h"

#include <cstdint>
#include <stop_token>

namespace Tarvelin::Tds {

// A transaction begun with a transaction-manager request; commands given it carry its
// descriptor. Destroying an active transaction rolls it back.
class Transaction {
public:
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Throw InvalidOperationError when the transaction already ended (committed, rolled back,
    // or rolled back by the server after an error).
    void Commit(const std::stop_token& stop = {});
    void Rollback(const std::stop_token& stop = {});
    // Rolls back within the wind-down of `stop` and `limit` (WindDown): a server that has not
    // answered by then, because it stopped reading or answering, gets the connection reset, which
    // rolls the transaction back on the server too, and TimeoutError or OperationCancelledError
    // is thrown. Throws as Rollback otherwise.
    void RollbackWithin(Clock::duration limit, const std::stop_token& stop);
    // Still open on the server, as far as the connection has heard.
    bool IsActive() const;
    Connection& GetConnection() const { return connection_; }
    uint64_t Descriptor() const { return descriptor_; }

private:
    friend class Connection;
    Transaction(Connection& connection, uint64_t descriptor) : connection_(connection), descriptor_(descriptor) {}
    // Marks the transaction ended; throws InvalidOperationError when it already was.
    void Finish();
    void End(TransactionRequestType type, const std::stop_token& stop);

    Connection& connection_;
    uint64_t descriptor_;
    bool finished_ = false;
};

}  // namespace Tarvelin::Tds
