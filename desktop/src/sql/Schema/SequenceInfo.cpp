/*
 * Writes a sequence as text and builds its two-part name. The bounds and steps are already text,
 * so they pass through with no numeric conversion that could overflow.
 */
#include "sql/Schema/SequenceInfo.h"

namespace Tarvelin::Sql::Schema {

QString SequenceInfo::FullName() const { return Schema + u'.' + Name; }

QString SequenceInfo::ToString() const {
    return TextForm("SequenceInfo")
        .Add("Schema", Schema)
        .Add("Name", Name)
        .Add("Type", Type)
        .Add("Start", Start)
        .Add("Increment", Increment)
        .Add("Minimum", Minimum)
        .Add("Maximum", Maximum)
        .Add("IsCycling", IsCycling)
        .Add("Cache", Cache)
        .Add("Description", Description)
        .Add("FullName", FullName())
        .Text();
}

}  // namespace Tarvelin::Sql::Schema
