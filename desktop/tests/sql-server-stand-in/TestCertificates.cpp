/*
 * Builds a small certificate hierarchy in memory with OpenSSL and returns it as PEM text. Generate
 * makes the CA first, because its certificate and key then sign two of the server certificates,
 * while the third signs itself. One builder makes them all, filling in names, validity and
 * extensions before it signs. A failed check throws std::runtime_error, and smart pointers then
 * release the keys and certificates made so far.
 */
#include "sql-server-stand-in/TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace Tarvelin::StandIn {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("making a test certificate failed: ") + what);
}

KeyPtr NewKey() {
    KeyPtr key(EVP_RSA_gen(2048));
    Check(key != nullptr, "key");
    return key;
}

// Values such as "hash" and "keyid:always" are computed from the subject and issuer in ctx. No
// configuration database is attached, so value must be complete in itself.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Check(ext != nullptr, "extension");
    // X509_add_ext stores a copy, so ext still belongs to this function and must be freed.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A null issuerCert and issuerKey make the certificate its own issuer, signed with key. Pass both
// or neither, or issuer name and signature will not match. altNames is used only when ca is false.
CertPtr MakeCert(EVP_PKEY* key, const char* commonName, X509* issuerCert, EVP_PKEY* issuerKey, bool ca,
                 const QString& altNames, long serial) {
    CertPtr cert(X509_new());
    Check(cert != nullptr, "certificate");
    // Versions count from zero, so 2 means X.509 v3, which extensions need.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 30);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Stand-in tests"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // The subject name must be complete here, because a self-signed certificate copies it as its
    // issuer name.
    X509* issuer = issuerCert ? issuerCert : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer));
    // This comes before the authority identifier, which a self-signed certificate looks up in
    // itself.
    AddExtension(cert.get(), issuer, NID_subject_key_identifier, "hash");
    AddExtension(cert.get(), issuer, NID_authority_key_identifier, "keyid:always");
    if (ca) {
        AddExtension(cert.get(), issuer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert.get(), issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(cert.get(), issuer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(cert.get(), issuer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        AddExtension(cert.get(), issuer, NID_ext_key_usage, "serverAuth");
        QByteArray alt = altNames.toLatin1();
        AddExtension(cert.get(), issuer, NID_subject_alt_name, alt.constData());
    }
    // Signing comes last because the signature covers everything set above. X509_sign returns the
    // signature's length, or 0 on failure.
    Check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signature");
    return cert;
}

QByteArray CertPem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    // data points into the BIO's own buffer, so the bytes are copied before BIO_free.
    long n = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, n);
    BIO_free(bio);
    return pem;
}

QByteArray KeyPem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, n);
    BIO_free(bio);
    return pem;
}

}  // namespace

const TestCertificates& TestCertificates::Shared() {
    // Initialising a function static is thread-safe, and if Generate throws, the next call tries
    // again.
    static const TestCertificates shared = Generate();
    return shared;
}

TestCertificates TestCertificates::Generate(const QString& wrongHostName) {
    TestCertificates out;
    KeyPtr caKey = NewKey();
    CertPtr ca = MakeCert(caKey.get(), "Stand-in Test CA", nullptr, nullptr, true, {}, 1);
    out.Authority = {CertPem(ca.get()), KeyPem(caKey.get())};

    // The last entry is the prefix "IP:" followed by the IPv6 loopback "::1".
    const QString local = QStringLiteral("DNS:localhost,IP:127.0.0.1,IP:::1");
    KeyPtr trustedKey = NewKey();
    CertPtr trusted = MakeCert(trustedKey.get(), "localhost", ca.get(), caKey.get(), false, local, 2);
    out.Trusted = {CertPem(trusted.get()), KeyPem(trustedKey.get())};

    KeyPtr selfKey = NewKey();
    CertPtr self = MakeCert(selfKey.get(), "localhost", nullptr, nullptr, false, local, 3);
    out.SelfSigned = {CertPem(self.get()), KeyPem(selfKey.get())};

    KeyPtr wrongKey = NewKey();
    QByteArray wrongName = wrongHostName.toLatin1();
    CertPtr wrong = MakeCert(wrongKey.get(), wrongName.constData(), ca.get(), caKey.get(), false,
                             QStringLiteral("DNS:") + wrongHostName, 4);
    out.WrongHost = {CertPem(wrong.get()), KeyPem(wrongKey.get())};
    return out;
}

}  // namespace Tarvelin::StandIn
