/*
 * Renders a scrambled table as one line of record text, handing over the two lists by element
 * count only.
 */
#include "scrambler/ScrambledTable.h"

#include "base/RecordText.h"

namespace Tarvelin::Obscuron {

QString ScrambledTable::ToString() const {
    return RecordText(u"ScrambledTable")
        .Field(u"Table", Table)
        .Field(u"Rows", Rows)
        .Items(u"Columns", u"String", Columns.size())
        .Items(u"Notes", u"String", Notes.size())
        .Done();
}

}  // namespace Tarvelin::Obscuron
