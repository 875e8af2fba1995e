#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Tarvelin::StandIn {

// The server's side of integrated sign-in: GSSAPI (SPNEGO or Kerberos) accepting with the keys
// of one keytab, as SQL Server does with its service account's.
class GssAcceptor {
public:
    explicit GssAcceptor(const QString& keytab);
    ~GssAcceptor();
    GssAcceptor(const GssAcceptor&) = delete;
    GssAcceptor& operator=(const GssAcceptor&) = delete;

    struct Step {
        QByteArray Reply;                  // the token for the client, possibly empty
        std::optional<QString> Principal;  // set once the client is known: "alice@REALM"
        bool Failed = false;               // the token was refused (wrong key, no ticket, garbage)
    };
    // Takes the client's next token.
    Step Accept(const QByteArray& token);

private:
    struct State;
    State* s_;
};

}  // namespace Tarvelin::StandIn
