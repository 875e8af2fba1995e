/*
 * Builds the record text of the options, giving the table map only by its size, with a null map
 * counted as 0.
 */
#include "scrambler/ScrambleOptions.h"

#include "base/RecordText.h"

namespace Tarvelin::Obscuron {

using Tarvelin::RecordText;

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
