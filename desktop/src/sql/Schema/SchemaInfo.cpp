/*
 * Writes one schema's record as text, with its extended properties reduced to a count.
 */
#include "sql/Schema/SchemaInfo.h"

namespace Tarvelin::Sql::Schema {

QString SchemaInfo::ToString() const {
    return TextForm("SchemaInfo")
        .Add("Name", Name)
        .Add("Owner", Owner)
        .Add("Description", Description)
        .Add("ExtendedProperties", ExtendedProperties)
        .Text();
}

}  // namespace Tarvelin::Sql::Schema
