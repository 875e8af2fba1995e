#include "scrambler/ScrambleRule.h"

namespace Tarvelin::Obscuron {

QString ToString(ScrambleRule rule) {
    switch (rule) {
        case ScrambleRule::Keep: return QStringLiteral("Keep");
        case ScrambleRule::Fake: return QStringLiteral("Fake");
        case ScrambleRule::Shuffle: return QStringLiteral("Shuffle");
        case ScrambleRule::Mask: return QStringLiteral("Mask");
        case ScrambleRule::Null: return QStringLiteral("Null");
        case ScrambleRule::Fixed: return QStringLiteral("Fixed");
        case ScrambleRule::Noise: return QStringLiteral("Noise");
        case ScrambleRule::DateShift: return QStringLiteral("DateShift");
    }
    return QString::number(static_cast<int>(rule));
}

}  // namespace Tarvelin::Obscuron
