/*
 * Builds the record text of a choice, nesting the text its rule gives of itself.
 */
#include "fill-rules/GeneratorChoice.h"

#include "base/RecordText.h"

namespace Tarvelin::Vellicor {

QString GeneratorChoice::ToString() const {
    return RecordText(u"GeneratorChoice")
        .Field(u"Generator", Generator)
        .Field(u"Rule", Rule.ToString())
        .Field(u"Why", Why)
        .Done();
}

}  // namespace Tarvelin::Vellicor
