/*
 * Runs TLS through OpenSSL without touching a socket: the peer's records go in through Feed and
 * records for the peer come out through TakeOutput. The caller alternates Handshake with those two
 * until it returns true, then uses Write and ReadAppend for application data. The read BIO points
 * into the byte array kept in State, so the two are replaced together. The file also makes
 * self-signed certificates that Server can load.
 */
#include "tds/Tls.h"

#include "tds/TdsErrors.h"

#include <arpa/inet.h>

#include <algorithm>
#include <limits>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace Tarvelin::Tds {

namespace {
// Empties this thread's OpenSSL error queue into one text. Because the queue outlives single
// calls, the session methods clear it before an operation, so that old entries neither enter the
// message nor mislead SSL_get_error.
QString OpenSslErrors() {
    QStringList parts;
    while (unsigned long e = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(e, buffer, sizeof buffer);
        parts << QString::fromLatin1(buffer);
    }
    return parts.isEmpty() ? QStringLiteral("unknown TLS error") : parts.join(QStringLiteral("; "));
}
}  // namespace

struct TlsSession::State {
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    BIO* in = nullptr;   // owned by ssl
    BIO* out = nullptr;  // owned by ssl
    bool done = false;
    // Tells Handshake whether a failed certificate check is to be reported as a CertificateError.
    bool verify = false;
    // The records `in` reads from, shared rather than copied into it.
    QByteArray records;

    // Freeing the SSL object frees both BIOs with it. The destructor body runs before the members
    // are destroyed, so the records are still alive while the BIO over them goes.
    ~State() {
        if (ssl) SSL_free(ssl);
        if (ctx) SSL_CTX_free(ctx);
    }
};

TlsSession::TlsSession(std::unique_ptr<State> state) : s_(std::move(state)) {}
// Defined here, where State is a complete type, as unique_ptr needs that to delete it.
TlsSession::~TlsSession() = default;

