/*
 * Writes a whole database schema as one text, in the order of the Add calls. Lists appear as
 * element type and count, so the text stays short however many tables there are, while nested
 * records give their own text.
 */
#include "sql/Schema/DatabaseSchema.h"

namespace Tarvelin::Sql::Schema {

QString DatabaseSchema::ToString() const {
    return TextForm("DatabaseSchema")
        .Add("Server", Server)
        .Add("Database", Database)
        .Add("Properties", Properties)
        .Add("Schemas", Schemas)
        .Add("Tables", Tables)
        .Add("Views", Views)
        .Add("Routines", Routines)
        .Add("Triggers", Triggers)
        .Add("UserTypes", UserTypes)
        .Add("Sequences", Sequences)
        .Add("Synonyms", Synonyms)
        .Add("Principals", Principals)
        .Add("Permissions", Permissions)
        .Add("Dependencies", Dependencies)
        .Add("ServerInfo", ServerInfo)
        .Text();
}

}  // namespace Tarvelin::Sql::Schema
