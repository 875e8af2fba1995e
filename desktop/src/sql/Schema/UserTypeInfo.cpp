/*
 * Builds the dotted name and the labelled text form of a user-defined type; alias types and table
 * types share one layout, whichever fields are filled.
 */
#include "sql/Schema/UserTypeInfo.h"

namespace Tarvelin::Sql::Schema {

QString UserTypeInfo::FullName() const { return Schema + u'.' + Name; }

QString UserTypeInfo::ToString() const {
    return TextForm("UserTypeInfo")
        .Add("Schema", Schema)
        .Add("Name", Name)
        .Add("IsTableType", IsTableType)
        .Add("BaseType", BaseType)
        .Add("Nullable", Nullable)
        .Add("Columns", Columns)
        .Add("Description", Description)
        .Add("FullName", FullName())
        .Text();
}

}  // namespace Tarvelin::Sql::Schema
