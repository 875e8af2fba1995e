#pragma once

#include "base/Error.h"

namespace Tarvelin::Core::Identity {

// No remembered browser sign-in, or one whose tokens can no longer be renewed without the user.
// The message is always "Sign in to Tarvelin first."; the failure that showed it, if any, is inside.
class SignInRequiredException : public Error {
public:
    explicit SignInRequiredException(std::exception_ptr inner = nullptr);
    QString TypeName() const override { return QStringLiteral("SignInRequiredException"); }
    static QString FixedMessage();
};

}  // namespace Tarvelin::Core::Identity
