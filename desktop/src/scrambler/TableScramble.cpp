/*
 * Renders a table's choices as text that gives only the column count, 0 for a null map.
 */
#include "scrambler/TableScramble.h"

#include "base/RecordText.h"

namespace Tarvelin::Obscuron {

using Tarvelin::RecordText;

QString TableScramble::ToString() const {
    return RecordText(u"TableScramble").Items(u"Columns", u"ColumnScramble", Columns ? Columns->size() : 0).Done();
}

}  // namespace Tarvelin::Obscuron
