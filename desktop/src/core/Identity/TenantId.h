#pragma once

#include <QString>

namespace Tarvelin::Core::Identity {

// A tenant id goes into command lines and addresses, so only the two forms Entra uses pass: a
// GUID (8-4-4-4-12 hexadecimal digits) or a domain name (two or more dot-separated labels of
// letters, digits and inner hyphens).
bool IsValidTenantId(const QString& tenantId);

// Throws ArgumentError naming the rule when the tenant id is not valid.
void CheckTenantId(const QString& tenantId);

}  // namespace Tarvelin::Core::Identity
