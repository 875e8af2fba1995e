/*
 * Builds the text of check and edge constraints, and the dotted table names of an edge connection.
 */
#include "sql/Schema/ConstraintInfo.h"

namespace Tarvelin::Sql::Schema {

QString CheckConstraintInfo::ToString() const {
    return TextForm("CheckConstraintInfo")
        .Add("Name", Name)
        .Add("Column", Column)
        .Add("Definition", Definition)
        .Add("IsDisabled", IsDisabled)
        .Text();
}

// The parts are joined without quoting, so the result is not a unique key: schema "a.b" with table
// "c" and schema "a" with table "b.c" both give "a.b.c".
QString EdgeConnection::FromFullName() const { return FromSchema + u'.' + FromTable; }

QString EdgeConnection::ToFullName() const { return ToSchema + u'.' + ToTable; }

// Both full names are computed for the text only; operator== compares just the four stored parts.
QString EdgeConnection::ToString() const {
    return TextForm("EdgeConnection")
        .Add("FromSchema", FromSchema)
        .Add("FromTable", FromTable)
        .Add("ToSchema", ToSchema)
        .Add("ToTable", ToTable)
        .Add("FromFullName", FromFullName())
        .Add("ToFullName", ToFullName())
        .Text();
}

QString EdgeConstraintInfo::ToString() const {
    return TextForm("EdgeConstraintInfo")
        .Add("Name", Name)
        .Add("Connections", Connections)
        .Add("OnDelete", OnDelete)
        .Add("IsDisabled", IsDisabled)
        .Text();
}

}  // namespace Tarvelin::Sql::Schema
