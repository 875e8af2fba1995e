#pragma once

#include <QString>

#include <optional>

namespace Tarvelin::Core::Identity {

// Who is signed in with the browser: user name and tenant from the saved sign-in record.
struct SignInAccount {
    std::optional<QString> UserName;
    std::optional<QString> TenantId;

    // "SignInAccount { UserName = ..., TenantId = ... }"
    QString ToString() const;
    friend bool operator==(const SignInAccount&, const SignInAccount&) = default;
};

}  // namespace Tarvelin::Core::Identity
