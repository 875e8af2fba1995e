/*
 * Accepts a client's GSSAPI sign-in one token at a time. The constructor acquires an accept-only
 * credential from the keytab, and each Accept call feeds one client token into the same security
 * context, so one object serves one handshake and its tokens must arrive in order. The client's
 * name is reported only once that context is complete.
 */
#include "sql-server-stand-in/GssAcceptor.h"

#include <gssapi/gssapi.h>
#include <gssapi/gssapi_ext.h>
#include <gssapi/gssapi_krb5.h>

namespace Tarvelin::StandIn {

struct GssAcceptor::State {
    gss_cred_id_t credential = GSS_C_NO_CREDENTIAL;
    gss_ctx_id_t context = GSS_C_NO_CONTEXT;
    bool ready = false;
};

GssAcceptor::GssAcceptor(const QString& keytab) : s_(new State) {
    const QByteArray path = keytab.toLocal8Bit();
    // The keytab is named per credential, so concurrent servers in one process keep theirs.
    gss_key_value_element_desc element{"keytab", path.constData()};
    gss_key_value_set_desc store{1, &element};
    OM_uint32 minor = 0;
    const OM_uint32 major = gss_acquire_cred_from(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, GSS_C_NO_OID_SET, GSS_C_ACCEPT,
                                                  &store, &s_->credential, nullptr, nullptr);
    // A failed acquire is not reported here; it leaves ready false, and Accept then answers Failed
    // without calling the library.
    s_->ready = !GSS_ERROR(major);
}

GssAcceptor::~GssAcceptor() {
    OM_uint32 minor = 0;
    if (s_->context != GSS_C_NO_CONTEXT) gss_delete_sec_context(&minor, &s_->context, GSS_C_NO_BUFFER);
    if (s_->credential != GSS_C_NO_CREDENTIAL) gss_release_cred(&minor, &s_->credential);
    delete s_;
}

GssAcceptor::Step GssAcceptor::Accept(const QByteArray& token) {
    Step step;
    if (!s_->ready || token.isEmpty()) {
        step.Failed = true;
        return step;
    }
    QByteArray in = token;
    gss_buffer_desc input{static_cast<size_t>(in.size()), in.data()};
    gss_buffer_desc output{0, nullptr};
    gss_name_t source = GSS_C_NO_NAME;
    OM_uint32 minor = 0;
    const OM_uint32 major = gss_accept_sec_context(&minor, &s_->context, s_->credential, &input, GSS_C_NO_CHANNEL_BINDINGS,
                                                   &source, nullptr, &output, nullptr, nullptr, nullptr);
    // The reply is copied before the library's buffer is released, and before the error check, so
    // a refusal can still carry a token for the client.
    step.Reply = QByteArray(static_cast<const char*>(output.value), static_cast<qsizetype>(output.length));
    gss_release_buffer(&minor, &output);
    if (GSS_ERROR(major)) {
        step.Failed = true;
    } else if ((major & GSS_S_CONTINUE_NEEDED) == 0) {
        // While GSS_S_CONTINUE_NEEDED is set, the step has neither Principal nor Failed, and the
        // caller must send Reply and wait for another token.
        gss_buffer_desc name{0, nullptr};
        if (!GSS_ERROR(gss_display_name(&minor, source, &name, nullptr))) {
            step.Principal = QString::fromUtf8(static_cast<const char*>(name.value), static_cast<qsizetype>(name.length));
        } else {
            step.Failed = true;
        }
        gss_release_buffer(&minor, &name);
    }
    if (source != GSS_C_NO_NAME) gss_release_name(&minor, &source);
    return step;
}

}  // namespace Tarvelin::StandIn
