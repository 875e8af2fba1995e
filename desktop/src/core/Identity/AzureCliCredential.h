#pragma once

#include "core/Identity/TokenCredential.h"

#include <QStringList>

#include <chrono>

namespace Tarvelin::Core::Identity {

struct AzureCliCredentialOptions {
    std::chrono::milliseconds ProcessTimeout{std::chrono::seconds(60)};
    // None: a request may name any tenant; otherwise only this one or the allowed ones.
    std::optional<QString> TenantId;
    QStringList AdditionallyAllowedTenants;
    // The program looked up on PATH.
    QString Executable = QStringLiteral("az");
};

// Tokens from the Azure command-line tool's signed-in account: runs
// "az account get-access-token" directly (no shell) and reads its JSON answer.
class AzureCliCredential final : public TokenCredential {
public:
    explicit AzureCliCredential(AzureCliCredentialOptions options = {});

    // Exactly one scope. Throws ArgumentError for a scope or tenant id of another form,
    // CredentialUnavailableError when the tool is missing or not signed in,
    // AuthenticationFailedError when it fails, does not answer in time or answers something
    // unreadable, OperationCancelledError when the token is signalled (the tool is stopped).
    AccessToken GetTokenAsync(const TokenRequestContext& context, std::stop_token stop) override;

    const AzureCliCredentialOptions& Options() const { return options_; }

private:
    AzureCliCredentialOptions options_;
};

}  // namespace Tarvelin::Core::Identity
