/*
 * Answers from the role alone whether a column is written, and renders the whole record as text,
 * stored fields first and the computed Name and IsWritten last.
 */
#include "fill-rules/ColumnFill.h"

#include "base/RecordText.h"

namespace Tarvelin::Vellicor {

bool ColumnFill::IsWritten() const {
    switch (Role) {
        case ColumnRole::Value:
        case ColumnRole::Identity:
        case ColumnRole::ForeignKey:
        case ColumnRole::Empty: return true;
        case ColumnRole::Default:
        case ColumnRole::Server: return false;
    }
    // Reached just for a number that names no role, which then counts as not written.
    return false;
}

QString ColumnFill::ToString() const {
    return RecordText(u"ColumnFill")
        .Field(u"Column", Column.ToString())
        .Field(u"Type", Type.ToString())
        .Field(u"Role", Vellicor::ToString(Role))
        .Field(u"Generator", Generator)
        .Field(u"Rule", Rule.ToString())
        .Field(u"Why", Why)
        .Field(u"Chosen", Chosen)
        .Field(u"Name", Name())
        .Field(u"IsWritten", IsWritten())
        .Done();
}

}  // namespace Tarvelin::Vellicor
