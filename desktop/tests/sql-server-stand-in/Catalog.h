#pragma once

#include "base/CellValue.h"
#include "sql-server-stand-in/SqlType.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Tarvelin::StandIn {

struct ColumnDef {
    QString Name;
    SqlType Type;
    bool Nullable = true;
    bool Identity = false;
    std::int64_t IdentitySeed = 1;
    std::int64_t IdentityIncrement = 1;
    friend bool operator==(const ColumnDef&, const ColumnDef&) = default;
};

// Primary keys and unique constraints give error 2627 on a duplicate, unique indexes 2601.
enum class KeyKind { PrimaryKey,
                     UniqueConstraint,
                     UniqueIndex };

struct KeyDef {
    QString Name;
    KeyKind Kind = KeyKind::PrimaryKey;
    QStringList Columns;
    friend bool operator==(const KeyDef&, const KeyDef&) = default;
};

// A trigger of the table (same schema). It does nothing but record that it fired.
struct TriggerDef {
    QString Name;
    bool Enabled = true;
    friend bool operator==(const TriggerDef&, const TriggerDef&) = default;
};

struct TableDef {
    QString Schema = QStringLiteral("dbo");
    QString Name;
    std::vector<ColumnDef> Columns;
    std::vector<KeyDef> Keys;
    std::vector<TriggerDef> Triggers;
    friend bool operator==(const TableDef&, const TableDef&) = default;
};

using Row = std::vector<CellValue>;

// Asks the processor for a text's header and first characters ahead of their use: in a large
// table each text is its own allocation, long out of the cache. A hint; nothing is read.
inline void FetchAhead(const QString& text) {
    __builtin_prefetch(reinterpret_cast<const char*>(text.constData()) - sizeof(QArrayData), 1);
}
inline void FetchAhead(const CellValue& value) {
    if (auto* text = std::get_if<QString>(&value)) FetchAhead(*text);
}

// Frees rows or texts front to back, fetching those a few places ahead, so that freeing a
// large table or log does not wait on memory value by value. Leaves them empty.
void ReleaseRows(std::vector<Row>& rows);
void ReleaseTexts(std::vector<QString>& texts);

// An ordered index of a unique key: the positions of the table's rows sorted by the key's
// columns (CompareValues, column by column), ties in row order. Never changed once built:
// a change of the rows makes a new one, so copies of a table can share it.
struct KeyIndex {
    std::vector<int> Columns;        // positions of the key's columns, in key order
    std::vector<std::size_t> Order;  // row positions in key order
};

struct Table {
    Table() = default;
    Table(const Table&) = default;
    Table(Table&&) = default;
    Table& operator=(const Table&) = default;
    Table& operator=(Table&&) = default;
    ~Table() { ReleaseRows(Rows); }

    TableDef Def;
    std::vector<Row> Rows;
    std::int64_t NextIdentity = 1;
    bool IdentityUsed = false;
    QString Database;
    bool Temporary = false;
    int ObjectId = 0;  // as sys.tables would number it

    int ColumnIndex(const QString& name) const;  // -1 when missing; ignores case
    int IdentityColumn() const;
    const KeyDef* PrimaryKey() const;
    // The ordered index of Def.Keys[key], built on first use and kept while the rows stay as they
    // are. The catalog's Insert and Update keep it; whoever else changes Rows calls RowsChanged().
    const KeyIndex& Index(std::size_t key) const;
    // The index of the primary key, or null when the table has none.
    const KeyIndex* PrimaryIndex() const;
    void RowsChanged() { Indexes.clear(); }

    // Built indexes by key position (null: not built); see Index().
    mutable std::vector<std::shared_ptr<const KeyIndex>> Indexes;
    // 'dbo.Person' as SQL Server names the object in its messages.
    QString ObjectName() const { return Def.Schema + QLatin1Char('.') + Def.Name; }
};

