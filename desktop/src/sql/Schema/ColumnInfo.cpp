/*
 * Gives a column and its encryption settings a labelled text by passing their members to a
 * TextForm in declaration order. Encryption is passed as one member, so its own fields are listed
 * in ColumnEncryption::ToString.
 */
#include "sql/Schema/ColumnInfo.h"

namespace Tarvelin::Sql::Schema {

QString ColumnEncryption::ToString() const {
    return TextForm("ColumnEncryption").Add("KeyName", KeyName).Add("Type", Type).Add("Algorithm", Algorithm).Text();
}

// No member is skipped by kind of column: a view's column passes its table-only members too, with
// their default or unset values.
QString ColumnInfo::ToString() const {
    return TextForm("ColumnInfo")
        .Add("Name", Name)
        .Add("Type", Type)
        .Add("Nullable", Nullable)
        .Add("IsIdentity", IsIdentity)
        .Add("IdentitySeed", IdentitySeed)
        .Add("IdentityIncrement", IdentityIncrement)
        .Add("Computed", Computed)
        .Add("IsPersisted", IsPersisted)
        .Add("DefaultName", DefaultName)
        .Add("Default", Default)
        .Add("Collation", Collation)
        .Add("IsRowGuid", IsRowGuid)
        .Add("IsSparse", IsSparse)
        .Add("Description", Description)
        .Add("ExtendedProperties", ExtendedProperties)
        .Add("MaskingFunction", MaskingFunction)
        .Add("Encryption", Encryption)
        .Add("BaseType", BaseType)
        .Add("GeneratedAlways", GeneratedAlways)
        .Text();
}

}  // namespace Tarvelin::Sql::Schema
