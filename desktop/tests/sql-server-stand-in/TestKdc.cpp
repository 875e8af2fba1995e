/*
 * Runs a Kerberos realm by driving the MIT command-line tools against files in a temporary folder.
 * Start picks a port, writes the configuration, creates the database and waits until the KDC
 * accepts connections. The account methods need that database, and SignIn also needs the running
 * KDC. Run hands each tool the folder's settings through the child's environment, so this
 * process's own environment changes only in Use. A tool that fails becomes a std::runtime_error
 * with its output.
 */
#include "sql-server-stand-in/TestKdc.h"

#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace Tarvelin::StandIn {
namespace {

const QString Kdb5Util = QStringLiteral("/usr/sbin/kdb5_util");
const QString KadminLocal = QStringLiteral("/usr/sbin/kadmin.local");
const QString Krb5Kdc = QStringLiteral("/usr/sbin/krb5kdc");
const QString Kinit = QStringLiteral("/usr/bin/kinit");
const QString Kdestroy = QStringLiteral("/usr/bin/kdestroy");

// A loopback port nobody listens on now (the KDC binds it a moment later).
std::uint16_t FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // sin_port stays zero, which makes bind pick an unused port; getsockname then reads back which
    // one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("no free loopback port for the KDC");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

// Probes by opening a TCP connection and closing it at once. A refusal only gives false, so Start
// can poll with it.
bool Accepts(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

// Replaces earlier content. Writing empty text returns 0, which is no error, so it leaves an empty
// file.
void WriteFile(const QString& path, const QString& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        throw std::runtime_error(("cannot write " + path).toStdString());
}

}  // namespace

TestKdc::TestKdc() {
    if (!dir_.isValid()) throw std::runtime_error("no temporary folder for the KDC");
}

// kdc_ is null when Start was not called or failed early. The KDC is killed and waited for before
// dir_ removes the folder that holds its database and log.
TestKdc::~TestKdc() {
    if (kdc_) {
        kdc_->kill();
        kdc_->waitForFinished(5000);
    }
}

bool TestKdc::Available() {
    for (const QString& program : {Kdb5Util, KadminLocal, Krb5Kdc, Kinit})
        if (!QFileInfo(program).isExecutable()) return false;
    return true;
}

void TestKdc::Start() {
    // The port comes first because both configuration files name it.
    port_ = FreePort();
    const QString realm = QString::fromLatin1(Realm);
    WriteFile(Path(QStringLiteral("krb5.conf")),
              QStringLiteral("[libdefaults]\n"
                             " default_realm = %1\n"
                             " dns_lookup_kdc = false\n"
                             " dns_lookup_realm = false\n"
                             " rdns = false\n"
                             " udp_preference_limit = 1\n"
                             "[realms]\n"
                             " %1 = {\n"
                             "  kdc = 127.0.0.1:%2\n"
                             " }\n")
                  .arg(realm)
                  .arg(port_));
    // Each arg call fills the lowest marker left, wherever it occurs, so port_ fills both %2
    // places. The last call then fills %3 to %6 in one pass, so a percent sign in a path is not
    // taken for a marker.
    WriteFile(Path(QStringLiteral("kdc.conf")),
              QStringLiteral("[kdcdefaults]\n"
                             " kdc_listen = 127.0.0.1:%2\n"
                             " kdc_tcp_listen = 127.0.0.1:%2\n"
                             "[realms]\n"
                             " %1 = {\n"
                             "  database_name = %3\n"
                             "  key_stash_file = %4\n"
                             "  acl_file = %5\n"
                             "  max_life = 1h\n"
                             " }\n"
                             "[logging]\n"
                             " kdc = FILE:%6\n")
                  .arg(realm)
                  .arg(port_)
                  .arg(Path(QStringLiteral("principal")), Path(QStringLiteral("stash")),
                       Path(QStringLiteral("kadm5.acl")), Path(QStringLiteral("kdc.log"))));
    // The empty list grants nothing to remote administrators; kadmin.local opens the database
    // directly and needs no entry.
    WriteFile(Path(QStringLiteral("kadm5.acl")), QString());
    // The master key is made up for this throw-away realm.
    Run(Kdb5Util, {QStringLiteral("-r"), realm, QStringLiteral("create"), QStringLiteral("-s"), QStringLiteral("-P"),
                   QStringLiteral("throwaway-master-key")});

    kdc_ = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KRB5_CONFIG"), Path(QStringLiteral("krb5.conf")));
    environment.insert(QStringLiteral("KRB5_KDC_PROFILE"), Path(QStringLiteral("kdc.conf")));
    kdc_->setProcessEnvironment(environment);
    kdc_->setProcessChannelMode(QProcess::MergedChannels);
    // -n keeps the KDC in the foreground. If it detached, kdc_ would no longer track it and the
    // destructor could not stop it.
    kdc_->start(Krb5Kdc, {QStringLiteral("-n"), QStringLiteral("-r"), realm});
    if (!kdc_->waitForStarted(5000)) throw std::runtime_error("the KDC did not start");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A started process may not be listening yet, so this polls every 20 ms for about ten seconds.
    // A KDC that exits early ends the wait at once, and its output goes into the error.
    while (!Accepts(port_)) {
        if (kdc_->state() != QProcess::Running || std::chrono::steady_clock::now() > until)
            throw std::runtime_error(("the KDC does not listen: " + QString::fromUtf8(kdc_->readAll())).toStdString());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void TestKdc::AddUser(const QString& name, const QString& password) {
    // kadmin.local splits the query at blanks, so name and password must not contain any. Both are
    // filled in by one arg call, so a password containing "%2" is not expanded.
    Run(KadminLocal, {QStringLiteral("-r"), QString::fromLatin1(Realm), QStringLiteral("-q"),
                      QStringLiteral("addprinc -pw %1 %2").arg(password, name)});
}

QString TestKdc::AddService(const QString& principal) {
    // Slashes would name subfolders, so HTTP/localhost:8080 becomes HTTP_localhost_8080.keytab.
    const QString keytab = Path(QString(principal).replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char(':'), QLatin1Char('_')) +
                                QStringLiteral(".keytab"));
    Run(KadminLocal, {QStringLiteral("-r"), QString::fromLatin1(Realm), QStringLiteral("-q"),
                      QStringLiteral("addprinc -randkey %1").arg(principal)});
    // The export replaces the key that addprinc made. The keytab therefore matches the database
    // only until the next ktadd for this principal, as in RekeyService.
    Run(KadminLocal, {QStringLiteral("-r"), QString::fromLatin1(Realm), QStringLiteral("-q"),
                      QStringLiteral("ktadd -k %1 %2").arg(keytab, principal)});
    return keytab;
}

QString TestKdc::RekeyService(const QString& principal) {
    // The counter gives rekeyed-1.keytab, then rekeyed-2.keytab. ktadd adds to an existing keytab,
    // so a reused name would keep old keys beside the new ones.
    const QString keytab = Path(QStringLiteral("rekeyed-%1.keytab").arg(++rekeyed_));
    // ktadd draws new keys unless told otherwise.
    Run(KadminLocal, {QStringLiteral("-r"), QString::fromLatin1(Realm), QStringLiteral("-q"),
                      QStringLiteral("ktadd -k %1 %2").arg(keytab, principal)});
    return keytab;
}

void TestKdc::SignIn(const QString& name, const QString& password) {
    // The newline ends the password as if it were typed at the prompt. A name without a realm gets
    // default_realm from krb5.conf.
    Run(Kinit, {name}, password.toUtf8() + '\n');
}

void TestKdc::SignOut() { Run(Kdestroy, {}); }

// Overwrites earlier values, so with several KDCs the one whose Use ran last is in effect for the
// whole process.
void TestKdc::Use() const {
    ::setenv("KRB5_CONFIG", Path(QStringLiteral("krb5.conf")).toLocal8Bit().constData(), 1);
    ::setenv("KRB5CCNAME", ("FILE:" + Path(QStringLiteral("ccache"))).toLocal8Bit().constData(), 1);
}

QString TestKdc::Run(const QString& program, const QStringList& arguments, const QByteArray& input) const {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KRB5_CONFIG"), Path(QStringLiteral("krb5.conf")));
    environment.insert(QStringLiteral("KRB5_KDC_PROFILE"), Path(QStringLiteral("kdc.conf")));
    environment.insert(QStringLiteral("KRB5CCNAME"), QStringLiteral("FILE:") + Path(QStringLiteral("ccache")));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!input.isEmpty()) process.write(input);
    // Closing the channel signals end of input, so a tool that asks for more stops instead of
    // waiting for the timeout.
    process.closeWriteChannel();
    // A program that could not be started also ends up here, because waitForFinished then returns
    // false. The exit status is tested before the exit code, which means nothing after a crash.
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        throw std::runtime_error((program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(" failed: ") +
                                  QString::fromUtf8(process.readAll()))
                                     .toStdString());
    }
    return QString::fromUtf8(process.readAll());
}

}  // namespace Tarvelin::StandIn
