/*
 * Builds the type text a column or parameter would be declared with, choosing by type name which
 * of length, precision and scale go in the brackets.
 */
#include "sql/Schema/SqlTypeNames.h"

namespace Tarvelin::Sql::Schema {

// Names are matched exactly, in lower case. These lists are filled during static initialization,
// so Format must not be called from another file's static initializer.
const QStringList SqlTypeNames::UnicodeLengthTypes = {QStringLiteral("nvarchar"), QStringLiteral("nchar")};
const QStringList SqlTypeNames::LengthTypes = {QStringLiteral("varchar"), QStringLiteral("char"),
                                               QStringLiteral("varbinary"), QStringLiteral("binary")};
const QStringList SqlTypeNames::PrecisionTypes = {QStringLiteral("decimal"), QStringLiteral("numeric")};
const QStringList SqlTypeNames::ScaleTypes = {QStringLiteral("datetime2"), QStringLiteral("time"),
                                              QStringLiteral("datetimeoffset")};

QString SqlTypeNames::Format(const QString& type, const QString& schema, bool isUserDefined, std::int16_t maxLength,
                             std::uint8_t precision, std::uint8_t scale) {
    // Goes first, so a user type named like a built-in one is never given a length.
    if (isUserDefined) return schema + u'.' + type;
    const QString max = QStringLiteral("max");
    if (UnicodeLengthTypes.contains(type, Qt::CaseSensitive)) {
        // The length counts bytes, two per character: 100 gives nvarchar(50). The -1 for max is
        // tested before halving, since -1 / 2 is 0.
        return type + u'(' + (maxLength == -1 ? max : QString::number(maxLength / 2)) + u')';
    }
    if (LengthTypes.contains(type, Qt::CaseSensitive)) {
        // Here bytes are the declared length, so 50 gives varchar(50).
        return type + u'(' + (maxLength == -1 ? max : QString::number(maxLength)) + u')';
    }
    if (PrecisionTypes.contains(type, Qt::CaseSensitive)) {
        return type + u'(' + QString::number(precision) + u',' + QString::number(scale) + u')';
    }
    if (ScaleTypes.contains(type, Qt::CaseSensitive)) return type + u'(' + QString::number(scale) + u')';
    // Types in none of the lists, such as int, stay bare whatever numbers came with them.
    return type;
}

}  // namespace Tarvelin::Sql::Schema
