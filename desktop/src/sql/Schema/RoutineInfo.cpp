/*
 * Writes routines and their parameters as text and derives the two-part name and the procedure
 * test from stored fields. A routine's text gives only the number of its parameters and columns; a
 * parameter's details come from its own ToString.
 */
#include "sql/Schema/RoutineInfo.h"

namespace Tarvelin::Sql::Schema {

QString ParameterInfo::ToString() const {
    return TextForm("ParameterInfo")
        .Add("Name", Name)
        .Add("Type", Type)
        .Add("IsOutput", IsOutput)
        .Add("IsReadOnly", IsReadOnly)
        .Add("Description", Description)
        .Text();
}

QString RoutineInfo::FullName() const { return Schema + u'.' + Name; }

// Looks anywhere in the kind, so SQL_STORED_PROCEDURE and CLR_STORED_PROCEDURE both match while
// SQL_SCALAR_FUNCTION doesn't.
bool RoutineInfo::IsProcedure() const { return Kind.contains(QStringLiteral("PROCEDURE"), Qt::CaseSensitive); }

QString RoutineInfo::ToString() const {
    return TextForm("RoutineInfo")
        .Add("Schema", Schema)
        .Add("Name", Name)
        .Add("Kind", Kind)
        .Add("Description", Description)
        .Add("Created", Created)
        .Add("Modified", Modified)
        .Add("Definition", Definition)
        .Add("IsSchemaBound", IsSchemaBound)
        .Add("UsesAnsiNulls", UsesAnsiNulls)
        .Add("UsesQuotedIdentifier", UsesQuotedIdentifier)
        .Add("ExecuteAs", ExecuteAs)
        .Add("ReturnType", ReturnType)
        .Add("Parameters", Parameters)
        .Add("Columns", Columns)
        .Add("ExtendedProperties", ExtendedProperties)
        .Add("FullName", FullName())
        .Add("IsProcedure", IsProcedure())
        .Text();
}

}  // namespace Tarvelin::Sql::Schema
