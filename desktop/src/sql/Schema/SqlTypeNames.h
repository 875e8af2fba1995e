#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace Tarvelin::Sql::Schema {

// How the schema reader writes a SQL type: nvarchar(50), decimal(18,2), datetime2(7), dbo.Phone.
// Type names are matched exactly, as the server's catalog spells them.
class SqlTypeNames {
public:
    static const QStringList UnicodeLengthTypes;  // nvarchar, nchar: the length counts bytes, two per character
    static const QStringList LengthTypes;         // varchar, char, varbinary, binary
    static const QStringList PrecisionTypes;      // decimal, numeric
    static const QStringList ScaleTypes;          // datetime2, time, datetimeoffset

    // A user-defined type is schema.type; otherwise the type with the length, precision and scale
    // it is declared with. A maximum length of -1 is "max".
    static QString Format(const QString& type, const QString& schema, bool isUserDefined, std::int16_t maxLength,
                          std::uint8_t precision, std::uint8_t scale);
};

}  // namespace Tarvelin::Sql::Schema
