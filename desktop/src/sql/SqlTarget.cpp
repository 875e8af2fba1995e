#include "sql/SqlTarget.h"

#include <QHash>

namespace Tarvelin::Sql {

QString SqlTarget::ToString() const {
    return QStringLiteral("SqlTarget { Server = ") + Server + QStringLiteral(", Database = ") + Database +
           QStringLiteral(", SignIn = ") + Sql::ToString(SignIn) + QStringLiteral(", TrustServerCertificate = ") +
           (TrustServerCertificate ? QStringLiteral("True") : QStringLiteral("False")) +
           QStringLiteral(", UserName = ") + UserName.value_or(QString()) + QStringLiteral(" }");
}

std::size_t qHash(const SqlTarget& target, std::size_t seed) noexcept {
    // A missing user name and an empty one are different targets, so the hash tells them apart.
    return qHashMulti(seed, target.Server, target.Database, static_cast<int>(target.SignIn),
                      target.TrustServerCertificate, target.UserName.has_value(), target.UserName.value_or(QString()));
}

}  // namespace Tarvelin::Sql
