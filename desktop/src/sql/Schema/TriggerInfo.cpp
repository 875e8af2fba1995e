/*
 * Builds the name and the labelled text form of a trigger, allowing for database triggers, which
 * have no schema.
 */
#include "sql/Schema/TriggerInfo.h"

namespace Tarvelin::Sql::Schema {

// Tests whether a schema is present, so a database trigger gets no leading dot: "dbo" and "Audit"
// give dbo.Audit, no schema gives Audit.
QString TriggerInfo::FullName() const { return Schema ? *Schema + u'.' + Name : Name; }

QString TriggerInfo::ToString() const {
    return TextForm("TriggerInfo")
        .Add("Schema", Schema)
        .Add("Name", Name)
        .Add("Parent", Parent)
        .Add("Events", Events)
        .Add("IsInsteadOf", IsInsteadOf)
        .Add("IsDisabled", IsDisabled)
        .Add("Created", Created)
        .Add("Modified", Modified)
        .Add("Definition", Definition)
        .Add("Description", Description)
        .Add("FullName", FullName())
        .Text();
}

}  // namespace Tarvelin::Sql::Schema
