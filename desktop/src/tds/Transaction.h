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
    // Still open on the server, as far as the connection has heard.
    bool IsActive() const;
    Connection& GetConnection() const { return connection_; }
    uint64_t Descriptor() const { return descriptor_; }

private:
    friend class Connection;
    Transaction(Connection& connection, uint64_t descriptor) : connection_(connection), descriptor_(descriptor) {}
    void End(TransactionRequestType type, const std::stop_token& stop);

    Connection& connection_;
    uint64_t descriptor_;
    bool finished_ = false;
};

}  // namespace Tarvelin::Tds
