/*
 * Renders the list as record text: the entries only as a type name and count, the remembered
 * choices in full.
 */
#include "Tarvelin.Obscuron.Desktop/Services/ScrambleList.h"

#include "base/RecordText.h"

namespace Tarvelin::Obscuron::Desktop::Services {

QString ScrambleList::ToString() const {
    return RecordText(u"ScrambleList")
        .Items(u"Scrambles", u"SavedScramble", Scrambles.size())
        .Field(u"Scramble", Scramble ? Scramble->ToString() : QString())
        .Done();
}

}  // namespace Tarvelin::Obscuron::Desktop::Services
