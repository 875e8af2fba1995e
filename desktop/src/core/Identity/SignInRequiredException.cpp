/*
 * Builds the error that asks for a sign-in, handing its fixed message and optional cause to Error.
 */
#include "core/Identity/SignInRequiredException.h"

namespace Tarvelin::Core::Identity {

SignInRequiredException::SignInRequiredException(std::exception_ptr inner) : Error(FixedMessage(), std::move(inner)) {}

QString SignInRequiredException::FixedMessage() { return QStringLiteral("Sign in to Tarvelin first."); }

}  // namespace Tarvelin::Core::Identity
