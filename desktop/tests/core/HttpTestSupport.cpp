#include "HttpTestSupport.h"

#include "core/Diagnostics/DiagnosticLog.h"

#include <QFile>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace TestSupport {

namespace {

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test CA: ") + what);
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

X509* MakeCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial, bool ca) {
    X509* cert = X509_new();
    Check(cert != nullptr, "certificate");
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* signer = issuer ? issuer : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(signer));
    if (ca) {
        AddExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        AddExtension(cert, signer, NID_subject_key_identifier, "hash");
    } else {
        AddExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(cert, signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        AddExtension(cert, signer, NID_ext_key_usage, "serverAuth");
        AddExtension(cert, signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        AddExtension(cert, signer, NID_authority_key_identifier, "keyid");
    }
    Check(X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256()) > 0, "sign");
    return cert;
}

void WritePem(const QString& path, X509* cert, EVP_PKEY* key) {
    BIO* bio = BIO_new_file(path.toLocal8Bit().constData(), "w");
    Check(bio != nullptr, "file");
    if (cert) PEM_write_bio_X509(bio, cert);
    if (key) PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    BIO_free(bio);
}

}  // namespace

TestCa::TestCa() {
    Check(dir_.isValid(), "folder");
    EVP_PKEY* caKey = EVP_EC_gen("P-256");
    EVP_PKEY* serverKey = EVP_EC_gen("P-256");
    Check(caKey && serverKey, "keys");
    X509* caCert = MakeCert(caKey, "Tarvelin Test CA", nullptr, nullptr, 1, true);
    X509* serverCert = MakeCert(serverKey, "127.0.0.1", caCert, caKey, 2, false);
    WritePem(CaFile(), caCert, nullptr);
    WritePem(CertFile(), serverCert, nullptr);
    WritePem(KeyFile(), nullptr, serverKey);
    X509_free(serverCert);
    X509_free(caCert);
    EVP_PKEY_free(serverKey);
    EVP_PKEY_free(caKey);
}

const TestCa& TestCa::Shared() {
    static const TestCa ca;
    return ca;
}

Tarvelin::Core::Http::HttpClientOptions TrustingOptions(std::chrono::milliseconds timeout) {
    return {timeout, TestCa::Shared().CaFile()};
}

FakeHttpsServer::FakeHttpsServer() {
    const TestCa& ca = TestCa::Shared();
    server_ = std::make_unique<httplib::SSLServer>(ca.CertFile().toLocal8Bit().constData(),
                                                   ca.KeyFile().toLocal8Bit().constData());
    if (!server_->is_valid()) throw std::runtime_error("test HTTPS server could not load its certificate");
}

void FakeHttpsServer::Start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("test HTTPS server could not bind");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

FakeHttpsServer::~FakeHttpsServer() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

RawTcpServer::RawTcpServer(Handler handler) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) throw std::runtime_error("socket");
    int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0)
        throw std::runtime_error("bind");
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, handler = std::move(handler)] {
        while (!stopping_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0) continue;
            handler(connection, *this);
            ::close(connection);
        }
    });
}

RawTcpServer::~RawTcpServer() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
}

QByteArray RawTcpServer::ReadHead(int socket) {
    QByteArray data;
    char buffer[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!data.contains("\r\n\r\n") && std::chrono::steady_clock::now() < deadline) {
        pollfd p{socket, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        data.append(buffer, n);
    }
    return data;
}

void RawTcpServer::WriteAll(int socket, const QByteArray& data) {
    qsizetype sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(socket, data.constData() + sent, static_cast<size_t>(data.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += n;
    }
}

RawTcpServer::Handler RawTcpServer::Stall() {
    return [](int socket, RawTcpServer& server) {
        ReadHead(socket);
        while (!server.Stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
}

LogCapture::LogCapture() {
    Tarvelin::Core::Diagnostics::DiagnosticLog::TurnOff();
    const auto path = Tarvelin::Core::Diagnostics::DiagnosticLog::TurnOn(dir_.path());
    if (!path) throw std::runtime_error("the diagnostics log could not be turned on");
    path_ = *path;
}

LogCapture::~LogCapture() { Tarvelin::Core::Diagnostics::DiagnosticLog::TurnOff(); }

QString LogCapture::Text() const {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

QStringList LogCapture::Messages(const QString& area) const {
    QStringList result;
    const QString marker = QStringLiteral(" [") + area + QStringLiteral("] ");
    for (const QString& line : Text().split(u'\n')) {
        const qsizetype at = line.indexOf(marker);
        if (at >= 0 && at < 30) result << line.mid(at + marker.size()).remove(u'\r');
    }
    return result;
}

}  // namespace TestSupport

namespace {

// Loopback calls of the tests never go through a proxy that the machine may have configured.
class NoProxyForLoopback : public testing::Environment {
public:
    void SetUp() override {
        ::setenv("no_proxy", "127.0.0.1,localhost", 1);
        ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    }
};

[[maybe_unused]] testing::Environment* const kNoProxy = testing::AddGlobalTestEnvironment(new NoProxyForLoopback);

}  // namespace
