#pragma once

#include "sql/Schema/DatabaseSchema.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace Tarvelin::Assistant {

// The schema as compact text facts for the model, the selected object and what it links to
// first, and the lookup of an object by a name the model or the user typed. Pure functions.
class SchemaObjects {
public:
    // The descriptions in Order, as many as fit within the maximum less 175 characters (the first
    // that does not fit ends the list), then a note counting the ones left out; trimmed at the end.
    static QString Describe(const Sql::Schema::DatabaseSchema& schema, const std::optional<QString>& selection,
                            int maximum);
    // Every table, view and routine described: the selected ones first, then those linked to them
    // by a foreign key or a dependency (one level), then the rest, each group in schema order.
    static std::vector<QString> Order(const Sql::Schema::DatabaseSchema& schema,
                                      const std::optional<QString>& selection);
    // The full name of the first entry of Names that the name matches, after trimming blanks and
    // brackets around it; none when nothing is left or nothing matches.
    static std::optional<QString> Find(const Sql::Schema::DatabaseSchema& schema, const QString& name);
    // Every table, view, routine, trigger, user type, sequence and synonym as (full name, kind),
    // kinds in that order, each in schema order.
    static std::vector<std::pair<QString, QString>> Names(const Sql::Schema::DatabaseSchema& schema);
    // Ignoring case: the full name is the name, ends with "." and the name, or is the name
    // without its brackets.
    static bool Matches(const QString& fullName, const QString& name);

    static QString Table(const Sql::Schema::TableInfo& table);
    static QString Column(const Sql::Schema::ColumnInfo& column);
    static QString View(const Sql::Schema::ViewInfo& view);
    static QString Routine(const Sql::Schema::RoutineInfo& routine);
    // Nothing for a blank description, else ': "' + the trimmed description + '"'.
    static QString Describe(const std::optional<QString>& description);
};

}  // namespace Tarvelin::Assistant
