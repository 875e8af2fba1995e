#pragma once

#include <QString>

namespace Tarvelin::Core::Identity {

// The Entra and Azure addresses the product is built with (CMake cache variables).
struct EntraSettings {
    // The public client id the sign-in uses.
    static QString ClientId();
    // The authority host, for example "https://login.microsoftonline.com", without a final "/".
    static QString AuthorityHost();
    // The tenant the browser sign-in starts in when no tenant is asked for.
    static QString DefaultTenant();
    // The Azure Resource Manager address of the public cloud, without a final "/".
    static QString ManagementEndpoint();
    // ManagementEndpoint() + "/.default".
    static QString ManagementScope();
};

}  // namespace Tarvelin::Core::Identity
