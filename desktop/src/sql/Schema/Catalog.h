#pragma once

#include "sql/Schema/CatalogRows.h"
#include "sql/Schema/DatabaseSchema.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Tarvelin::Sql::Schema::SchemaReader {

// An index of a table: (object id, index id).
struct IndexKey {
    std::int32_t ObjectId = 0;
    std::int32_t IndexId = 0;
    friend bool operator==(const IndexKey&, const IndexKey&) = default;
};

// What an extended property belongs to, in the server's terms: (major id, minor id, class).
struct PropertyKey {
    std::int32_t MajorId = 0;
    std::int32_t MinorId = 0;
    std::uint8_t Class = 0;
    friend bool operator==(const PropertyKey&, const PropertyKey&) = default;
};

struct IndexKeyHash {
    std::size_t operator()(const IndexKey& key) const;
};
struct PropertyKeyHash {
    std::size_t operator()(const PropertyKey& key) const;
};

// Collects the rows of the catalog batch, filed by the object id (or other key) they belong to, and
// joins them into one DatabaseSchema once every result set is read. Rows arrive in the order of
// each result set; every order in the built schema comes from these lists, never from the maps.
// Made, filled, built once and dropped within one schema read; not shared between threads.
class Catalog {
public:
    template <class T>
    using Map = std::unordered_map<std::int32_t, T>;
    template <class T>
    using MapOfLists = std::unordered_map<std::int32_t, std::vector<T>>;

    std::optional<DatabaseRow> Database;
    std::vector<DatabaseFile> Files;
    std::vector<SchemaRow> Schemas;
    Map<TableRow> Tables;
    std::vector<std::int32_t> TableOrder;
    MapOfLists<std::pair<std::int32_t, ColumnRow>> Columns;
    MapOfLists<std::pair<std::int32_t, IndexRow>> Indexes;
    std::unordered_map<IndexKey, std::vector<IndexColumn>, IndexKeyHash> IndexColumns;
    MapOfLists<std::pair<std::int32_t, ForeignKeyRow>> ForeignKeys;
    MapOfLists<std::pair<QString, QString>> ForeignKeyColumns;  // (column, referenced column)
    MapOfLists<CheckConstraintInfo> CheckConstraints;
    MapOfLists<std::pair<std::int32_t, EdgeConstraintRow>> EdgeConstraints;
    MapOfLists<EdgeConnection> EdgeConnections;
    Map<ModuleRow> Modules;
    std::vector<std::int32_t> ModuleOrder;
    MapOfLists<std::pair<std::int32_t, ColumnRow>> ModuleColumnRows;
    MapOfLists<std::pair<std::int32_t, ParameterRow>> Parameters;
    std::vector<std::pair<std::int32_t, TriggerRow>> Triggers;
    std::vector<std::pair<std::int32_t, UserTypeRow>> UserTypes;
    std::vector<std::pair<std::int32_t, SequenceRow>> Sequences;
    std::vector<std::pair<std::int32_t, SynonymRow>> Synonyms;
    std::vector<std::pair<std::int32_t, PrincipalRow>> Principals;
    std::vector<std::pair<QString, QString>> RoleMembers;  // (role name, member name)
    std::vector<PermissionInfo> Permissions;
    std::vector<DependencyInfo> Dependencies;
    std::unordered_map<PropertyKey, QString, PropertyKeyHash> Descriptions;
    std::unordered_map<PropertyKey, std::vector<ExtendedProperty>, PropertyKeyHash> ExtendedProperties;
    Map<TableSpace> Space;

    // The list stored under the key, stored empty first when there is none, so that a parent
    // without children gets an empty list.
    template <class MapType, class Key>
    static typename MapType::mapped_type& Rows(MapType& map, const Key& key) {
        return map[key];
    }

    void AddColumn(std::int32_t objectId, std::int32_t columnId, ColumnRow row);
    void AddIndex(std::int32_t objectId, std::int32_t indexId, IndexRow row);
    void AddIndexColumn(std::int32_t objectId, std::int32_t indexId, IndexColumn column);
    void AddForeignKey(std::int32_t constraintId, std::int32_t parentId, ForeignKeyRow row);
    void AddForeignKeyColumn(std::int32_t constraintId, QString column, QString referencedColumn);
    // A constraint with several clauses arrives once per clause; it is listed once, with one
    // connection per clause.
    void AddEdgeConnection(std::int32_t parentId, std::int32_t constraintId, EdgeConstraintRow row,
                           EdgeConnection connection);
    void AddModuleColumn(std::int32_t objectId, std::int32_t columnId, ColumnRow row);
    void AddParameter(std::int32_t objectId, std::int32_t parameterId, ParameterRow row);
    // MS_Description becomes the description (a later one replacing an earlier), the tools'
    // marker property is dropped, any other is listed. Names match exactly.
    void AddExtendedProperty(std::uint8_t propertyClass, std::int32_t majorId, std::int32_t minorId,
                             const QString& name, const QString& value);

    // Joins everything into a schema; the server text is the connection's data source. ServerInfo
    // is left unset. Throws InvalidOperationError when no database row arrived.
    DatabaseSchema Build(const QString& server);
    TableInfo BuildTable(std::int32_t objectId, const TableRow& row);
    ViewInfo BuildView(std::int32_t objectId, const ModuleRow& row);
    RoutineInfo BuildRoutine(std::int32_t objectId, const ModuleRow& row);
    // The columns of a view, table-valued function or table type, without any table-only member.
    SharedList<ColumnInfo> ModuleColumns(std::int32_t objectId);
    std::optional<QString> Description(std::uint8_t propertyClass, std::int32_t majorId, std::int32_t minorId) const;

private:
    // The steps of Build, each making one part of the schema from the rows.
    DatabaseProperties BuildProperties();
    std::vector<SchemaInfo> BuildSchemas();
    // Views and routines in the modules' order.
    void BuildModules(std::vector<ViewInfo>& views, std::vector<RoutineInfo>& routines);
    std::vector<TriggerInfo> BuildTriggers();
    std::vector<UserTypeInfo> BuildUserTypes();
    std::vector<SequenceInfo> BuildSequences();
    std::vector<SynonymInfo> BuildSynonyms();
    std::vector<PrincipalInfo> BuildPrincipals();

    SharedList<ExtendedProperty> PropertiesOf(std::uint8_t propertyClass, std::int32_t majorId, std::int32_t minorId);
};

}  // namespace Tarvelin::Sql::Schema::SchemaReader
