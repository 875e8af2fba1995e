/*
 * Gives tables, their space figures and their external source a text form, and works out the
 * values that are not stored: full name, primary key, index space and unused space. The text forms
 * call these same methods, so a change to one of them also shows in the text. Nothing is cached,
 * and each call computes from the fields as they are then.
 */
#include "sql/Schema/TableInfo.h"

#include <algorithm>

namespace Tarvelin::Sql::Schema {

// The switch has no default label, so a compiler that checks switches can point out a new kind
// that has no name yet.
QString ToString(TableKind kind) {
    switch (kind) {
        case TableKind::Table: return QStringLiteral("Table");
        case TableKind::Node: return QStringLiteral("Node");
        case TableKind::Edge: return QStringLiteral("Edge");
        case TableKind::External: return QStringLiteral("External");
        case TableKind::FileTable: return QStringLiteral("FileTable");
    }
    // A value cast from a number outside the enumeration shows as that number.
    return QString::number(static_cast<std::int32_t>(kind));
}

// Used 200 and data 128 give 72; used 120 and data 128 give 0 instead of -8. The type is spelled
// out because the literal 0 is an int and std::max needs both arguments to have one type.
std::int64_t TableSpace::IndexKb() const { return std::max<std::int64_t>(UsedKb - DataKb, 0); }

std::int64_t TableSpace::UnusedKb() const { return std::max<std::int64_t>(ReservedKb - UsedKb, 0); }

QString TableSpace::ToString() const {
    return TextForm("TableSpace")
        .Add("Rows", Rows)
        .Add("ReservedKb", ReservedKb)
        .Add("UsedKb", UsedKb)
        .Add("DataKb", DataKb)
        .Add("IndexKb", IndexKb())
        .Add("UnusedKb", UnusedKb())
        .Text();
}

QString ExternalTableInfo::ToString() const {
    return TextForm("ExternalTableInfo")
        .Add("DataSource", DataSource)
        .Add("Location", Location)
        .Add("FileFormat", FileFormat)
        .Add("RemoteSchema", RemoteSchema)
        .Add("RemoteObject", RemoteObject)
        .Text();
}

QString TableInfo::FullName() const {
    // One allocation: a large schema names every table on every plan.
    QString name;
    // The 1 is for the dot: "dbo" and "Orders" reserve 3 + 1 + 6 = 10 characters.
    name.reserve(Schema.size() + 1 + Name.size());
    name.append(Schema).append(u'.').append(Name);
    return name;
}

// Returns a copy, so changing the result does not change Indexes; a table without a primary key
// gives none.
std::optional<IndexInfo> TableInfo::PrimaryKey() const {
    for (const IndexInfo& index : Indexes)
        if (index.IsPrimaryKey) return index;
    return std::nullopt;
}

QString TableInfo::ToString() const {
    return TextForm("TableInfo")
        .Add("Schema", Schema)
        .Add("Name", Name)
        .Add("Kind", Kind)
        .Add("Description", Description)
        .Add("Created", Created)
        .Add("Modified", Modified)
        .Add("FileGroup", FileGroup)
        .Add("IsMemoryOptimized", IsMemoryOptimized)
        .Add("TemporalType", TemporalType)
        .Add("HistoryTable", HistoryTable)
        .Add("External", External)
        .Add("Columns", Columns)
        .Add("Indexes", Indexes)
        .Add("ForeignKeys", ForeignKeys)
        .Add("CheckConstraints", CheckConstraints)
        .Add("EdgeConstraints", EdgeConstraints)
        .Add("ExtendedProperties", ExtendedProperties)
        .Add("Space", Space)
        .Add("FullName", FullName())
        .Add("PrimaryKey", PrimaryKey())
        .Text();
}

}  // namespace Tarvelin::Sql::Schema
