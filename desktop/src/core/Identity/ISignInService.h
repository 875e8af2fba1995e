#pragma once

#include "core/Identity/SignInAccount.h"
#include "core/Identity/SignInRequiredException.h"
#include "core/Identity/TokenCredential.h"

#include <memory>
#include <optional>
#include <stop_token>

namespace Tarvelin::Core::Identity {

// The user's own Entra identity: the token credential for SQL and Resource Graph, and the account
// the account menu shows.
class ISignInService {
public:
    virtual ~ISignInService() = default;

    // The Azure command-line tool's account, or the remembered browser sign-in; always wrapped so
    // that every token request is logged.
    virtual std::shared_ptr<TokenCredential> GetCredentialAsync(bool useCommandLine, std::stop_token stop) = 0;
    // Signs in through the browser and remembers the account.
    virtual SignInAccount SignInAsync(std::stop_token stop) = 0;
    // The remembered browser sign-in, or none.
    virtual std::optional<SignInAccount> GetAccountAsync(std::stop_token stop) = 0;
    // Forgets the remembered browser sign-in and its cached tokens; false when there was none.
    virtual bool SignOut() = 0;
};

}  // namespace Tarvelin::Core::Identity
