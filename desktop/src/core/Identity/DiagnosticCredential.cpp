/*
 * Wraps another credential and passes each token request through to it unchanged, timing the call
 * and logging how it ended. The caller gets the same token or the same exception as without the
 * wrapper. Describe supplies the scope and tenant part of both the success and the failure line.
 */
#include "core/Identity/DiagnosticCredential.h"

#include "base/Error.h"
#include "base/Text.h"
#include "core/Diagnostics/DiagnosticLog.h"
#include "core/Http/DiagnosticHttp.h"
#include "core/Http/DiagnosticHttpDetail.h"

#include <chrono>

namespace Tarvelin::Core::Diagnostics {

namespace {

const QString TokenArea = QStringLiteral("Token");

}  // namespace

DiagnosticCredential::DiagnosticCredential(std::shared_ptr<Identity::TokenCredential> inner, QString source)
    : inner_(std::move(inner)), source_(std::move(source)) {
    // Rejected here so that GetTokenAsync can use inner_ without a null test; the member is const
    // and keeps this value.
    if (!inner_) throw ArgumentNullError(QStringLiteral("A credential to wrap is required."));
}

QString DiagnosticCredential::Describe(const Identity::TokenRequestContext& context) {
    // A tenant id of blanks counts as none: scopes "a" and "b" with tenant "  " give "a b in the
    // home tenant".
    const QString tenant = context.TenantId && !Text::IsNullOrWhiteSpace(*context.TenantId)
                               ? QStringLiteral("tenant ") + *context.TenantId
                               : QStringLiteral("the home tenant");
    return context.Scopes.join(u' ') + QStringLiteral(" in ") + tenant;
}

Identity::AccessToken DiagnosticCredential::GetTokenAsync(const Identity::TokenRequestContext& context,
                                                          std::stop_token stop) {
    // The steady clock is not moved by changes to the system time, so the elapsed time cannot come
    // out negative.
    const auto start = std::chrono::steady_clock::now();
    try {
        Identity::AccessToken token = inner_->GetTokenAsync(context, stop);
        DiagnosticLog::Write(TokenArea, QStringLiteral("Got a token for ") + Describe(context) + QStringLiteral(" with ") +
                                            source_ + QStringLiteral(" in ") +
                                            Detail::ElapsedText(std::chrono::steady_clock::now() - start) +
                                            QStringLiteral(" ms, good until ") +
                                            token.ExpiresOn.UtcDateTime().ToString(u"HH:mm:ss") +
                                            QStringLiteral(" UTC"));
        return token;
    } catch (const OperationCancelledError&) {
        // A cancelled request is the caller's own wish and leaves without a log line; this handler
        // must stay ahead of the general one.
        throw;
    } catch (...) {
        DiagnosticLog::Error(TokenArea, QStringLiteral("A token for ") + Describe(context) + QStringLiteral(" with ") + source_,
                             std::current_exception());
        throw;
    }
}

}  // namespace Tarvelin::Core::Diagnostics
