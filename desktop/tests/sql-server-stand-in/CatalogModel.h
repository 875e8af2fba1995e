#pragma once

#include "base/CellValue.h"
#include "base/DateTime.h"
#include "sql-server-stand-in/Engine.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A database's schema objects as the catalog views would show them, for tests that read a whole
// schema: every kind of object the schema reader asks about, with the values the views hold.
// Attached to a database with SetCatalogModel, it answers the catalog batch in place of the
// model derived from the stand-in's own tables.
namespace Tarvelin::StandIn {

// A type as sys.types and sys.columns describe it.
struct ModelType {
    QString Name = QStringLiteral("int");
    QString Schema = QStringLiteral("sys");
    bool IsUserDefined = false;
    std::optional<QString> AliasOf;  // the system type of an alias type
    std::int16_t MaxLength = 4;
    std::uint8_t Precision = 10;
    std::uint8_t Scale = 0;
};

struct ModelColumn {
    int Id = 1;
    QString Name;
    ModelType Type;
    bool Nullable = true;
    bool IsIdentity = false;
    std::optional<QString> IdentitySeed;
    std::optional<QString> IdentityIncrement;
    std::optional<QString> Computed;
    bool IsPersisted = false;
    std::optional<QString> DefaultName;
    std::optional<QString> Default;
    std::optional<QString> Collation;
    bool IsRowGuid = false;
    bool IsSparse = false;
    std::optional<QString> MaskingFunction;
    std::optional<QString> EncryptionType;
    std::optional<QString> EncryptionAlgorithm;
    std::optional<QString> EncryptionKey;
    std::optional<QString> GeneratedAlways;  // generated_always_type_desc when not NOT_APPLICABLE
    std::optional<int> GraphType;            // graph_type of the internal columns of node and edge tables
};

struct ModelIndexColumn {
    QString Column;
    bool IsDescending = false;
    bool IsIncluded = false;
};

struct ModelIndex {
    int Id = 1;
    QString Name;
    QString Type = QStringLiteral("NONCLUSTERED");
    bool IsUnique = false;
    bool IsPrimaryKey = false;
    bool IsUniqueConstraint = false;
    bool IsDisabled = false;
    std::optional<QString> Filter;
    std::vector<ModelIndexColumn> Columns;  // index_column_id order; keys take their key ordinal in it
};

struct ModelForeignKey {
    int Id = 0;
    QString Name;
    QString ReferencedSchema = QStringLiteral("dbo");
    QString ReferencedTable;
    std::vector<std::pair<QString, QString>> Columns;  // (column, referenced column) in constraint column order
    QString OnDelete = QStringLiteral("NO_ACTION");
    QString OnUpdate = QStringLiteral("NO_ACTION");
    bool IsDisabled = false;
    bool IsNotTrusted = false;
};

struct ModelCheck {
    QString Name;
    std::optional<QString> Column;
    QString Definition;
    bool IsDisabled = false;
};

struct ModelEdgeClause {
    QString FromSchema = QStringLiteral("dbo");
    QString FromTable;
    QString ToSchema = QStringLiteral("dbo");
    QString ToTable;
};

struct ModelEdgeConstraint {
    int Id = 0;
    QString Name;
    QString OnDelete = QStringLiteral("NO_ACTION");
    bool IsDisabled = false;
    std::vector<ModelEdgeClause> Clauses;  // clause number order
};

struct ModelExternal {
    QString DataSource;
    std::optional<QString> Location;
    std::optional<QString> FileFormat;
    std::optional<QString> RemoteSchema;
    std::optional<QString> RemoteObject;
};

// sys.partitions and sys.allocation_units summed.
struct ModelSpace {
    std::int64_t Rows = 0;
    std::int64_t TotalPages = 0;
    std::int64_t UsedPages = 0;
    std::int64_t DataPages = 0;
};

struct ModelTable {
    int Id = 0;
    QString Schema = QStringLiteral("dbo");
    QString Name;
    DateTime Created = DateTime::FromParts(2024, 1, 15, 9, 30, 0);
    DateTime Modified = DateTime::FromParts(2024, 1, 15, 9, 30, 0);
    std::optional<QString> FileGroup = QStringLiteral("PRIMARY");
    bool IsMemoryOptimized = false;
    std::optional<QString> TemporalType = QStringLiteral("NON_TEMPORAL_TABLE");
    std::optional<QString> HistoryTable;
    bool IsNode = false;
    bool IsEdge = false;
    bool IsFileTable = false;
    std::optional<ModelExternal> External;  // is_external with its source
    std::vector<ModelColumn> Columns;
    std::vector<ModelIndex> Indexes;
    std::vector<ModelForeignKey> ForeignKeys;
    std::vector<ModelCheck> Checks;
    std::vector<ModelEdgeConstraint> EdgeConstraints;
    std::optional<ModelSpace> Space;  // none: no partitions
};

struct ModelParameter {
    int Id = 0;  // 0 is a function's return value
    QString Name;
    ModelType Type;
    bool IsOutput = false;
    bool IsReadOnly = false;
};

// A view, procedure or function (sys.objects with its sys.sql_modules row).
struct ModelModule {
    int Id = 0;
    QString Schema = QStringLiteral("dbo");
    QString Name;
    QString Type = QStringLiteral("V");  // V, P, FN, IF, TF, PC, FS, FT, AF
    QString TypeDesc = QStringLiteral("VIEW");
    DateTime Created = DateTime::FromParts(2024, 1, 15, 9, 30, 0);
    DateTime Modified = DateTime::FromParts(2024, 1, 15, 9, 30, 0);
    bool HasSqlModule = true;  // CLR modules have none
    std::optional<QString> Definition;
    bool IsSchemaBound = false;
    bool UsesAnsiNulls = true;
    bool UsesQuotedIdentifier = true;
    std::optional<QString> ExecuteAs;
    std::vector<ModelColumn> Columns;  // of views and table-valued functions
    std::vector<ModelParameter> Parameters;
};

struct ModelTrigger {
    int Id = 0;
    QString Name;
    bool OnDatabase = false;  // parent class 0: no schema, no parent
    QString Schema = QStringLiteral("dbo");
    QString ParentTable;  // in the trigger's schema
    bool IsInsteadOf = false;
    bool IsDisabled = false;
    DateTime Created = DateTime::FromParts(2024, 1, 15, 9, 30, 0);
    DateTime Modified = DateTime::FromParts(2024, 1, 15, 9, 30, 0);
    std::optional<QString> Definition;
    QStringList Events;  // type_desc of sys.trigger_events
};

struct ModelUserType {
    int Id = 257;
    QString Schema = QStringLiteral("dbo");
    QString Name;
    bool IsTableType = false;
    QString SystemType = QStringLiteral("nvarchar");
    std::int16_t MaxLength = 0;
    std::uint8_t Precision = 0;
    std::uint8_t Scale = 0;
    bool Nullable = true;
    std::optional<int> TableObjectId;  // a table type's table object
    std::vector<ModelColumn> Columns;  // a table type's columns
};

struct ModelSequence {
    int Id = 0;
    QString Schema = QStringLiteral("dbo");
    QString Name;
    QString Type = QStringLiteral("bigint");
    QString Start = QStringLiteral("1");
    QString Increment = QStringLiteral("1");
    QString Minimum = QStringLiteral("-9223372036854775808");
    QString Maximum = QStringLiteral("9223372036854775807");
    bool IsCycling = false;
    bool IsCached = true;
    std::optional<int> CacheSize;
};

struct ModelSynonym {
    int Id = 0;
    QString Schema = QStringLiteral("dbo");
    QString Name;
    QString Target;
};

struct ModelPrincipal {
    int Id = 0;
    QString Name;
    QString Type = QStringLiteral("SQL_USER");
    std::optional<QString> DefaultSchema;
    std::optional<QString> AuthenticationType;
    DateTime Created = DateTime::FromParts(2024, 1, 15, 9, 30, 0);
    std::optional<QString> Login;  // SUSER_SNAME of its sid
    bool IsFixedRole = false;
};

struct ModelPermission {
    QString Grantee;
    QString Permission = QStringLiteral("SELECT");
    QString State = QStringLiteral("GRANT");
    int Class = 1;                  // 0 database, 1 object or column, 3 schema
    std::optional<QString> Target;  // schema.name of the object, or the schema
    std::optional<QString> Column;
};

struct ModelDependency {
    QString Referencing;  // schema.name
    std::optional<QString> ReferencedServer;
    std::optional<QString> ReferencedDatabase;
    std::optional<QString> ReferencedSchema;
    QString ReferencedName;
    std::optional<QString> ReferencedType;
};

struct ModelProperty {
    std::uint8_t Class = 1;
    int MajorId = 0;
    int MinorId = 0;
    QString Name;
    std::optional<QString> Value;
};

struct ModelFile {
    QString Name;
    QString Type = QStringLiteral("ROWS");
    std::optional<QString> FileGroup = QStringLiteral("PRIMARY");
    std::int64_t SizePages = 1024;
    std::int64_t MaxSizePages = -1;
    std::int64_t Growth = 8192;
    bool GrowthIsPercent = false;
};

struct ModelSchema {
    int Id = 1;
    QString Name = QStringLiteral("dbo");
    QString Owner = QStringLiteral("dbo");
};

// The 27 option columns of sys.databases the batch reads, in its order (NULL allowed).
std::array<CellValue, 27> DefaultDatabaseOptions();

struct ModelDatabase {
    bool HasRow = true;  // false: sys.databases gives no row for the database
    std::optional<QString> Collation = QStringLiteral("SQL_Latin1_General_CP1_CI_AS");
    std::uint8_t CompatibilityLevel = 160;
    QString RecoveryModel = QStringLiteral("FULL");
    DateTime Created = DateTime::FromParts(2024, 1, 15, 9, 0, 0);
    std::optional<QString> Edition;
    std::optional<QString> ServiceObjective;
    std::array<CellValue, 27> Options = DefaultDatabaseOptions();
};

// Faults of the catalog batch's answer.
struct ModelFaults {
    int ResultSets = -1;  // answer only the first n statements (-1: all)
    // The first row of a result set (1-based) gets NULL in one column.
    std::optional<std::pair<int, int>> NullCell;
};

struct CatalogModel {
    ModelDatabase Database;
    std::vector<ModelFile> Files;
    std::vector<ModelSchema> Schemas = {ModelSchema{}};
    std::vector<ModelTable> Tables;
    std::vector<ModelModule> Modules;
    std::vector<ModelTrigger> Triggers;
    std::vector<ModelUserType> UserTypes;
    std::vector<ModelSequence> Sequences;
    std::vector<ModelSynonym> Synonyms;
    std::vector<ModelPrincipal> Principals;
    std::vector<std::pair<QString, QString>> RoleMembers;  // (role, member)
    std::vector<ModelPermission> Permissions;
    std::vector<ModelDependency> Dependencies;
    std::vector<ModelProperty> Properties;
    bool HasEdgeConstraints = true;  // false: a server before sys.edge_constraints
    ModelFaults Faults;
};

// Attaches the model to the database (none: back to the model derived from its tables).
void SetCatalogModel(Catalog& catalog, const QString& database, std::shared_ptr<const CatalogModel> model);

// The catalog batch answered from the model of the session's database, statement by statement
// (each through the fault hook); nullopt when the text is not the catalog batch or the database
// has no model. A statement of another shape than the batch's fails with error 102.
std::optional<std::vector<Output>> AnswerFromCatalogModel(
    const QString& sql, Catalog& catalog, SessionData& session, const ServerProperties& properties,
    const std::function<std::optional<ServerError>(const QString& statement)>& fault);

}  // namespace Tarvelin::StandIn
