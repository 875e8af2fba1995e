#include "scrambler/ScrambleOptions.h"

#include "fill-rules/RecordText.h"
#include "scrambler/ColumnScramble.h"
#include "scrambler/ScrambleRule.h"
#include "scrambler/TableScramble.h"

namespace Tarvelin::Obscuron {

using Vellicor::RecordText;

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

QString ColumnScramble::ToString() const {
    return RecordText(u"ColumnScramble")
        .Field(u"Rule", Obscuron::ToString(Rule))
        .Field(u"Generator", Generator)
        .Field(u"Value", Value)
        .Field(u"Keep", Keep)
        .Field(u"Percent", Percent)
        .Field(u"Days", Days)
        .Done();
}

QString TableScramble::ToString() const {
    return RecordText(u"TableScramble").Items(u"Columns", u"ColumnScramble", Columns ? Columns->size() : 0).Done();
}

QString ScrambleOptions::ToString() const {
    return RecordText(u"ScrambleOptions")
        .Items(u"Tables", u"TableScramble", Tables ? Tables->size() : 0)
        .Field(u"Seed", Seed)
        .Field(u"Locale", Locale)
        .Field(u"BatchSize", BatchSize)
        .Field(u"FireTriggers", FireTriggers)
        .Done();
}

}  // namespace Tarvelin::Obscuron
