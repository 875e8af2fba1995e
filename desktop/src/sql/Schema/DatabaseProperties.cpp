/*
 * Gives the database, its files and its options a labelled text, passing their members to a
 * TextForm in declaration order.
 */
#include "sql/Schema/DatabaseProperties.h"

namespace Tarvelin::Sql::Schema {

QString DatabaseOption::ToString() const {
    return TextForm("DatabaseOption").Add("Name", Name).Add("Value", Value).Text();
}

// Growth can only be read together with GrowthIsPercent: 10 means ten per cent when the flag is
// true and ten megabytes when it is false, so the two must stay together in the text.
QString DatabaseFile::ToString() const {
    return TextForm("DatabaseFile")
        .Add("Name", Name)
        .Add("Type", Type)
        .Add("FileGroup", FileGroup)
        .Add("SizeMb", SizeMb)
        .Add("MaxSizeMb", MaxSizeMb)
        .Add("Growth", Growth)
        .Add("GrowthIsPercent", GrowthIsPercent)
        .Text();
}

QString DatabaseProperties::ToString() const {
    return TextForm("DatabaseProperties")
        .Add("Collation", Collation)
        .Add("CompatibilityLevel", CompatibilityLevel)
        .Add("RecoveryModel", RecoveryModel)
        .Add("Created", Created)
        .Add("Edition", Edition)
        .Add("ServiceObjective", ServiceObjective)
        .Add("Description", Description)
        .Add("Files", Files)
        .Add("ExtendedProperties", ExtendedProperties)
        .Add("Options", Options)
        .Text();
}

}  // namespace Tarvelin::Sql::Schema
