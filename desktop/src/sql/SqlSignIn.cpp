/*
 * Gives the text form of SqlSignIn, which SqlTarget::ToString uses.
 */
#include "sql/SqlSignIn.h"

namespace Tarvelin::Sql {

QString ToString(SqlSignIn signIn) {
    switch (signIn) {
        case SqlSignIn::Entra: return QStringLiteral("Entra");
        case SqlSignIn::Windows: return QStringLiteral("Windows");
        case SqlSignIn::SqlLogin: return QStringLiteral("SqlLogin");
    }
    // Reached only by values outside the enum: 7 gives "7".
    return QString::number(static_cast<int>(signIn));
}

}  // namespace Tarvelin::Sql
