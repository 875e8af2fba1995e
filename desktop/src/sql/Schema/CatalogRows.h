/*
 * Holds the values that stand between reading the catalog and building the schema: plain structs
 * with no behaviour beyond text and comparison. Apart from SchemaRow, a row does not carry the id
 * it is filed under, and child data such as index columns sits in separate Catalog collections, so
 * a row alone does not tell which object it belongs to. The defaulted operator== compares member
 * by member, with case-sensitive strings, and treats an unset optional as different from an empty
 * string. Rows filed under different ids can therefore compare equal.
 */
#pragma once

#include "base/DateTime.h"
#include "sql/Schema/DatabaseProperties.h"
#include "sql/Schema/SchemaText.h"
#include "sql/Schema/SharedList.h"
#include "sql/Schema/TableInfo.h"

#include <QString>

#include <cstdint>
#include <optional>

// The rows of the catalog batch that need joining before they become schema values. The reader
// makes one per row; the catalog files them by object id and joins them when it builds the schema.
namespace Tarvelin::Sql::Schema {

struct DatabaseRow {
    QString Name;
    std::optional<QString> Collation;  // none on a server that gives none
    // One byte covers 0 to 255, which is enough for SQL Server levels such as 160;
    // DatabaseProperties keeps the level as a std::int32_t.
    std::uint8_t CompatibilityLevel = 0;
    QString RecoveryModel;
    DateTime Created;
    std::optional<QString> Edition;
    std::optional<QString> ServiceObjective;
    SharedList<DatabaseOption> Options;

    QString ToString() const;
    friend bool operator==(const DatabaseRow&, const DatabaseRow&) = default;
};

struct SchemaRow {
    std::int32_t Id = 0;
    QString Name;
    QString Owner;

    QString ToString() const;
    friend bool operator==(const SchemaRow&, const SchemaRow&) = default;
};

struct TableRow {
    QString Schema;
    QString Name;
    TableKind Kind = TableKind::Table;
    DateTime Created;
    DateTime Modified;
    std::optional<QString> FileGroup;
    bool IsMemoryOptimized = false;
    std::optional<QString> TemporalType;  // none on a server without temporal tables
    std::optional<QString> HistoryTable;
    std::optional<ExternalTableInfo> External;

    QString ToString() const;
    friend bool operator==(const TableRow&, const TableRow&) = default;
};

// A column of a table, or with fewer fields filled, of a view, table-valued function or table type.
struct ColumnRow {
    QString Name;
    QString Type;
    bool Nullable = false;
    bool IsIdentity = false;
    // Seed and increment are text, so the values of a decimal(38,0) identity fit even where they
    // pass the range of a 64-bit integer.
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
    // These three are separate here, but ColumnInfo carries them as one optional ColumnEncryption,
    // in which a type or algorithm that was not given is an empty string rather than an unset
    // optional.
    std::optional<QString> EncryptionType;
    std::optional<QString> EncryptionAlgorithm;
    std::optional<QString> EncryptionKey;
    std::optional<QString> BaseType;
    std::optional<QString> GeneratedAlways;

    QString ToString() const;
    friend bool operator==(const ColumnRow&, const ColumnRow&) = default;
};

struct IndexRow {
    QString Name;
    QString Type;
    // The flags overlap. In SQL Server a primary key's index has IsUnique and IsPrimaryKey set, a
    // unique constraint's has IsUnique and IsUniqueConstraint, and a plain unique index has
    // IsUnique alone. The four bools are neighbours, so reordering them would silently shift the
    // values of a positional initializer.
    bool IsUnique = false;
    bool IsPrimaryKey = false;
    bool IsUniqueConstraint = false;
    bool IsDisabled = false;
    std::optional<QString> Filter;

    QString ToString() const;
    friend bool operator==(const IndexRow&, const IndexRow&) = default;
};

struct ForeignKeyRow {
    QString Name;
    QString ReferencedSchema;
    QString ReferencedTable;
    QString OnDelete;
    QString OnUpdate;
    // Disabled and not trusted are separate states in SQL Server: a key switched back on without
    // checking the existing rows has IsDisabled false and IsNotTrusted true.
    bool IsDisabled = false;
    bool IsNotTrusted = false;

    QString ToString() const;
    friend bool operator==(const ForeignKeyRow&, const ForeignKeyRow&) = default;
};

// Describes the constraint without its clauses, which Catalog keeps as EdgeConnection values. Two
// clauses thus give one of these rows and two connections.
struct EdgeConstraintRow {
    QString Name;
    QString OnDelete;
    bool IsDisabled = false;

    QString ToString() const;
    friend bool operator==(const EdgeConstraintRow&, const EdgeConstraintRow&) = default;
};

// A view, procedure or function.
struct ModuleRow {
    QString Schema;
    QString Name;
    QString Kind;
    DateTime Created;
    DateTime Modified;
    // Unset when the server gives no source text, as SQL Server does for a module created WITH
    // ENCRYPTION.
    std::optional<QString> Definition;
    bool IsSchemaBound = false;
    bool UsesAnsiNulls = false;
    bool UsesQuotedIdentifier = false;
    std::optional<QString> ExecuteAs;

    QString ToString() const;
    friend bool operator==(const ModuleRow&, const ModuleRow&) = default;
};

struct ParameterRow {
    QString Name;
    QString Type;
    bool IsOutput = false;
    bool IsReadOnly = false;

    QString ToString() const;
    friend bool operator==(const ParameterRow&, const ParameterRow&) = default;
};

struct TriggerRow {
    // Schema and Parent are optional because a database-level DDL trigger in SQL Server belongs to
    // no schema and no table.
    std::optional<QString> Schema;
    QString Name;
    std::optional<QString> Parent;
    bool IsInsteadOf = false;
    bool IsDisabled = false;
    DateTime Created;
    DateTime Modified;
    std::optional<QString> Definition;
    // The order is by name, not by how the trigger was declared: one declared for INSERT, DELETE
    // lists DELETE first.
    std::optional<QString> Events;  // comma-separated, in event-name order

    QString ToString() const;
    friend bool operator==(const TriggerRow&, const TriggerRow&) = default;
};

struct UserTypeRow {
    QString Schema;
    QString Name;
    bool IsTableType = false;
    std::optional<QString> BaseType;
    bool Nullable = false;
    // SQL Server catalogues the columns of a table type under this object id, not under the user
    // type id, so it is the link from the type to its columns. An alias type has no such object.
    std::optional<std::int32_t> TableObjectId;

    QString ToString() const;
    friend bool operator==(const UserTypeRow&, const UserTypeRow&) = default;
};

struct SequenceRow {
    QString Schema;
    QString Name;
    QString Type;
    // The numbers stay text because a sequence may be decimal(38,0), whose bounds do not fit in 64
    // bits.
    QString Start;
    QString Increment;
    QString Minimum;
    QString Maximum;
    bool IsCycling = false;
    std::optional<QString> Cache;

    QString ToString() const;
    friend bool operator==(const SequenceRow&, const SequenceRow&) = default;
};

struct SynonymRow {
    QString Schema;
    QString Name;
    // The target is kept as text; SQL Server does not require the object it names to exist.
    QString Target;

    QString ToString() const;
    friend bool operator==(const SynonymRow&, const SynonymRow&) = default;
};

struct PrincipalRow {
    QString Name;
    QString Type;
    std::optional<QString> DefaultSchema;
    std::optional<QString> AuthenticationType;
    DateTime Created;
    std::optional<QString> Login;

    QString ToString() const;
    friend bool operator==(const PrincipalRow&, const PrincipalRow&) = default;
};

}  // namespace Tarvelin::Sql::Schema
