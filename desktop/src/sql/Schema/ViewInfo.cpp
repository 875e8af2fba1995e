/*
 * Builds the name and the labelled text form of a view, and derives from its definition whether it
 * is encrypted. Both derived values are computed on each call and close the text form.
 */
#include "sql/Schema/ViewInfo.h"

namespace Tarvelin::Sql::Schema {

QString ViewInfo::FullName() const { return Schema + u'.' + Name; }

// Tests presence, not content: a definition that is present but empty does not count as encrypted.
bool ViewInfo::IsEncrypted() const { return !Definition.has_value(); }

QString ViewInfo::ToString() const {
    return TextForm("ViewInfo")
        .Add("Schema", Schema)
        .Add("Name", Name)
        .Add("Description", Description)
        .Add("Created", Created)
        .Add("Modified", Modified)
        .Add("Definition", Definition)
        .Add("IsSchemaBound", IsSchemaBound)
        .Add("UsesAnsiNulls", UsesAnsiNulls)
        .Add("UsesQuotedIdentifier", UsesQuotedIdentifier)
        .Add("Columns", Columns)
        .Add("ExtendedProperties", ExtendedProperties)
        .Add("FullName", FullName())
        .Add("IsEncrypted", IsEncrypted())
        .Text();
}

}  // namespace Tarvelin::Sql::Schema
