#pragma once

#include "base/DateTime.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stop_token>

namespace Tarvelin::Core::Identity {

// What a token is asked for: its scopes and, when not the account's home tenant, its tenant.
struct TokenRequestContext {
    QStringList Scopes;
    std::optional<QString> TenantId;
    friend bool operator==(const TokenRequestContext&, const TokenRequestContext&) = default;
};

struct AccessToken {
    QString Token;
    DateTimeOffset ExpiresOn;
    friend bool operator==(const AccessToken&, const AccessToken&) = default;
};

// Something that obtains access tokens. Implementations may be shared between threads.
class TokenCredential {
public:
    virtual ~TokenCredential() = default;
    // Blocks the calling worker thread; a signalled token ends it with OperationCancelledError.
    virtual AccessToken GetTokenAsync(const TokenRequestContext& context, std::stop_token stop) = 0;
};

}  // namespace Tarvelin::Core::Identity
