/*
 * Words the message of a missing or refused SQL login password and hands it, with the inner
 * failure, to the Error base.
 */
#include "sql/SqlPasswordRequiredException.h"

namespace Tarvelin::Sql {
namespace {

QString MessageFor(const QString& server, const QString& userName, bool refused) {
    if (refused) {
        return QStringLiteral("SQL Server refused the password for ") + userName + QStringLiteral(" on ") + server +
               QStringLiteral(". Enter it again.");
    }
    return QStringLiteral("Enter the password for ") + userName + QStringLiteral(" on ") + server + u'.';
}

}  // namespace

// The base is initialized before the fields, so MessageFor reads both texts before they are moved
// from.
SqlPasswordRequiredException::SqlPasswordRequiredException(QString server, QString userName, bool refused,
                                                           std::exception_ptr inner)
    : Error(MessageFor(server, userName, refused), std::move(inner)),
      server_(std::move(server)),
      userName_(std::move(userName)),
      refused_(refused) {}

}  // namespace Tarvelin::Sql
