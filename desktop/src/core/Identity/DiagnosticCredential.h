#pragma once

#include "core/Identity/TokenCredential.h"

#include <memory>

namespace Tarvelin::Core::Diagnostics {

// A token credential that writes one "Token" line per token request: scopes, tenant, where the
// token came from, time and expiry, or the failure. The token text is never written.
class DiagnosticCredential final : public Identity::TokenCredential {
public:
    DiagnosticCredential(std::shared_ptr<Identity::TokenCredential> inner, QString source);

    Identity::AccessToken GetTokenAsync(const Identity::TokenRequestContext& context,
                                        std::stop_token stop) override;

    const std::shared_ptr<Identity::TokenCredential>& Inner() const { return inner_; }
    const QString& Source() const { return source_; }

    // The scopes joined by blanks, " in ", then "the home tenant" or "tenant " and the id.
    static QString Describe(const Identity::TokenRequestContext& context);

private:
    const std::shared_ptr<Identity::TokenCredential> inner_;
    const QString source_;
};

}  // namespace Tarvelin::Core::Diagnostics
