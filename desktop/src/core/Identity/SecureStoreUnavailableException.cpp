/*
 * Builds the error for an unreachable secure store, pairing one fixed text that tells the user
 * what to do with the underlying failure, which Error takes as its inner exception.
 */
#include "core/Identity/SecureStoreUnavailableException.h"

namespace Tarvelin::Core::Identity {

SecureStoreUnavailableException::SecureStoreUnavailableException(std::exception_ptr inner)
    : Error(FixedMessage(), std::move(inner)) {}

QString SecureStoreUnavailableException::FixedMessage() {
    return QStringLiteral(
        "Tarvelin keeps your sign-in in the system's secure store, and it cannot be reached. On Linux, install and "
        "unlock a keyring such as gnome-keyring (libsecret), or use your az login instead: add --cli, or turn on "
        "Tarvelin: Use Azure CLI in VS Code.");
}

}  // namespace Tarvelin::Core::Identity
