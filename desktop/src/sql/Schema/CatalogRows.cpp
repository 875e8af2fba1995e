/*
 * Turns each catalog row type into labelled text, one ToString per struct. All of them take the
 * same path: a temporary TextForm gets the type's name, then one Add per field in declaration
 * order, and Text() yields the string, which is returned by value. None of them changes its row.
 * The field lists are kept by hand, while the defaulted operator== in the header picks up new
 * members by itself, so a field added there without an Add here takes part in comparison but is
 * missing from the text.
 */
#include "sql/Schema/CatalogRows.h"

namespace Tarvelin::Sql::Schema {

QString DatabaseRow::ToString() const {
    return TextForm("DatabaseRow")
        .Add("Name", Name)
        .Add("Collation", Collation)
        .Add("CompatibilityLevel", CompatibilityLevel)
        .Add("RecoveryModel", RecoveryModel)
        .Add("Created", Created)
        .Add("Edition", Edition)
        .Add("ServiceObjective", ServiceObjective)
        .Add("Options", Options)
        .Text();
}

// The id is printed because it is a member: Catalog keeps schemas in a plain list with no key
// beside them. Rows that Catalog maps from an id or pairs with one do not print that id.
QString SchemaRow::ToString() const {
    return TextForm("SchemaRow")
        .Add("Id", Id)
        .Add("Name", Name)
        .Add("Owner", Owner)
        .Text();
}

QString TableRow::ToString() const {
    return TextForm("TableRow")
        .Add("Schema", Schema)
        .Add("Name", Name)
        .Add("Kind", Kind)
        .Add("Created", Created)
        .Add("Modified", Modified)
        .Add("FileGroup", FileGroup)
        .Add("IsMemoryOptimized", IsMemoryOptimized)
        .Add("TemporalType", TemporalType)
        .Add("HistoryTable", HistoryTable)
        .Add("External", External)
        .Text();
}

// Neither the table's object id nor the column id is in the text. Two tables that each have an
// identical "Id int" column give the same string, so a message that must tell them apart has to
// add the key itself.
QString ColumnRow::ToString() const {
    return TextForm("ColumnRow")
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
        .Add("MaskingFunction", MaskingFunction)
        .Add("EncryptionType", EncryptionType)
        .Add("EncryptionAlgorithm", EncryptionAlgorithm)
        .Add("EncryptionKey", EncryptionKey)
        .Add("BaseType", BaseType)
        .Add("GeneratedAlways", GeneratedAlways)
        .Text();
}

QString IndexRow::ToString() const {
    return TextForm("IndexRow")
        .Add("Name", Name)
        .Add("Type", Type)
        .Add("IsUnique", IsUnique)
        .Add("IsPrimaryKey", IsPrimaryKey)
        .Add("IsUniqueConstraint", IsUniqueConstraint)
        .Add("IsDisabled", IsDisabled)
        .Add("Filter", Filter)
        .Text();
}

// The column pairs are not here. Catalog files them by constraint id in ForeignKeyColumns, so a
// one-column key and a two-column key can give the same text.
QString ForeignKeyRow::ToString() const {
    return TextForm("ForeignKeyRow")
        .Add("Name", Name)
        .Add("ReferencedSchema", ReferencedSchema)
        .Add("ReferencedTable", ReferencedTable)
        .Add("OnDelete", OnDelete)
        .Add("OnUpdate", OnUpdate)
        .Add("IsDisabled", IsDisabled)
        .Add("IsNotTrusted", IsNotTrusted)
        .Text();
}

QString EdgeConstraintRow::ToString() const {
    return TextForm("EdgeConstraintRow")
        .Add("Name", Name)
        .Add("OnDelete", OnDelete)
        .Add("IsDisabled", IsDisabled)
        .Text();
}

// Definition is handed over whole, not as a length or an extract, so this call works on the full
// source of the view, procedure or function.
QString ModuleRow::ToString() const {
    return TextForm("ModuleRow")
        .Add("Schema", Schema)
        .Add("Name", Name)
        .Add("Kind", Kind)
        .Add("Created", Created)
        .Add("Modified", Modified)
        .Add("Definition", Definition)
        .Add("IsSchemaBound", IsSchemaBound)
        .Add("UsesAnsiNulls", UsesAnsiNulls)
        .Add("UsesQuotedIdentifier", UsesQuotedIdentifier)
        .Add("ExecuteAs", ExecuteAs)
        .Text();
}

QString ParameterRow::ToString() const {
    return TextForm("ParameterRow")
        .Add("Name", Name)
        .Add("Type", Type)
        .Add("IsOutput", IsOutput)
        .Add("IsReadOnly", IsReadOnly)
        .Text();
}

QString TriggerRow::ToString() const {
    return TextForm("TriggerRow")
        .Add("Schema", Schema)
        .Add("Name", Name)
        .Add("Parent", Parent)
        .Add("IsInsteadOf", IsInsteadOf)
        .Add("IsDisabled", IsDisabled)
        .Add("Created", Created)
        .Add("Modified", Modified)
        .Add("Definition", Definition)
        .Add("Events", Events)
        .Text();
}

// TableObjectId is a member of the row and is printed; the id that Catalog pairs with the row in
// UserTypes is not.
QString UserTypeRow::ToString() const {
    return TextForm("UserTypeRow")
        .Add("Schema", Schema)
        .Add("Name", Name)
        .Add("IsTableType", IsTableType)
        .Add("BaseType", BaseType)
        .Add("Nullable", Nullable)
        .Add("TableObjectId", TableObjectId)
        .Text();
}

QString SequenceRow::ToString() const {
    return TextForm("SequenceRow")
        .Add("Schema", Schema)
        .Add("Name", Name)
        .Add("Type", Type)
        .Add("Start", Start)
        .Add("Increment", Increment)
        .Add("Minimum", Minimum)
        .Add("Maximum", Maximum)
        .Add("IsCycling", IsCycling)
        .Add("Cache", Cache)
        .Text();
}

QString SynonymRow::ToString() const {
    return TextForm("SynonymRow")
        .Add("Schema", Schema)
        .Add("Name", Name)
        .Add("Target", Target)
        .Text();
}

// Role membership is not part of a principal's row; Catalog holds it by name in RoleMembers.
QString PrincipalRow::ToString() const {
    return TextForm("PrincipalRow")
        .Add("Name", Name)
        .Add("Type", Type)
        .Add("DefaultSchema", DefaultSchema)
        .Add("AuthenticationType", AuthenticationType)
        .Add("Created", Created)
        .Add("Login", Login)
        .Text();
}

}  // namespace Tarvelin::Sql::Schema
