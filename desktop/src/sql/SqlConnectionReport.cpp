/*
 * Renders a connection report as one line of text, in declaration order, with empty fields still
 * shown by name.
 */
#include "sql/SqlConnectionReport.h"

namespace Tarvelin::Sql {

QString SqlConnectionReport::ToString() const {
    return QStringLiteral("SqlConnectionReport { Server = ") + Server + QStringLiteral(", Database = ") + Database +
           QStringLiteral(", Login = ") + Login + QStringLiteral(", ProductVersion = ") + ProductVersion +
           QStringLiteral(", Edition = ") + Edition + QStringLiteral(" }");
}

}  // namespace Tarvelin::Sql
