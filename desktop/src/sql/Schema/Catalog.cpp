/*
 * Collects the rows of a database's catalog by id and joins them in memory into one
 * DatabaseSchema. The Add methods and the row containers are filled first, in whatever order the
 * rows of different kinds arrive, because rows meet only when Build runs. Build needs the database
 * row, turns tables and modules into their final form in the recorded id order, and then gathers
 * the smaller lists. Descriptions and extended properties share one key of class, major id and
 * minor id, through which the builders find the texts of their own objects. Nothing here sorts, so
 * columns, indexes and parameters keep the order they were added in.
 */
#include "sql/Schema/Catalog.h"

#include "base/Error.h"

#include <QSet>
#include <QStringList>

namespace Tarvelin::Sql::Schema::SchemaReader {

namespace {

// The class numbers of SQL Server's extended properties. An id means nothing without its class, so
// lookups must use the same class the property row came with.
constexpr std::uint8_t DatabaseClass = 0;
constexpr std::uint8_t ObjectClass = 1;
constexpr std::uint8_t ParameterClass = 2;
constexpr std::uint8_t SchemaClass = 3;
constexpr std::uint8_t PrincipalClass = 4;
constexpr std::uint8_t TypeClass = 6;

// A property of this name becomes the description of its object and stays out of the property
// list.
const QString DescriptionProperty = QStringLiteral("MS_Description");
// A property of this name is dropped altogether.
const QString ToolsProperty = QStringLiteral("microsoft_database_tools_support");
// The module kind that makes BuildModules choose a view over a routine.
const QString ViewKind = QStringLiteral("VIEW");

// Folds one more value into a hash. The shifted seed makes the order count, so the ids (1, 2) and
// (2, 1) normally hash apart; the unsigned arithmetic may wrap without harm.
std::size_t Mix(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Takes the rows by const reference, so the catalog's own rows stay as they were.
template <class T>
SharedList<T> ListOf(const std::vector<T>& items) {
    return SharedList<T>(items);
}

// Every comma splits, nothing is trimmed or dropped; no events text gives no events.
std::vector<QString> SplitEvents(const std::optional<QString>& events) {
    if (!events) return {};
    // "INSERT,UPDATE" gives two events. A text that is present but empty gives one empty event,
    // unlike a missing text, which gives none.
    const QStringList parts = events->split(u',');
    return std::vector<QString>(parts.begin(), parts.end());
}

}  // namespace

// SQL Server numbers indexes within each table, so index 1 exists on many tables and the object id
// has to take part.
std::size_t IndexKeyHash::operator()(const IndexKey& key) const {
    return Mix(std::hash<std::int32_t>()(key.ObjectId), std::hash<std::int32_t>()(key.IndexId));
}

// The class is mixed in because ids of different classes can coincide: schema 5 and principal 5
// are different owners of properties.
std::size_t PropertyKeyHash::operator()(const PropertyKey& key) const {
    return Mix(Mix(std::hash<std::int32_t>()(key.MajorId), std::hash<std::int32_t>()(key.MinorId)), key.Class);
}

// The order of the calls for one table becomes its column order. The column id travels with the
// row because BuildTable needs it to look up the column's description and properties.
void Catalog::AddColumn(std::int32_t objectId, std::int32_t columnId, ColumnRow row) {
    Rows(Columns, objectId).emplace_back(columnId, std::move(row));
}

void Catalog::AddIndex(std::int32_t objectId, std::int32_t indexId, IndexRow row) {
    Rows(Indexes, objectId).emplace_back(indexId, std::move(row));
}

// Index columns are filed by object and index id and may come before or after their index. The
// order of the calls is the column order within the index.
void Catalog::AddIndexColumn(std::int32_t objectId, std::int32_t indexId, IndexColumn column) {
    Rows(IndexColumns, IndexKey{objectId, indexId}).push_back(std::move(column));
}

// Filed under the table that holds the key, with the constraint id kept beside the row so that
// BuildTable can find the column pairs.
void Catalog::AddForeignKey(std::int32_t constraintId, std::int32_t parentId, ForeignKeyRow row) {
    Rows(ForeignKeys, parentId).emplace_back(constraintId, std::move(row));
}

// One call adds one pair, so a key over two columns takes two calls, and their order sets the
// order on both sides.
void Catalog::AddForeignKeyColumn(std::int32_t constraintId, QString column, QString referencedColumn) {
    Rows(ForeignKeyColumns, constraintId).emplace_back(std::move(column), std::move(referencedColumn));
}

void Catalog::AddEdgeConnection(std::int32_t parentId, std::int32_t constraintId, EdgeConstraintRow row,
                                EdgeConnection connection) {
    // The constraint row comes again with each of its connections but is recorded only while no
    // connection is stored for it. The check must therefore stay ahead of the push below, or no
    // constraint would be recorded at all. Three calls for one constraint leave one row and three
    // connections.
    if (!EdgeConnections.contains(constraintId)) Rows(EdgeConstraints, parentId).emplace_back(constraintId, std::move(row));
    Rows(EdgeConnections, constraintId).push_back(std::move(connection));
}

// Kept apart from the table columns. ModuleColumns reads these rows for views, routines and table
// types alike.
void Catalog::AddModuleColumn(std::int32_t objectId, std::int32_t columnId, ColumnRow row) {
    Rows(ModuleColumnRows, objectId).emplace_back(columnId, std::move(row));
}

void Catalog::AddParameter(std::int32_t objectId, std::int32_t parameterId, ParameterRow row) {
    Rows(Parameters, objectId).emplace_back(parameterId, std::move(row));
}

// Sorts a property by its exact name into the descriptions, the bin or the property list. Because
// of this split a description has to be asked for through Description and does not turn up in
// PropertiesOf.
void Catalog::AddExtendedProperty(std::uint8_t propertyClass, std::int32_t majorId, std::int32_t minorId,
                                  const QString& name, const QString& value) {
    const PropertyKey key{majorId, minorId, propertyClass};
    if (name == DescriptionProperty) {
        // A second description for the same key replaces the first, while other properties pile up
        // in the list.
        Descriptions.insert_or_assign(key, value);
        return;
    }
    if (name == ToolsProperty) return;
    Rows(ExtendedProperties, key).push_back(ExtendedProperty{name, value});
}

// Gives no value when no description was recorded, which keeps a missing description distinct from
// one recorded as empty text.
std::optional<QString> Catalog::Description(std::uint8_t propertyClass, std::int32_t majorId,
                                            std::int32_t minorId) const {
    const auto found = Descriptions.find(PropertyKey{majorId, minorId, propertyClass});
    if (found == Descriptions.end()) return std::nullopt;
    return found->second;
}

SharedList<ExtendedProperty> Catalog::PropertiesOf(std::uint8_t propertyClass, std::int32_t majorId,
                                                   std::int32_t minorId) {
    return ListOf(Rows(ExtendedProperties, PropertyKey{majorId, minorId, propertyClass}));
}

// Fills only the fields listed here and leaves the others of ColumnInfo, such as the default and
// the identity seed, at their initial values. An object without column rows gives an empty list.
SharedList<ColumnInfo> Catalog::ModuleColumns(std::int32_t objectId) {
    std::vector<ColumnInfo> columns;
    for (const auto& [columnId, row] : Rows(ModuleColumnRows, objectId)) {
        ColumnInfo column;
        column.Name = row.Name;
        column.Type = row.Type;
        column.Nullable = row.Nullable;
        column.IsIdentity = row.IsIdentity;
        column.Collation = row.Collation;
        // A column's texts sit under its object's id with the column id as minor id: column 3 of
        // object 50 is looked up as class 1, major 50, minor 3. Minor id 0 means the object
        // itself.
        column.Description = Description(ObjectClass, objectId, columnId);
        column.ExtendedProperties = PropertiesOf(ObjectClass, objectId, columnId);
        columns.push_back(std::move(column));
    }
    return SharedList<ColumnInfo>(std::move(columns));
}

// Joins in two steps: the object id finds the table's columns, indexes, keys and constraints, and
// the index or constraint id then finds the columns or connections that belong to each.
TableInfo Catalog::BuildTable(std::int32_t objectId, const TableRow& row) {
    std::vector<ColumnInfo> columns;
    for (const auto& [columnId, c] : Rows(Columns, objectId)) {
        ColumnInfo column{
            .Name = c.Name,
            .Type = c.Type,
            .Nullable = c.Nullable,
            .IsIdentity = c.IsIdentity,
            .IdentitySeed = c.IdentitySeed,
            .IdentityIncrement = c.IdentityIncrement,
            .Computed = c.Computed,
            .IsPersisted = c.IsPersisted,
            .DefaultName = c.DefaultName,
            .Default = c.Default,
            .Collation = c.Collation,
            .IsRowGuid = c.IsRowGuid,
            .IsSparse = c.IsSparse,
            .Description = Description(ObjectClass, objectId, columnId),
            .ExtendedProperties = PropertiesOf(ObjectClass, objectId, columnId),
        };
        column.MaskingFunction = c.MaskingFunction;
        // The key alone decides whether a column counts as encrypted. A missing type or algorithm
        // becomes empty text and does not drop the encryption.
        if (c.EncryptionKey)
            column.Encryption = ColumnEncryption{*c.EncryptionKey, c.EncryptionType.value_or(QString()),
                                                 c.EncryptionAlgorithm.value_or(QString())};
        // Without a base type of its own the column takes its declared type, so BaseType has a
        // value for every table column.
        column.BaseType = c.BaseType ? c.BaseType : std::optional<QString>(c.Type);
        column.GeneratedAlways = c.GeneratedAlways;
        columns.push_back(std::move(column));
    }

    std::vector<IndexInfo> indexes;
    for (const auto& [indexId, i] : Rows(Indexes, objectId)) {
        indexes.push_back(IndexInfo{
            .Name = i.Name,
            .Type = i.Type,
            .IsUnique = i.IsUnique,
            .IsPrimaryKey = i.IsPrimaryKey,
            .IsUniqueConstraint = i.IsUniqueConstraint,
            .IsDisabled = i.IsDisabled,
            .Filter = i.Filter,
            .Columns = ListOf(Rows(IndexColumns, IndexKey{objectId, indexId})),
        });
    }

    std::vector<ForeignKeyInfo> foreignKeys;
    for (const auto& [constraintId, k] : Rows(ForeignKeys, objectId)) {
        // The two lists run in parallel: entry n of one refers to entry n of the other. Filling
        // both in the same pass keeps them equally long, so a pair must be added or left out as a
        // whole.
        std::vector<QString> from;
        std::vector<QString> to;
        for (const auto& [column, referenced] : Rows(ForeignKeyColumns, constraintId)) {
            from.push_back(column);
            to.push_back(referenced);
        }
        foreignKeys.push_back(ForeignKeyInfo{
            .Name = k.Name,
            .Columns = SharedList<QString>(std::move(from)),
            .ReferencedSchema = k.ReferencedSchema,
            .ReferencedTable = k.ReferencedTable,
            .ReferencedColumns = SharedList<QString>(std::move(to)),
            .OnDelete = k.OnDelete,
            .OnUpdate = k.OnUpdate,
            .IsDisabled = k.IsDisabled,
            .IsNotTrusted = k.IsNotTrusted,
        });
    }

    std::vector<EdgeConstraintInfo> edgeConstraints;
    for (const auto& [constraintId, e] : Rows(EdgeConstraints, objectId)) {
        edgeConstraints.push_back(EdgeConstraintInfo{
            .Name = e.Name,
            .Connections = ListOf(Rows(EdgeConnections, constraintId)),
            .OnDelete = e.OnDelete,
            .IsDisabled = e.IsDisabled,
        });
    }

    TableInfo table{
        .Schema = row.Schema,
        .Name = row.Name,
        .Kind = row.Kind,
        .Description = Description(ObjectClass, objectId, 0),
        .Created = row.Created,
        .Modified = row.Modified,
        .FileGroup = row.FileGroup,
        .IsMemoryOptimized = row.IsMemoryOptimized,
        .TemporalType = row.TemporalType,
        .HistoryTable = row.HistoryTable,
        .External = row.External,
        .Columns = SharedList<ColumnInfo>(std::move(columns)),
        .Indexes = SharedList<IndexInfo>(std::move(indexes)),
        .ForeignKeys = SharedList<ForeignKeyInfo>(std::move(foreignKeys)),
        .CheckConstraints = ListOf(Rows(CheckConstraints, objectId)),
        .EdgeConstraints = SharedList<EdgeConstraintInfo>(std::move(edgeConstraints)),
        .ExtendedProperties = PropertiesOf(ObjectClass, objectId, 0),
    };
    // Space figures are optional; a table without them keeps the initial value of its Space field.
    const auto space = Space.find(objectId);
    if (space != Space.end()) table.Space = space->second;
    return table;
}

ViewInfo Catalog::BuildView(std::int32_t objectId, const ModuleRow& row) {
    return ViewInfo{
        .Schema = row.Schema,
        .Name = row.Name,
        .Description = Description(ObjectClass, objectId, 0),
        .Created = row.Created,
        .Modified = row.Modified,
        .Definition = row.Definition,
        .IsSchemaBound = row.IsSchemaBound,
        .UsesAnsiNulls = row.UsesAnsiNulls,
        .UsesQuotedIdentifier = row.UsesQuotedIdentifier,
        .Columns = ModuleColumns(objectId),
        .ExtendedProperties = PropertiesOf(ObjectClass, objectId, 0),
    };
}

// Splits the parameter rows by id into the return type and the real parameters, which keep the
// order they were added in.
RoutineInfo Catalog::BuildRoutine(std::int32_t objectId, const ModuleRow& row) {
    std::optional<QString> returnType;
    std::vector<ParameterInfo> parameters;
    for (const auto& [parameterId, p] : Rows(Parameters, objectId)) {
        // Parameter 0 is a scalar function's return value, not a parameter.
        if (parameterId == 0) {
            // Once a return type is set, later rows with id 0 are ignored. A routine without such
            // a row ends with no return type.
            if (!returnType) returnType = p.Type;
        } else if (parameterId > 0) {
            // Ids below 0 match neither branch and are skipped. The description lookup uses the
            // parameter class, with the routine as major id and the parameter id as minor id.
            parameters.push_back(ParameterInfo{
                .Name = p.Name,
                .Type = p.Type,
                .IsOutput = p.IsOutput,
                .IsReadOnly = p.IsReadOnly,
                .Description = Description(ParameterClass, objectId, parameterId),
            });
        }
    }
    return RoutineInfo{
        .Schema = row.Schema,
        .Name = row.Name,
        .Kind = row.Kind,
        .Description = Description(ObjectClass, objectId, 0),
        .Created = row.Created,
        .Modified = row.Modified,
        .Definition = row.Definition,
        .IsSchemaBound = row.IsSchemaBound,
        .UsesAnsiNulls = row.UsesAnsiNulls,
        .UsesQuotedIdentifier = row.UsesQuotedIdentifier,
        .ExecuteAs = row.ExecuteAs,
        .ReturnType = returnType,
        .Parameters = SharedList<ParameterInfo>(std::move(parameters)),
        .Columns = ModuleColumns(objectId),
        .ExtendedProperties = PropertiesOf(ObjectClass, objectId, 0),
    };
}

DatabaseSchema Catalog::Build(const QString& server) {
    // Stops before anything is built. BuildProperties dereferences Database without a test of its
    // own and relies on this one.
    if (!Database) throw InvalidOperationError(QStringLiteral("The catalog query did not return the database."));

    std::vector<TableInfo> tables;
    // TableOrder sets the order of the result. Each id in it must have a row in Tables, because at
    // throws for an id it does not know.
    for (std::int32_t id : TableOrder) tables.push_back(BuildTable(id, Tables.at(id)));
    std::vector<ViewInfo> views;
    std::vector<RoutineInfo> routines;
    BuildModules(views, routines);
    std::vector<TriggerInfo> triggers = BuildTriggers();
    // Dependencies from anything but the built tables, views, routines and triggers are dropped.
    QSet<QString> knownNames;
    // The names have to be collected while the four lists are still whole, since the return
    // statement below moves them away.
    for (const TableInfo& table : tables) knownNames.insert(table.FullName());
    for (const ViewInfo& view : views) knownNames.insert(view.FullName());
    for (const RoutineInfo& routine : routines) knownNames.insert(routine.FullName());
    for (const TriggerInfo& trigger : triggers) knownNames.insert(trigger.FullName());
    std::vector<DependencyInfo> dependencies;
    // Only the referencing side is tested. A dependency that points at an unknown object is kept
    // as long as a known one refers to it.
    for (const DependencyInfo& dependency : Dependencies)
        if (knownNames.contains(dependency.Referencing)) dependencies.push_back(dependency);

    return DatabaseSchema{
        .Server = server,
        .Database = Database->Name,
        .Properties = BuildProperties(),
        .Schemas = SharedList<SchemaInfo>(BuildSchemas()),
        .Tables = SharedList<TableInfo>(std::move(tables)),
        .Views = SharedList<ViewInfo>(std::move(views)),
        .Routines = SharedList<RoutineInfo>(std::move(routines)),
        .Triggers = SharedList<TriggerInfo>(std::move(triggers)),
        .UserTypes = SharedList<UserTypeInfo>(BuildUserTypes()),
        .Sequences = SharedList<SequenceInfo>(BuildSequences()),
        .Synonyms = SharedList<SynonymInfo>(BuildSynonyms()),
        .Principals = SharedList<PrincipalInfo>(BuildPrincipals()),
        .Permissions = ListOf(Permissions),
        .Dependencies = SharedList<DependencyInfo>(std::move(dependencies)),
    };
}

DatabaseProperties Catalog::BuildProperties() {
    const DatabaseRow& database = *Database;
    // Properties of the database itself are looked up with 0 for both ids.
    return DatabaseProperties{
        .Collation = database.Collation,
        .CompatibilityLevel = database.CompatibilityLevel,
        .RecoveryModel = database.RecoveryModel,
        .Created = database.Created,
        .Edition = database.Edition,
        .ServiceObjective = database.ServiceObjective,
        .Description = Description(DatabaseClass, 0, 0),
        .Files = ListOf(Files),
        .ExtendedProperties = PropertiesOf(DatabaseClass, 0, 0),
        .Options = database.Options,
    };
}

std::vector<SchemaInfo> Catalog::BuildSchemas() {
    std::vector<SchemaInfo> schemas;
    // SchemaInfo is filled by position here, so a change to the order of its members must be
    // followed in this line.
    for (const SchemaRow& row : Schemas)
        schemas.push_back(SchemaInfo{row.Name, row.Owner, Description(SchemaClass, row.Id, 0),
                                     PropertiesOf(SchemaClass, row.Id, 0)});
    return schemas;
}

// One pass fills both lists, so views and routines each keep their relative order from
// ModuleOrder. Any kind other than exactly "VIEW" ends up as a routine, and an id without a row in
// Modules makes at throw.
void Catalog::BuildModules(std::vector<ViewInfo>& views, std::vector<RoutineInfo>& routines) {
    for (std::int32_t id : ModuleOrder) {
        const ModuleRow& row = Modules.at(id);
        if (row.Kind == ViewKind) views.push_back(BuildView(id, row));
        else routines.push_back(BuildRoutine(id, row));
    }
}

std::vector<TriggerInfo> Catalog::BuildTriggers() {
    std::vector<TriggerInfo> triggers;
    // A trigger is an object in its own right, so its description is found under its own id and
    // not under its parent's.
    for (const auto& [id, row] : Triggers) {
        triggers.push_back(TriggerInfo{
            .Schema = row.Schema,
            .Name = row.Name,
            .Parent = row.Parent,
            .Events = SharedList<QString>(SplitEvents(row.Events)),
            .IsInsteadOf = row.IsInsteadOf,
            .IsDisabled = row.IsDisabled,
            .Created = row.Created,
            .Modified = row.Modified,
            .Definition = row.Definition,
            .Description = Description(ObjectClass, id, 0),
        });
    }
    return triggers;
}

std::vector<UserTypeInfo> Catalog::BuildUserTypes() {
    std::vector<UserTypeInfo> userTypes;
    for (const auto& [id, row] : UserTypes) {
        // Two ids are in play: the columns of a table type hang on its separate table object id,
        // while the description uses the type's own id with the type class. A type without a table
        // object id gets an empty column list.
        userTypes.push_back(UserTypeInfo{
            .Schema = row.Schema,
            .Name = row.Name,
            .IsTableType = row.IsTableType,
            .BaseType = row.BaseType,
            .Nullable = row.Nullable,
            .Columns = row.TableObjectId ? ModuleColumns(*row.TableObjectId)
                                         : SharedList<ColumnInfo>(std::vector<ColumnInfo>()),
            .Description = Description(TypeClass, id, 0),
        });
    }
    return userTypes;
}

// Bounds, increment and cache are passed on as they were read, without any range check.
std::vector<SequenceInfo> Catalog::BuildSequences() {
    std::vector<SequenceInfo> sequences;
    for (const auto& [id, row] : Sequences) {
        sequences.push_back(SequenceInfo{
            .Schema = row.Schema,
            .Name = row.Name,
            .Type = row.Type,
            .Start = row.Start,
            .Increment = row.Increment,
            .Minimum = row.Minimum,
            .Maximum = row.Maximum,
            .IsCycling = row.IsCycling,
            .Cache = row.Cache,
            .Description = Description(ObjectClass, id, 0),
        });
    }
    return sequences;
}

std::vector<SynonymInfo> Catalog::BuildSynonyms() {
    std::vector<SynonymInfo> synonyms;
    // Filled by position like the schemas, so the order of SynonymInfo's members matters.
    for (const auto& [id, row] : Synonyms)
        synonyms.push_back(SynonymInfo{row.Schema, row.Name, row.Target, Description(ObjectClass, id, 0)});
    return synonyms;
}

std::vector<PrincipalInfo> Catalog::BuildPrincipals() {
    std::vector<PrincipalInfo> principals;
    for (const auto& [id, row] : Principals) {
        std::vector<QString> memberOf;
        std::vector<QString> members;
        // Each principal scans all the memberships. The two tests are independent because a role
        // can have members and belong to another role itself: the pair (readers, app) puts readers
        // into app's MemberOf and app into the Members of readers. Names are matched exactly,
        // including case.
        for (const auto& [role, member] : RoleMembers) {
            if (member == row.Name) memberOf.push_back(role);
            if (role == row.Name) members.push_back(member);
        }
        PrincipalInfo principal{
            .Name = row.Name,
            .Type = row.Type,
            .DefaultSchema = row.DefaultSchema,
            .AuthenticationType = row.AuthenticationType,
            .Created = row.Created,
            .MemberOf = SharedList<QString>(std::move(memberOf)),
            .Members = SharedList<QString>(std::move(members)),
            .Description = Description(PrincipalClass, id, 0),
        };
        principal.Login = row.Login;
        principals.push_back(std::move(principal));
    }
    return principals;
}

}  // namespace Tarvelin::Sql::Schema::SchemaReader
