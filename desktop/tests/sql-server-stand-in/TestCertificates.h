#pragma once

#include <QByteArray>
#include <QString>

namespace Tarvelin::StandIn {

// A certificate and its private key, both PEM.
struct TestCertificate {
    QByteArray CertificatePem;
    QByteArray PrivateKeyPem;
};

// Certificates made at run time for TLS tests; nothing is stored on disk.
struct TestCertificates {
    TestCertificate Authority;   // a test CA (self-signed, CA:TRUE)
    TestCertificate Trusted;     // issued by the CA for localhost and 127.0.0.1
    TestCertificate SelfSigned;  // self-signed for localhost and 127.0.0.1
    TestCertificate WrongHost;   // issued by the CA for another host name only

    // wrongHostName is the only name of the WrongHost certificate.
    static TestCertificates Generate(const QString& wrongHostName = QStringLiteral("wrong-host.stand-in.test"));
    // One set per process, made on first use (making keys takes about a second).
    static const TestCertificates& Shared();
};

}  // namespace Tarvelin::StandIn
