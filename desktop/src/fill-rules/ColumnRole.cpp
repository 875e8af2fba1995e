/*
 * Names a role for text forms such as ColumnFill's.
 */
#include "fill-rules/ColumnRole.h"

namespace Tarvelin::Vellicor {

QString ToString(ColumnRole role) {
    switch (role) {
        case ColumnRole::Value: return QStringLiteral("Value");
        case ColumnRole::Identity: return QStringLiteral("Identity");
        case ColumnRole::ForeignKey: return QStringLiteral("ForeignKey");
        case ColumnRole::Default: return QStringLiteral("Default");
        case ColumnRole::Server: return QStringLiteral("Server");
        case ColumnRole::Empty: return QStringLiteral("Empty");
    }
    // A number cast in from outside the enum shows as itself, so 9 gives 9 and the call still
    // returns a text.
    return QString::number(static_cast<int>(role));
}

}  // namespace Tarvelin::Vellicor
