/*
 * Builds the record text of a catalogue entry; the output kind needs the namespace-qualified
 * ToString, because the member of that name hides it.
 */
#include "fill-rules/GeneratorInfo.h"

#include "base/RecordText.h"

namespace Tarvelin::Vellicor {

QString GeneratorInfo::ToString() const {
    return RecordText(u"GeneratorInfo")
        .Field(u"Key", Key)
        .Field(u"Label", Label)
        .Field(u"Group", Group)
        .Field(u"Output", Vellicor::ToString(Output))
        .Done();
}

}  // namespace Tarvelin::Vellicor
