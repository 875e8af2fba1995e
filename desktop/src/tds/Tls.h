#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace Tarvelin::Tds {

// A TLS session over memory buffers, so that its records can travel inside PRELOGIN packets
// during the handshake and straight over the socket afterwards. TLS 1.2 or newer.
class TlsSession {
public:
    // A client that checks the server certificate against the system CA store and the host
    // name, unless `trustServerCertificate` is set.
    static std::unique_ptr<TlsSession> Client(const QString& host, bool trustServerCertificate);
    // A server with a PEM certificate and key (the loopback test peers and the stand-in).
    static std::unique_ptr<TlsSession> Server(const QByteArray& certificatePem, const QByteArray& keyPem);
    ~TlsSession();

    // Advances the handshake with what was fed so far; true once it is complete. Throws
    // CertificateError for a rejected certificate and ConnectionError for other failures.
    bool Handshake();
    bool IsHandshakeDone() const;
    // Records from the peer; they are shared, not copied, until the session has read them.
    void Feed(const QByteArray& records);
    // Records to send to the peer.
    QByteArray TakeOutput();
    // Encrypts application data into records (then TakeOutput).
    void Write(const QByteArray& plain);
    // Decrypted application data available from what was fed; empty when more records are needed.
    QByteArray Read();
    // Read onto the end of `to`, decrypted in place there; the count appended. Records read to
    // their end are let go of, so the caller's buffer is its own again.
    qsizetype ReadAppend(QByteArray& to);

private:
    void LetGoOfRecords();
    struct State;
    explicit TlsSession(std::unique_ptr<State> state);
    std::unique_ptr<State> s_;
};

// A self-signed certificate and key for a host name, PEM encoded (tests and the stand-in).
struct TestCertificate {
    QByteArray CertificatePem;
    QByteArray KeyPem;
};
TestCertificate MakeSelfSignedCertificate(const QString& commonName);

}  // namespace Tarvelin::Tds
