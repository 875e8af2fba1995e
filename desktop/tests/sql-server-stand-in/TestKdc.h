#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

namespace Tarvelin::StandIn {

// A real MIT Kerberos KDC for one test: its realm database, configuration, keytabs and ticket
// cache live in a temporary folder; the KDC itself is a child process listening on a loopback
// port. Needs no root and no network beyond 127.0.0.1. Pointing this process at it (Use) sets
// KRB5_CONFIG and KRB5CCNAME, which GSSAPI reads on each new context.
class TestKdc {
public:
    static constexpr const char* Realm = "TARVELIN.TEST";

    TestKdc();
    ~TestKdc();
    TestKdc(const TestKdc&) = delete;
    TestKdc& operator=(const TestKdc&) = delete;

    // Whether the MIT KDC programs are installed.
    static bool Available();

    // Creates the realm and starts the KDC. Throws std::runtime_error with the tool's output.
    void Start();
    void AddUser(const QString& name, const QString& password);
    // A service principal with a random key; returns the path of a keytab holding it.
    QString AddService(const QString& principal);
    // New random keys for a service; returns the path of a fresh keytab holding only them.
    QString RekeyService(const QString& principal);
    // Gets a ticket for the user into the test's ticket cache.
    void SignIn(const QString& name, const QString& password);
    // Empties the ticket cache.
    void SignOut();
    // Sets this process's environment to the realm and the ticket cache.
    void Use() const;

    QString Folder() const { return dir_.path(); }

private:
    QString Run(const QString& program, const QStringList& arguments, const QByteArray& input = {}) const;
    QString Path(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
    std::uint16_t port_ = 0;
    int rekeyed_ = 0;
    std::unique_ptr<QProcess> kdc_;
};

}  // namespace Tarvelin::StandIn
