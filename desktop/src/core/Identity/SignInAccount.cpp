/*
 * Formats an account as one line of text, showing a missing user name or tenant as empty.
 */
#include "core/Identity/SignInAccount.h"

namespace Tarvelin::Core::Identity {

QString SignInAccount::ToString() const {
    return QStringLiteral("SignInAccount { UserName = ") + UserName.value_or(QString()) + QStringLiteral(", TenantId = ") +
           TenantId.value_or(QString()) + QStringLiteral(" }");
}

}  // namespace Tarvelin::Core::Identity
