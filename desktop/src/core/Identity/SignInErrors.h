#pragma once

#include "base/Error.h"

namespace Tarvelin::Core::Identity {

// No remembered browser sign-in, or one whose tokens can no longer be renewed without the user.
class SignInRequiredException : public Error {
public:
    explicit SignInRequiredException(std::exception_ptr inner = nullptr);
    QString TypeName() const override { return QStringLiteral("SignInRequiredException"); }
    static QString FixedMessage();
};

// The sign-in client needs the user (its silent renewal was refused or there is no account) while
// it may not open the browser by itself.
class AuthenticationRequiredError : public SignInRequiredException {
public:
    using SignInRequiredException::SignInRequiredException;
    QString TypeName() const override { return QStringLiteral("AuthenticationRequiredError"); }
};

// A sign-in or token request that Entra or the Azure command-line tool refused or that failed.
TARVELIN_ERROR_KIND(AuthenticationFailedError, Error)

// The way of signing in cannot be used here (the Azure command-line tool missing or signed out).
TARVELIN_ERROR_KIND(CredentialUnavailableError, Error)

// The sign-in client's token cache could not be read or written in the secure store.
TARVELIN_ERROR_KIND(TokenCachePersistenceError, Error)

}  // namespace Tarvelin::Core::Identity
