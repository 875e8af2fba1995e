/*
 * Renders the two remembered choices as one line of record text, BackUp before ReadAfter.
 */
#include "Tarvelin.Obscuron.Desktop/Services/ScrambleDefaults.h"

#include "base/RecordText.h"

namespace Tarvelin::Obscuron::Desktop::Services {

QString ScrambleDefaults::ToString() const {
    return RecordText(u"ScrambleDefaults").Field(u"BackUp", BackUp).Field(u"ReadAfter", ReadAfter).Done();
}

}  // namespace Tarvelin::Obscuron::Desktop::Services
