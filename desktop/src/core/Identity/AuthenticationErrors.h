#pragma once

#include "base/Error.h"
#include "core/Identity/SignInRequiredException.h"

namespace Tarvelin::Core::Identity {

// The failures of the sign-in client (the browser and command-line credentials).

// It needs the user (its silent renewal was refused or there is no account) while it may not
// open the browser by itself. Callers see it as SignInRequiredException.
class AuthenticationRequiredError : public SignInRequiredException {
public:
    using SignInRequiredException::SignInRequiredException;
    QString TypeName() const override { return QStringLiteral("AuthenticationRequiredError"); }
};

// A sign-in or token request that Entra or the Azure command-line tool refused or that failed.
TARVELIN_ERROR_KIND(AuthenticationFailedError, Error)

// The way of signing in cannot be used here (the Azure command-line tool missing or signed out).
TARVELIN_ERROR_KIND(CredentialUnavailableError, Error)

// The token cache could not be read or written in the secure store.
TARVELIN_ERROR_KIND(TokenCachePersistenceError, Error)

}  // namespace Tarvelin::Core::Identity
