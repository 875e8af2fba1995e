/*
 * Turns the addresses and client id compiled in as macros into strings, stopping the build when
 * one is missing. Both addresses lose their final slashes here, so that callers can append a path
 * that starts with one.
 */
#include "core/Identity/EntraSettings.h"

#ifndef TARVELIN_ENTRA_CLIENT_ID
#error "TARVELIN_ENTRA_CLIENT_ID is set by the build"
#endif
#ifndef TARVELIN_ENTRA_AUTHORITY_HOST
#error "TARVELIN_ENTRA_AUTHORITY_HOST is set by the build"
#endif
#ifndef TARVELIN_AZURE_MANAGEMENT_ENDPOINT
#error "TARVELIN_AZURE_MANAGEMENT_ENDPOINT is set by the build"
#endif

namespace Tarvelin::Core::Identity {

namespace {

QString WithoutFinalSlash(QString text) {
    while (text.endsWith(u'/')) text.chop(1);
    return text;
}

}  // namespace

QString EntraSettings::ClientId() { return QStringLiteral(TARVELIN_ENTRA_CLIENT_ID); }

QString EntraSettings::AuthorityHost() { return WithoutFinalSlash(QStringLiteral(TARVELIN_ENTRA_AUTHORITY_HOST)); }

QString EntraSettings::DefaultTenant() { return QStringLiteral("organizations"); }

QString EntraSettings::ManagementEndpoint() {
    return WithoutFinalSlash(QStringLiteral(TARVELIN_AZURE_MANAGEMENT_ENDPOINT));
}

QString EntraSettings::ManagementScope() { return ManagementEndpoint() + QStringLiteral("/.default"); }

}  // namespace Tarvelin::Core::Identity
