/*
 * Writes principals and permissions as text and tells roles from users by the type text alone. The
 * role and member lists show only as counts, so the names in them don't appear.
 */
#include "sql/Schema/PrincipalInfo.h"

namespace Tarvelin::Sql::Schema {

// DATABASE_ROLE and APPLICATION_ROLE match, SQL_USER doesn't; the case must match too.
bool PrincipalInfo::IsRole() const { return Type.endsWith(QStringLiteral("_ROLE"), Qt::CaseSensitive); }

QString PrincipalInfo::ToString() const {
    return TextForm("PrincipalInfo")
        .Add("Name", Name)
        .Add("Type", Type)
        .Add("DefaultSchema", DefaultSchema)
        .Add("AuthenticationType", AuthenticationType)
        .Add("Created", Created)
        .Add("MemberOf", MemberOf)
        .Add("Members", Members)
        .Add("Description", Description)
        .Add("Login", Login)
        .Add("IsRole", IsRole())
        .Text();
}

QString PermissionInfo::ToString() const {
    return TextForm("PermissionInfo")
        .Add("Grantee", Grantee)
        .Add("Permission", Permission)
        .Add("State", State)
        .Add("Class", Class)
        .Add("Target", Target)
        .Add("Column", Column)
        .Text();
}

}  // namespace Tarvelin::Sql::Schema
