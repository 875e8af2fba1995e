#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Tarvelin::Core::Identity {

// The account a browser sign-in produced, enough to renew its tokens silently later. Its JSON is
// the whole content of account.json.
struct AuthenticationRecord {
    std::optional<QString> Username;
    std::optional<QString> Authority;
    std::optional<QString> HomeAccountId;
    std::optional<QString> TenantId;
    std::optional<QString> ClientId;
    QString Version = QStringLiteral("1.0");

    // One compact object: "username", "authority", "homeAccountId", "tenantId", "clientId",
    // "version", absent values as null.
    QByteArray Serialize() const;
    // Throws FormatError when the text is not JSON, InvalidOperationError when it is JSON but not
    // a record (not an object, or a member that is neither a string nor null).
    static AuthenticationRecord Deserialize(const QByteArray& utf8);

    friend bool operator==(const AuthenticationRecord&, const AuthenticationRecord&) = default;
};

}  // namespace Tarvelin::Core::Identity