// One firing of a trigger, as the tests read them back.
struct TriggerFiring {
    QString Trigger;  // schema.name
    QString Table;    // schema.name
    QString Event;    // INSERT, UPDATE or DELETE
    int Rows = 0;
    friend bool operator==(const TriggerFiring&, const TriggerFiring&) = default;
};

struct CatalogModel;  // CatalogModel.h

struct DatabaseInfo {
    QString Name;
    int Id = 0;
    bool Online = true;
    std::map<QString, std::shared_ptr<Table>> Tables;  // key: lower-case schema.name
    // Schema objects for the catalog batch; none: derived from the tables.
    std::shared_ptr<const CatalogModel> Model;
};

// Where a table lives, for the undo of a transaction.
struct TableSlot {
    bool Temporary = false;
    QString Database;  // lower-case; empty for temporary tables
    QString Key;       // lower-case schema.name or #name
    friend bool operator<(const TableSlot& a, const TableSlot& b) {
        if (a.Temporary != b.Temporary) return a.Temporary < b.Temporary;
        if (a.Database != b.Database) return a.Database < b.Database;
        return a.Key < b.Key;
    }
};

// New values for some columns of some rows of a table: a value for each of Columns (in their
// order) for each of Rows, row after row. Flat, so that an update of many rows makes no copy of
// their other columns.
//
// Or, with Source set, no values of their own: the new value of Columns[k] in row r is the cell
// SourceColumns[k] of the source's row SourceRows[r], already of the column's type (an update
// from a staged copy of the table, which would otherwise copy each value twice). The source is
// another table and stays as it is.
struct CellChanges {
    std::vector<int> Columns;
    std::vector<std::size_t> Rows;
    std::vector<CellValue> Values;
    const Table* Source = nullptr;
    std::vector<int> SourceColumns;
    std::vector<std::size_t> SourceRows;

    // The new value of Columns[k] in row r.
    const CellValue& Value(std::size_t r, std::size_t k) const {
        return Source ? Source->Rows[SourceRows[r]][static_cast<std::size_t>(SourceColumns[k])]
                      : Values[r * Columns.size() + k];
    }
};

// The earlier values of the cells an update replaced, for a rollback. Cell i (row i / width of
// Rows, column i % width of Columns) held Texts[i], or, where Others names i, that value: the
// replaced cells are mostly texts, and a text takes half the room of a value.
struct ReplacedCells {
    std::vector<int> Columns;
    std::vector<std::size_t> Rows;
    std::vector<QString> Texts;
    std::vector<std::pair<std::size_t, CellValue>> Others;  // ascending by cell
};

// What the open transaction did to one table, for a rollback. Inserts and updates are logged
// against the table itself, so that a transaction over a large table costs the rows it changed,
// not a copy of the table; any other change keeps the whole table as it was.
struct TableUndo {
    bool Existed = true;         // false: made in the transaction, so a rollback drops it
    std::optional<Table> Whole;  // the table as it was, once a change other than an insert or update came
    // Otherwise: the table itself (kept alive should it be dropped), how many rows it had (inserts
    // only append), its indexes and identity then, and the earlier values of the cells each
    // update replaced, oldest first.
    std::shared_ptr<Table> Live;
    std::size_t RowCount = 0;
    std::vector<std::shared_ptr<const KeyIndex>> Indexes;
    std::int64_t NextIdentity = 1;
    bool IdentityUsed = false;
    std::vector<ReplacedCells> Replaced;
};

// The per-connection state the database needs: temporary tables and the open transaction.
struct SessionData {
    int Spid = 51;
    QString Login;
    QString Database = QStringLiteral("master");
    std::map<QString, std::shared_ptr<Table>> TempTables;  // key: lower-case #name
    int TranCount = 0;
    std::uint64_t TransactionId = 0;  // the descriptor; 0 outside a transaction
    // How to put back each table the transaction changed, as it was before the first change.
    std::map<TableSlot, TableUndo> Undo;
    bool XactAbort = false;
    bool NoCount = false;
    bool FmtOnly = false;
    const Table* IdentityInsert = nullptr;  // the table SET IDENTITY_INSERT ... ON names
    std::int64_t RowCount = 0;
};

