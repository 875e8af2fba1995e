/*
 * Accepts or rejects tenant ids by pattern and decides whether a credential may serve a given
 * tenant.
 */
#include "core/Identity/TenantId.h"

#include "base/Error.h"

#include <QRegularExpression>

namespace Tarvelin::Core::Identity {

bool IsValidTenantId(const QString& tenantId) {
    // \A and \z anchor the whole text; $ would also let a trailing line break through.
    static const QRegularExpression guid(
        QStringLiteral("\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    // Each label holds 1 to 63 characters (1 + up to 61 + 1), and the repeated group demands a
    // dot, so "contoso" alone fails while "contoso.com" passes.
    static const QRegularExpression domain(
        QStringLiteral("\\A(?:[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?\\.)+[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?\\z"));
    if (tenantId.size() > 253) return false;
    return guid.match(tenantId).hasMatch() || domain.match(tenantId).hasMatch();
}

void CheckTenantId(const QString& tenantId) {
    if (!IsValidTenantId(tenantId))
        throw ArgumentError(QStringLiteral(
            "The tenant id must be a GUID or a domain name such as contoso.onmicrosoft.com."));
}

bool IsTenantAllowed(const std::optional<QString>& configured, const QStringList& additionallyAllowed,
                     const QString& asked) {
    return !configured || *configured == asked || additionallyAllowed.contains(QStringLiteral("*")) ||
           additionallyAllowed.contains(asked);
}

}  // namespace Tarvelin::Core::Identity
