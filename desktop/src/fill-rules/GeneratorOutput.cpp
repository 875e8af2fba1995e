/*
 * Gives the name of a generator's output kind for use in record text.
 */
#include "fill-rules/GeneratorOutput.h"

namespace Tarvelin::Vellicor {

QString ToString(GeneratorOutput output) {
    switch (output) {
        case GeneratorOutput::Text: return QStringLiteral("Text");
        case GeneratorOutput::Integer: return QStringLiteral("Integer");
        case GeneratorOutput::Decimal: return QStringLiteral("Decimal");
        case GeneratorOutput::Boolean: return QStringLiteral("Boolean");
        case GeneratorOutput::Date: return QStringLiteral("Date");
        case GeneratorOutput::Time: return QStringLiteral("Time");
        case GeneratorOutput::Guid: return QStringLiteral("Guid");
        case GeneratorOutput::Bytes: return QStringLiteral("Bytes");
        case GeneratorOutput::Any: return QStringLiteral("Any");
    }
    // Reached only by a value outside the enumerators: one cast from 9 comes out as "9". With no
    // default case above, a compiler can warn when a new enumerator lacks a name.
    return QString::number(static_cast<int>(output));
}

}  // namespace Tarvelin::Vellicor
