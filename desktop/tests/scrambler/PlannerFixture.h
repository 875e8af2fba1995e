/*
 * Fills schema records from plain vectors and maps and wraps the lists the way the planner takes
 * them. The results of Col and Index go into Table, and Options makes the choices that are passed
 * beside the schema. Fields without a parameter keep their defaults, so a test sets things like
 * Kind or IsIdentity on the returned copy before wrapping it further.
 */
#pragma once

// Schema records and options for the planner's tests: columns, keys, tables and the choices of
// a scramble, made the way the catalog reader makes them.

#include "scrambler/ScrambleOptions.h"
#include "sql/Schema/DatabaseSchema.h"

#include <map>
#include <vector>

namespace Tarvelin::Obscuron::PlannerFixture {

using namespace Tarvelin::Sql::Schema;

inline ColumnInfo Col(const QString& name, const QString& type, bool nullable = true) {
    ColumnInfo c;
    c.Name = name;
    c.Type = type;
    c.Nullable = nullable;
    return c;
}

inline IndexInfo Index(const QString& name, std::vector<QString> columns, bool primary, bool unique) {
    IndexInfo i;
    i.Name = name;
    i.Type = primary ? "CLUSTERED" : "NONCLUSTERED";
    i.IsPrimaryKey = primary;
    // A primary key is unique whatever the last argument says, so passing true, false still gives
    // a unique index.
    i.IsUnique = unique || primary;
    std::vector<IndexColumn> cols;
    for (auto& c : columns) cols.push_back(IndexColumn{c, false, false});
    i.Columns = Sql::Schema::SharedList<IndexColumn>(std::move(cols));
    return i;
}

inline TableInfo Table(const QString& schema, const QString& name, std::vector<ColumnInfo> columns,
                       std::vector<IndexInfo> indexes = {}, std::vector<ForeignKeyInfo> fks = {}) {
    TableInfo t;
    t.Schema = schema;
    t.Name = name;
    t.Columns = Sql::Schema::SharedList<ColumnInfo>(std::move(columns));
    t.Indexes = Sql::Schema::SharedList<IndexInfo>(std::move(indexes));
    t.ForeignKeys = Sql::Schema::SharedList<ForeignKeyInfo>(std::move(fks));
    return t;
}

inline ScrambleOptions Options(std::map<QString, std::map<QString, ColumnScramble>> tables,
                               int batch = ScrambleOptions::DefaultBatchSize) {
    auto map = std::make_shared<ScrambleOptions::TableMap>();
    for (auto& [name, columns] : tables) {
        auto cols = std::make_shared<TableScramble::ColumnMap>();
        for (auto& [c, s] : columns) cols->emplace(c, s);
        TableScramble ts;
        ts.Columns = cols;
        // Lookups in this map ignore case, so of two names that differ only in case emplace keeps
        // the first and drops the other.
        map->emplace(name, ts);
    }
    ScrambleOptions o;
    o.Tables = map;
    o.BatchSize = batch;
    return o;
}

}  // namespace Tarvelin::Obscuron::PlannerFixture
