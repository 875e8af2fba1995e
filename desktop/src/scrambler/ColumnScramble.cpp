/*
 * Writes one column's choice as record text.
 */
#include "scrambler/ColumnScramble.h"

#include "base/RecordText.h"

namespace Tarvelin::Obscuron {

using Tarvelin::RecordText;

QString ColumnScramble::ToString() const {
    // The namespace is spelled out because the member ToString would hide the free one that takes
    // a rule.
    return RecordText(u"ColumnScramble")
        .Field(u"Rule", Obscuron::ToString(Rule))
        .Field(u"Generator", Generator)
        .Field(u"Value", Value)
        .Field(u"Keep", Keep)
        .Field(u"Percent", Percent)
        .Field(u"Days", Days)
        .Done();
}

}  // namespace Tarvelin::Obscuron
