/*
 * Builds the record text of a choice; Obscuron::ToString is qualified because the member of that
 * name hides it.
 */
#include "scrambler/ScrambleChoice.h"

#include "base/RecordText.h"

namespace Tarvelin::Obscuron {

QString ScrambleChoice::ToString() const {
    return RecordText(u"ScrambleChoice")
        .Field(u"Rule", Obscuron::ToString(Rule))
        .Field(u"Generator", Generator)
        .Field(u"Why", Why)
        .Done();
}

}  // namespace Tarvelin::Obscuron
