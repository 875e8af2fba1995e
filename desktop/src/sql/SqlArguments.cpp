/*
 * Rejects missing or blank text arguments by throwing, with the parameter's name worked into the
 * message.
 */
#include "sql/SqlArguments.h"

#include "base/Text.h"

namespace Tarvelin::Sql::Detail {

QString WithParameter(const QString& message, const char* parameter) {
    return message + QStringLiteral(" (Parameter '") + QString::fromLatin1(parameter) + QStringLiteral("')");
}

void RequireText(const QString& value, const char* parameter) {
    // Null is tested first: a null QString also counts as empty, so the blank test alone could not
    // tell them apart.
    if (value.isNull()) throw ArgumentNullError(WithParameter(QStringLiteral("Value cannot be null."), parameter));
    if (Text::IsNullOrWhiteSpace(value)) {
        throw ArgumentError(WithParameter(
            QStringLiteral("The value cannot be an empty string or composed entirely of whitespace."), parameter));
    }
}

}  // namespace Tarvelin::Sql::Detail
