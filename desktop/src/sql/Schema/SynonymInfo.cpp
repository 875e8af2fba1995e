/*
 * Builds the dotted name and the labelled text form of a synonym; the text form ends with the name
 * computed from the stored parts.
 */
#include "sql/Schema/SynonymInfo.h"

namespace Tarvelin::Sql::Schema {

QString SynonymInfo::FullName() const { return Schema + u'.' + Name; }

QString SynonymInfo::ToString() const {
    return TextForm("SynonymInfo")
        .Add("Schema", Schema)
        .Add("Name", Name)
        .Add("Target", Target)
        .Add("Description", Description)
        .Add("FullName", FullName())
        .Text();
}

}  // namespace Tarvelin::Sql::Schema
