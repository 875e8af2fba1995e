/*
 * Splits an index's single column list into key and included columns, tells clustered indexes by
 * their type text, and writes both record types as text. The split is worked out again on each
 * call, also when the text is made.
 */
#include "sql/Schema/IndexInfo.h"

namespace Tarvelin::Sql::Schema {

namespace {

// Copies the matching columns in list order, so key order survives the split.
std::vector<IndexColumn> ColumnsWhereIncluded(const SharedList<IndexColumn>& columns, bool included) {
    std::vector<IndexColumn> picked;
    for (const IndexColumn& column : columns)
        if (column.IsIncluded == included) picked.push_back(column);
    return picked;
}

}  // namespace

QString IndexColumn::ToString() const {
    return TextForm("IndexColumn")
        .Add("Name", Name)
        .Add("IsDescending", IsDescending)
        .Add("IsIncluded", IsIncluded)
        .Text();
}

std::vector<IndexColumn> IndexInfo::KeyColumns() const { return ColumnsWhereIncluded(Columns, false); }

std::vector<IndexColumn> IndexInfo::IncludedColumns() const { return ColumnsWhereIncluded(Columns, true); }

// The match must be at the start, because NONCLUSTERED also contains CLUSTERED.
bool IndexInfo::IsClustered() const { return Type.startsWith(QStringLiteral("CLUSTERED"), Qt::CaseSensitive); }

// All three column lists show as counts: two key columns and one included give 3, 2 and 1.
QString IndexInfo::ToString() const {
    return TextForm("IndexInfo")
        .Add("Name", Name)
        .Add("Type", Type)
        .Add("IsUnique", IsUnique)
        .Add("IsPrimaryKey", IsPrimaryKey)
        .Add("IsUniqueConstraint", IsUniqueConstraint)
        .Add("IsDisabled", IsDisabled)
        .Add("Filter", Filter)
        .Add("Columns", Columns)
        .Add("KeyColumns", KeyColumns())
        .Add("IncludedColumns", IncludedColumns())
        .Add("IsClustered", IsClustered())
        .Text();
}

}  // namespace Tarvelin::Sql::Schema
