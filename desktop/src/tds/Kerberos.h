#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace Tarvelin::Tds {

// Integrated sign-in with the Kerberos ticket of the user (GSSAPI, SPNEGO mechanism), for
// the service principal "MSSQLSvc/host:port".
class KerberosClient {
public:
    explicit KerberosClient(const QString& servicePrincipal);
    ~KerberosClient();
    KerberosClient(const KerberosClient&) = delete;
    KerberosClient& operator=(const KerberosClient&) = delete;

    // The next token for the server given its last one (empty at the start). Throws
    // ConnectionError with GSSAPI's explanation when no ticket can be had.
    QByteArray Step(const QByteArray& serverToken);
    bool IsComplete() const { return complete_; }

private:
    struct State;
    std::unique_ptr<State> s_;
    bool complete_ = false;
};

}  // namespace Tarvelin::Tds