// Sets up the session only; the first handshake bytes appear once Handshake is called. If a step
// throws, the State already built frees what it holds.
std::unique_ptr<TlsSession> TlsSession::Client(const QString& host, bool trust) {
    auto s = std::make_unique<State>();
    s->ctx = SSL_CTX_new(TLS_client_method());
    if (!s->ctx) throw ConnectionError(QStringLiteral("TLS could not start: %1.").arg(OpenSslErrors()));
    SSL_CTX_set_min_proto_version(s->ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(s->ctx, SSL_OP_NO_TICKET);
    s->verify = !trust;
    if (s->verify) {
        SSL_CTX_set_verify(s->ctx, SSL_VERIFY_PEER, nullptr);
        if (SSL_CTX_set_default_verify_paths(s->ctx) != 1)
            throw ConnectionError(QStringLiteral("The system certificate store could not be loaded: %1.").arg(OpenSslErrors()));
    } else {
        // With trust set, a certificate that fails the check does not end the handshake.
        SSL_CTX_set_verify(s->ctx, SSL_VERIFY_NONE, nullptr);
    }
    s->ssl = SSL_new(s->ctx);
    s->in = BIO_new(BIO_s_mem());
    s->out = BIO_new(BIO_s_mem());
    // The SSL object takes ownership of both BIOs here, so they must not be freed separately.
    SSL_set_bio(s->ssl, s->in, s->out);
    SSL_set_connect_state(s->ssl);
    const QByteArray name = host.toUtf8();
    // Sixteen bytes hold an IPv6 address, the larger of the two forms tried.
    unsigned char addr[16];
    const bool isAddress = inet_pton(AF_INET, name.constData(), addr) == 1 || inet_pton(AF_INET6, name.constData(), addr) == 1;
    // The server name extension carries host names only, so a literal address is not sent in it.
    if (!isAddress) SSL_set_tlsext_host_name(s->ssl, name.constData());
    if (s->verify) {
        X509_VERIFY_PARAM* param = SSL_get0_param(s->ssl);
        // Refuses a wildcard that covers only part of a label, such as w*.example.com, while
        // *.example.com can still match.
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        // An address is compared with the certificate's IP entries and a name with its host names,
        // so each needs its own setter.
        const int ok = isAddress ? X509_VERIFY_PARAM_set1_ip_asc(param, name.constData())
                                 : X509_VERIFY_PARAM_set1_host(param, name.constData(), static_cast<size_t>(name.size()));
        if (ok != 1) throw ConnectionError(QStringLiteral("The server name %1 cannot be checked against a certificate.").arg(host));
    }
    return std::unique_ptr<TlsSession>(new TlsSession(std::move(s)));
}

std::unique_ptr<TlsSession> TlsSession::Server(const QByteArray& certificatePem, const QByteArray& keyPem) {
    auto s = std::make_unique<State>();
    s->ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_min_proto_version(s->ctx, TLS1_2_VERSION);
    // A TLS 1.3 server would otherwise send session tickets after the handshake, which are extra
    // records for the client to take in.
    SSL_CTX_set_num_tickets(s->ctx, 0);
    BIO* cb = BIO_new_mem_buf(certificatePem.constData(), static_cast<int>(certificatePem.size()));
    X509* cert = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
    BIO_free(cb);
    BIO* kb = BIO_new_mem_buf(keyPem.constData(), static_cast<int>(keyPem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
    BIO_free(kb);
    // A PEM text that could not be parsed leaves a null pointer, which stops the chain before
    // OpenSSL is given it. The context takes its own references, so both objects can be freed
    // below whatever the outcome.
    const bool ok = cert && key && SSL_CTX_use_certificate(s->ctx, cert) == 1 && SSL_CTX_use_PrivateKey(s->ctx, key) == 1;
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!ok) throw ConnectionError(QStringLiteral("The TLS server certificate could not be loaded: %1.").arg(OpenSslErrors()));
    s->ssl = SSL_new(s->ctx);
    s->in = BIO_new(BIO_s_mem());
    s->out = BIO_new(BIO_s_mem());
    SSL_set_bio(s->ssl, s->in, s->out);
    SSL_set_accept_state(s->ssl);
    return std::unique_ptr<TlsSession>(new TlsSession(std::move(s)));
}

// False means more input is needed, not failure: send what TakeOutput gives, Feed the answer and
// call again. Once complete, further calls return true without entering OpenSSL.
bool TlsSession::Handshake() {
    if (s_->done) return true;
    ERR_clear_error();
    const int rc = SSL_do_handshake(s_->ssl);
    if (rc == 1) {
        s_->done = true;
        return true;
    }
    const int err = SSL_get_error(s_->ssl, rc);
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) return false;
    // The verification result is looked at before the general error, so that a rejected
    // certificate is told apart from other handshake failures.
    const long verify = SSL_get_verify_result(s_->ssl);
    if (s_->verify && verify != X509_V_OK)
        throw CertificateError(QStringLiteral("The server's certificate was not accepted: %1.")
                                   .arg(QString::fromLatin1(X509_verify_cert_error_string(verify))));
    throw ConnectionError(QStringLiteral("The TLS handshake with the server failed: %1.").arg(OpenSslErrors()));
}

bool TlsSession::IsHandshakeDone() const { return s_->done; }

void TlsSession::Feed(const QByteArray& records) {
    if (records.isEmpty()) return;
    // The session reads the records where they are: a read-only memory BIO over them replaces
    // the one before, which holds only what the session has not read yet (usually nothing).
    QByteArray all = records;
    // Unread bytes must be carried over before the old BIO is freed. With 5 left and 100 new ones,
    // the new BIO covers 105 bytes in one piece.
    const size_t left = BIO_ctrl_pending(s_->in);
    if (left > 0) {
        QByteArray rest(static_cast<qsizetype>(left), Qt::Uninitialized);
        BIO_read(s_->in, rest.data(), static_cast<int>(left));
        all = rest + records;
    }
    // BIO_new_mem_buf takes its length as an int.
    if (all.size() > std::numeric_limits<int>::max()) throw ConnectionError(QStringLiteral("The server sent too much at once."));
    BIO* in = BIO_new_mem_buf(all.constData(), static_cast<int>(all.size()));
    if (!in) throw ConnectionError(QStringLiteral("TLS could not take the server's data: %1.").arg(OpenSslErrors()));
    // Empty is "more to come", not the end of the stream.
    BIO_set_mem_eof_return(in, -1);
    SSL_set0_rbio(s_->ssl, in);  // frees the BIO before, which read from the records before
    s_->in = in;
    // Comes after the old BIO is gone, since that one read from the array replaced here. Moving a
    // QByteArray keeps its data at the same address, so the new BIO's pointer stays valid.
    s_->records = std::move(all);
}

// An empty read BIO in place of the one over the records, which are then no longer shared.
void TlsSession::LetGoOfRecords() {
    // Call this only when the read BIO is drained, as bytes still in it would be lost. While the
    // array is shared, a caller that changes its own copy forces Qt to duplicate the data.
    if (s_->records.isEmpty()) return;
    BIO* in = BIO_new(BIO_s_mem());
    if (!in) return;  // keeping the records shared costs a copy later, nothing more
    BIO_set_mem_eof_return(in, -1);
    SSL_set0_rbio(s_->ssl, in);
    s_->in = in;
    s_->records = QByteArray();
}

// Drains the write BIO, and gives an empty array when nothing waits. Call it after Handshake and
// Write, which only leave their records in that BIO.
QByteArray TlsSession::TakeOutput() {
    QByteArray out;
    // Straight into the result, whole.
    while (const size_t pending = BIO_ctrl_pending(s_->out)) {
        const int want = static_cast<int>(std::min<size_t>(pending, std::numeric_limits<int>::max()));
        const qsizetype at = out.size();
        out.resize(at + want);
        const int n = BIO_read(s_->out, out.data() + at, want);
        // Cuts the array back to what was really read; a failed read counts as 0 bytes.
        out.resize(at + std::max(n, 0));
        if (n <= 0) break;
    }
    return out;
}

// Needs a completed handshake, because SSL_write would otherwise try to perform it and the wait
// for the peer would end in the exception below. The write BIO grows in memory, so no waiting for
// the network happens here.
void TlsSession::Write(const QByteArray& plain) {
    qsizetype offset = 0;
    while (offset < plain.size()) {
        ERR_clear_error();
        // Each call passes at most one record's worth: 40000 bytes go as 16384, 16384 and 7232.
        const int n = SSL_write(s_->ssl, plain.constData() + offset, static_cast<int>(std::min<qsizetype>(plain.size() - offset, 16384)));
        if (n <= 0) throw ConnectionError(QStringLiteral("Encrypting for the server failed: %1.").arg(OpenSslErrors()));
        offset += n;
    }
}

QByteArray TlsSession::Read() {
    QByteArray out;
    ReadAppend(out);
    return out;
}

// Decrypts record after record until the session needs more input. A return of 0 therefore means
// "feed more", while a closed session is reported by an exception.
qsizetype TlsSession::ReadAppend(QByteArray& to) {
    constexpr qsizetype Room = 16384;  // the largest plaintext of one record
    const qsizetype start = to.size();
    qsizetype at = start;
    // Whatever way this ends, `to` keeps only the bytes decrypted.
    struct Trim {
        QByteArray& To;
        // A reference, so that the trim follows the position as it advances.
        qsizetype& Size;
        ~Trim() { To.resize(Size); }
    } trim{to, at};
    for (;;) {
        // Keeps room for a whole record at each read. Starting from 100 bytes the array grows to
        // 16484; after a 1000-byte record only 15384 are free, so it grows to 17484.
        if (to.size() - at < Room) to.resize(at + Room);
        ERR_clear_error();
        size_t n = 0;
        if (SSL_read_ex(s_->ssl, to.data() + at, static_cast<size_t>(to.size() - at), &n) == 1) {
            at += static_cast<qsizetype>(n);
            continue;
        }
        const int err = SSL_get_error(s_->ssl, 0);
        if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
            if (BIO_ctrl_pending(s_->in) == 0) LetGoOfRecords();
            return at - start;
        }
        if (err == SSL_ERROR_ZERO_RETURN) {
            // Data decrypted before the peer's closing notice is returned first; the next call
            // finds nothing new and throws.
            if (at == start) throw ConnectionError(QStringLiteral("The server closed the encrypted connection."));
            return at - start;
        }
        throw ConnectionError(QStringLiteral("Decrypting from the server failed: %1.").arg(OpenSslErrors()));
    }
}

