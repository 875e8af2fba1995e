/*
 * Writes a foreign key as text and builds the referenced table's two-part name, which the text
 * repeats as its last field.
 */
#include "sql/Schema/ForeignKeyInfo.h"

namespace Tarvelin::Sql::Schema {

// Names are joined raw, without brackets or escaping, so dbo and Orders give dbo.Orders.
QString ForeignKeyInfo::ReferencedFullName() const { return ReferencedSchema + u'.' + ReferencedTable; }

QString ForeignKeyInfo::ToString() const {
    return TextForm("ForeignKeyInfo")
        .Add("Name", Name)
        .Add("Columns", Columns)
        .Add("ReferencedSchema", ReferencedSchema)
        .Add("ReferencedTable", ReferencedTable)
        .Add("ReferencedColumns", ReferencedColumns)
        .Add("OnDelete", OnDelete)
        .Add("OnUpdate", OnUpdate)
        .Add("IsDisabled", IsDisabled)
        .Add("IsNotTrusted", IsNotTrusted)
        .Add("ReferencedFullName", ReferencedFullName())
        .Text();
}

}  // namespace Tarvelin::Sql::Schema
