/*
 * Answers questions about one reference from its optional name parts and writes it as text, where
 * both derived answers follow the stored fields.
 */
#include "sql/Schema/DependencyInfo.h"

#include <QStringList>

namespace Tarvelin::Sql::Schema {

QString DependencyInfo::ReferencedFullName() const {
    QStringList parts;
    // The loop walks pointers, so no optional is copied. Database Sales, no schema and name Orders
    // give Sales.Orders, so the text alone can't tell which part is absent.
    for (const std::optional<QString>* part : {&ReferencedServer, &ReferencedDatabase, &ReferencedSchema})
        if (part->has_value()) parts.append(**part);
    parts.append(ReferencedName);
    return parts.join(u'.');
}

// Presence alone decides: a database part that is present but empty still counts.
bool DependencyInfo::IsExternal() const { return ReferencedServer.has_value() || ReferencedDatabase.has_value(); }

QString DependencyInfo::ToString() const {
    return TextForm("DependencyInfo")
        .Add("Referencing", Referencing)
        .Add("ReferencedServer", ReferencedServer)
        .Add("ReferencedDatabase", ReferencedDatabase)
        .Add("ReferencedSchema", ReferencedSchema)
        .Add("ReferencedName", ReferencedName)
        .Add("ReferencedType", ReferencedType)
        .Add("ReferencedFullName", ReferencedFullName())
        .Add("IsExternal", IsExternal())
        .Text();
}

}  // namespace Tarvelin::Sql::Schema
