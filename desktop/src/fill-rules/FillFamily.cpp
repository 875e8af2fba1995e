/*
 * Maps each family to its enumerator name through one switch over constant strings; FillType puts
 * the result in its own text form.
 */
#include "fill-rules/FillFamily.h"

namespace Tarvelin::Vellicor {

QString ToString(FillFamily family) {
    // Having no default label lets a compiler that checks enum switches point here when a family
    // is added.
    switch (family) {
        case FillFamily::Integer: return QStringLiteral("Integer");
        case FillFamily::Decimal: return QStringLiteral("Decimal");
        case FillFamily::Float: return QStringLiteral("Float");
        case FillFamily::Bit: return QStringLiteral("Bit");
        case FillFamily::Text: return QStringLiteral("Text");
        case FillFamily::Binary: return QStringLiteral("Binary");
        case FillFamily::Date: return QStringLiteral("Date");
        case FillFamily::DateTime: return QStringLiteral("DateTime");
        case FillFamily::DateTimeOffset: return QStringLiteral("DateTimeOffset");
        case FillFamily::Time: return QStringLiteral("Time");
        case FillFamily::Guid: return QStringLiteral("Guid");
        case FillFamily::Xml: return QStringLiteral("Xml");
        case FillFamily::Variant: return QStringLiteral("Variant");
        case FillFamily::RowVersion: return QStringLiteral("RowVersion");
        case FillFamily::Unsupported: return QStringLiteral("Unsupported");
    }
    // A value that matches no member, such as 20 from a cast, comes out as its number.
    return QString::number(static_cast<int>(family));
}

}  // namespace Tarvelin::Vellicor