TestCertificate MakeSelfSignedCertificate(const QString& commonName) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from an hour ago, so a peer whose clock runs somewhat behind still accepts it, and for
    // 365 days from now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 365);
    X509_set_pubkey(cert, key);
    // This is the certificate's own name object, so the entry added below changes the certificate
    // directly and nothing is freed here.
    X509_NAME* name = X509_get_subject_name(cert);
    const QByteArray cn = commonName.toUtf8();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.constData()), -1, -1, 0);
    // Issuer equal to subject, signed with the certificate's own key, makes it self-signed. The
    // signature covers the fields set above, so signing has to come last.
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
    BIO* cb = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(cb, cert);
    BIO* kb = BIO_new(BIO_s_mem());
    // No cipher is given, so the key is written unencrypted and Server can read it without a
    // password.
    PEM_write_bio_PrivateKey(kb, key, nullptr, nullptr, 0, nullptr, nullptr);
    // The data pointer leads into the BIO's own memory, so the bytes are copied out before the BIO
    // is freed.
    auto take = [](BIO* b) {
        char* data = nullptr;
        const long n = BIO_get_mem_data(b, &data);
        QByteArray out(data, static_cast<qsizetype>(n));
        BIO_free(b);
        return out;
    };
    TestCertificate result{take(cb), take(kb)};
    X509_free(cert);
    EVP_PKEY_free(key);
    return result;
}

}  // namespace Tarvelin::Tds
