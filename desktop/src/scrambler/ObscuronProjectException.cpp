/*
 * Builds the message for a refused project file and keeps its reason and position for callers.
 */
#include "scrambler/ObscuronProjectException.h"

namespace Tarvelin::Obscuron {

// The base is built before the members, so Compose reads `reason` before it is moved from.
ObscuronProjectException::ObscuronProjectException(const QString& path, QString reason, std::optional<int> line,
                                                   std::optional<int> column, std::exception_ptr cause)
    : Error(Compose(path, reason, line, column), cause), reason_(std::move(reason)), line_(line), column_(column) {}

QString ObscuronProjectException::Compose(const QString& path, const QString& reason, std::optional<int> line,
                                          std::optional<int> column) {
    // A missing column is shown as 1; a column without a line is left out.
    if (line) {
        return path + QStringLiteral(" line ") + QString::number(*line) + QStringLiteral(", column ") +
               QString::number(column.value_or(1)) + QStringLiteral(": ") + reason;
    }
    return path + QStringLiteral(": ") + reason;
}

}  // namespace Tarvelin::Obscuron
