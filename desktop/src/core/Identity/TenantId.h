#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace Tarvelin::Core::Identity {

// A tenant id goes into command lines and addresses, so only the two forms Entra uses pass: a
// GUID (8-4-4-4-12 hexadecimal digits) or a domain name (two or more dot-separated labels of
// letters, digits and inner hyphens).
bool IsValidTenantId(const QString& tenantId);

// Throws ArgumentError naming the rule when the tenant id is not valid.
void CheckTenantId(const QString& tenantId);

// Whether a credential set up for `configured` (any tenant when there is none) may get tokens for
// `asked`: its own tenant, one in `additionallyAllowed`, or any when that list holds "*".
bool IsTenantAllowed(const std::optional<QString>& configured, const QStringList& additionallyAllowed,
                     const QString& asked);

}  // namespace Tarvelin::Core::Identity
