/*
 * Produces the client's side of an integrated sign-in through GSSAPI. The constructor imports the
 * service name, and each Step feeds the server's last token into the one security context kept in
 * State and returns the token to send next. The exchange goes on until GSSAPI stops asking for
 * more, which IsComplete reports.
 */
#include "tds/Kerberos.h"

#include "tds/TdsErrors.h"

#include <gssapi/gssapi.h>
#include <gssapi/gssapi_krb5.h>

namespace Tarvelin::Tds {

namespace {
// The 6 counts the bytes without the literal's closing zero; the cast is needed because the GSSAPI
// struct holds a non-const pointer.
gss_OID_desc SpnegoOid = {6, const_cast<char*>("\x2b\x06\x01\x05\x05\x02")};

// One code can carry several messages: GSSAPI keeps its place in `context` and sets it back to 0
// after the last. `type` says whether the code is a general GSSAPI status or the mechanism's own.
QString StatusText(OM_uint32 code, int type) {
    QStringList parts;
    OM_uint32 context = 0;
    do {
        OM_uint32 minor = 0;
        gss_buffer_desc text{0, nullptr};
        gss_display_status(&minor, code, type, GSS_C_NO_OID, &context, &text);
        if (text.length) parts << QString::fromUtf8(static_cast<const char*>(text.value), static_cast<qsizetype>(text.length));
        gss_release_buffer(&minor, &text);
    } while (context != 0);
    return parts.join(QStringLiteral("; "));
}
}  // namespace

// Owns both GSSAPI handles. It is already built when the constructor's name import fails, so it is
// still cleaned up then.
struct KerberosClient::State {
    gss_name_t target = GSS_C_NO_NAME;
    gss_ctx_id_t context = GSS_C_NO_CONTEXT;
    ~State() {
        OM_uint32 minor = 0;
        if (context != GSS_C_NO_CONTEXT) gss_delete_sec_context(&minor, &context, GSS_C_NO_BUFFER);
        if (target != GSS_C_NO_NAME) gss_release_name(&minor, &target);
    }
};

KerberosClient::KerberosClient(const QString& servicePrincipal) : s_(std::make_unique<State>()) {
    QByteArray name = servicePrincipal.toUtf8();
    gss_buffer_desc buffer{static_cast<size_t>(name.size()), name.data()};
    OM_uint32 minor = 0;
    const OM_uint32 major = gss_import_name(&minor, &buffer, GSS_KRB5_NT_PRINCIPAL_NAME, &s_->target);
    if (GSS_ERROR(major))
        throw ConnectionError(QStringLiteral("The service name %1 is not valid for Kerberos: %2.")
                                  .arg(servicePrincipal, StatusText(major, GSS_C_GSS_CODE)));
}

// Defined here because unique_ptr can delete State only where the type is complete.
KerberosClient::~KerberosClient() = default;

QByteArray KerberosClient::Step(const QByteArray& serverToken) {
    QByteArray in = serverToken;
    gss_buffer_desc input{static_cast<size_t>(in.size()), in.data()};
    gss_buffer_desc output{0, nullptr};
    OM_uint32 minor = 0;
    // The first call creates the context through the pointer and later calls continue it, so one
    // client serves one sign-in. An empty server token is passed as no buffer, as the first call
    // expects.
    const OM_uint32 major = gss_init_sec_context(&minor, GSS_C_NO_CREDENTIAL, &s_->context, s_->target, &SpnegoOid,
                                                 GSS_C_MUTUAL_FLAG | GSS_C_SEQUENCE_FLAG, GSS_C_INDEFINITE,
                                                 GSS_C_NO_CHANNEL_BINDINGS, in.isEmpty() ? GSS_C_NO_BUFFER : &input,
                                                 nullptr, &output, nullptr, nullptr);
    // Copies the bytes, since the release below frees GSSAPI's own memory.
    QByteArray token(static_cast<const char*>(output.value), static_cast<qsizetype>(output.length));
    gss_release_buffer(&minor, &output);
    if (GSS_ERROR(major)) {
        throw ConnectionError(QStringLiteral("Integrated sign-in failed: %1 (%2).")
                                  .arg(StatusText(major, GSS_C_GSS_CODE), StatusText(minor, GSS_C_MECH_CODE)));
    }
    // The token returned with completion may still hold bytes for the server.
    complete_ = (major & GSS_S_CONTINUE_NEEDED) == 0;
    return token;
}

}  // namespace Tarvelin::Tds