// The server's databases. Every operation takes the one lock, so sessions on several threads
// see each statement whole.
class Catalog {
public:
    Catalog();

    std::recursive_mutex& Mutex() { return mutex_; }

    // Test set-up and inspection (they take the lock themselves).
    void CreateDatabase(const QString& name, bool online = true);
    QStringList DatabaseNames() const;
    void CreateTable(const QString& database, const TableDef& def);
    // Inserts as given (identity values taken as they are), checking keys and nullability.
    void InsertRows(const QString& database, const QString& schema, const QString& table, const std::vector<Row>& rows);
    std::vector<Row> Rows(const QString& database, const QString& schema, const QString& table) const;
    std::optional<TableDef> Definition(const QString& database, const QString& schema, const QString& table) const;
    std::vector<TriggerFiring> TriggerFirings() const;
    void ClearTriggerFirings();

    // Used by the statement engine with the lock held.
    DatabaseInfo* FindDatabase(const QString& name);
    const DatabaseInfo* FindDatabase(const QString& name) const;
    std::vector<const DatabaseInfo*> Databases() const;
    std::shared_ptr<Table> FindTable(SessionData& s, const QString& database, const QString& schema, const QString& name);
    // The table ready to change: its state before the transaction is kept whole for a rollback.
    Table& Modify(SessionData& s, Table& table);
    void AddTable(SessionData& s, std::shared_ptr<Table> table);
    void DropTable(SessionData& s, Table& table);
    void RecordFiring(TriggerFiring firing);

    // Inserts rows already converted to the table's types; identity columns take generated
    // values unless keepIdentity. Fires enabled triggers when fireTriggers. All or nothing.
    void Insert(SessionData& s, Table& table, std::vector<Row> rows, bool keepIdentity, bool fireTriggers);
    // Sets the cells of the changes (values already converted to the columns' types; of a column
    // named twice, the later value stands), checking nullability, lengths and keys; fires UPDATE
    // triggers. All or nothing. A key none of whose values change is neither checked nor re-indexed.
    void Update(SessionData& s, Table& table, CellChanges changes);

    void Begin(SessionData& s);
    void Commit(SessionData& s);
    void Rollback(SessionData& s);
    // Drops the session's temporary tables (end of connection).
    void EndSession(SessionData& s);

    std::uint64_t NextTransactionId() { return ++lastTransactionId_; }

private:
    TableSlot SlotOf(const Table& table) const;
    // The log of inserts and updates of the table in the open transaction, begun on first use;
    // null outside a transaction or when the table's rollback does not need one (kept whole or
    // made in the transaction).
    TableUndo* Log(SessionData& s, Table& table);
    // The table as it was when the log began: its rows and indexes put back, its identity too.
    static void Revert(Table& table, TableUndo& log);
    // Nullability and lengths of rows about to be written (error 515, 2628).
    void CheckValues(const Table& table, const std::vector<const Row*>& rows, bool inserting) const;
    // The same for one value of column c; fullName is the table's database.schema.name.
    static void CheckValue(const Table& table, std::size_t c, const CellValue& value, bool inserting, const QString& fullName);
    // Every key of the table over `count` rows, row(i) giving each (errors 2627, 2601): the smallest
    // duplicated value is reported, from the later of its first two rows.
    void CheckKeys(const Table& table, std::size_t count, const std::function<const Row&(std::size_t)>& row,
                   const std::vector<std::size_t>& keys) const;
    void FireTriggers(const Table& table, const QString& event, int rows);

    mutable std::recursive_mutex mutex_;
    std::map<QString, DatabaseInfo> databases_;  // key: lower-case name
    std::vector<TriggerFiring> firings_;
    std::uint64_t lastTransactionId_ = 0;
    int nextDatabaseId_ = 1;
    int nextObjectId_ = 581577110;
};

QString LowerKey(const QString& schema, const QString& name);

}  // namespace Tarvelin::StandIn
