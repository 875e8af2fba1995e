/*
 * Stores databases, tables and rows in memory and carries out inserts and updates with key checks,
 * error messages and transactions in the style of SQL Server. Tables are found by lower-cased
 * names, and temporary ones live in the session rather than in the catalog. Insert and Update
 * check values and keys first, then have Log note how the table stood, and only then change rows
 * and key indexes. Rollback plays those notes back, or puts back the whole copy that Modify keeps.
 * FindTable, Insert and Rollback take no lock themselves, because InsertRows and EndSession call
 * them with the mutex already held.
 */
#include "sql-server-stand-in/Catalog.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace Tarvelin::StandIn {

// A temporary table is keyed by name alone, so its schema plays no part; otherwise an empty schema
// counts as dbo. An empty schema with "People" gives "dbo.people", and "#Work" gives "#work".
QString LowerKey(const QString& schema, const QString& name) {
    if (name.startsWith(QLatin1Char('#'))) return name.toLower();
    return (schema.isEmpty() ? QStringLiteral("dbo") : schema).toLower() + QLatin1Char('.') + name.toLower();
}

// Ignores case, as the table keys do, and gives the first match, or -1 when no column has the
// name.
int Table::ColumnIndex(const QString& name) const {
    for (std::size_t i = 0; i < Def.Columns.size(); ++i)
        if (Def.Columns[i].Name.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

// A result of -1 means that the table has no identity column; CreateTable and Insert test for it
// before they use the position.
int Table::IdentityColumn() const {
    for (std::size_t i = 0; i < Def.Columns.size(); ++i)
        if (Def.Columns[i].Identity) return static_cast<int>(i);
    return -1;
}

// The pointer leads into Def.Keys, so it holds only as long as that list is left unchanged.
const KeyDef* Table::PrimaryKey() const {
    for (const auto& k : Def.Keys)
        if (k.Kind == KeyKind::PrimaryKey) return &k;
    return nullptr;
}

// The order matters, because ids are handed out as databases are created and SQL Server numbers
// these four in the same order.
Catalog::Catalog() {
    for (const char* name : {"master", "tempdb", "model", "msdb"}) CreateDatabase(QString::fromLatin1(name));
}

void Catalog::CreateDatabase(const QString& name, bool online) {
    std::lock_guard lock(mutex_);
    // The lookup adds an entry if there is none, and an id of 0 marks one just added. Creating a
    // database again, in whatever case, therefore keeps its id and tables and changes only the
    // spelling and the online state.
    auto& db = databases_[name.toLower()];
    if (db.Id == 0) db.Id = nextDatabaseId_++;
    db.Name = name;
    db.Online = online;
}

QStringList Catalog::DatabaseNames() const {
    std::lock_guard lock(mutex_);
    QStringList names;
    for (const auto& [key, db] : databases_) names << db.Name;
    return names;
}

// Takes no lock, since CreateTable calls it while holding the mutex. The result points at the
// catalog's own entry, not at a copy.
DatabaseInfo* Catalog::FindDatabase(const QString& name) {
    auto it = databases_.find(name.toLower());
    return it == databases_.end() ? nullptr : &it->second;
}

const DatabaseInfo* Catalog::FindDatabase(const QString& name) const {
    auto it = databases_.find(name.toLower());
    return it == databases_.end() ? nullptr : &it->second;
}

// Sorted by id, which is the order of first creation. The pointers lead to the catalog's own
// entries, and no lock is taken here.
std::vector<const DatabaseInfo*> Catalog::Databases() const {
    std::vector<const DatabaseInfo*> all;
    for (const auto& [key, db] : databases_) all.push_back(&db);
    std::sort(all.begin(), all.end(), [](auto* a, auto* b) { return a->Id < b->Id; });
    return all;
}

// Frees the rows in two stages of prefetching, so that memory is on its way before it is needed.
// At row 0 the cell array of row 16 is requested and the cells of row 8 are read for FetchAhead;
// from row 8 on, the array read this way was itself requested eight steps before.
void ReleaseRows(std::vector<Row>& rows) {
    constexpr std::size_t Ahead = 8;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i + 2 * Ahead < rows.size()) __builtin_prefetch(rows[i + 2 * Ahead].data());
        if (i + Ahead < rows.size())
            for (const CellValue& value : rows[i + Ahead]) FetchAhead(value);
        // Swapping with an empty row gives the storage back at once, where clear() would keep the
        // capacity.
        Row().swap(rows[i]);
    }
    std::vector<Row>().swap(rows);
}

// One stage of fetching is enough here, because the QString objects lie in the vector itself and
// only their characters are elsewhere.
void ReleaseTexts(std::vector<QString>& texts) {
    constexpr std::size_t Ahead = 8;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i + Ahead < texts.size()) FetchAhead(texts[i + Ahead]);
        texts[i] = QString();
    }
    std::vector<QString>().swap(texts);
}

// Throws if the database is unknown. A table already stored under the same key is replaced, and
// nothing is logged for a rollback.
void Catalog::CreateTable(const QString& database, const TableDef& def) {
    std::lock_guard lock(mutex_);
    auto* db = FindDatabase(database);
    if (!db) throw std::invalid_argument("no such database");
    auto table = std::make_shared<Table>();
    table->Def = def;
    table->Database = db->Name;
    table->ObjectId = nextObjectId_;
    nextObjectId_ += 16000;
    int identity = table->IdentityColumn();
    // Insert hands out NextIdentity before adding the increment, so the first row gets the seed
    // itself: with seed 1 and increment 1 it gets 1, and 2 is next.
    if (identity >= 0) table->NextIdentity = def.Columns[identity].IdentitySeed;
    db->Tables[LowerKey(def.Schema, def.Name)] = table;
}

// Fills a table outside any client session: the blank session has no transaction, so nothing is
// logged, and no temporary tables, so a # name is not found. Identity values that are given are
// kept, and triggers do not fire.
void Catalog::InsertRows(const QString& database, const QString& schema, const QString& table,
                         const std::vector<Row>& rows) {
    std::lock_guard lock(mutex_);
    SessionData none;
    none.Database = database;
    auto t = FindTable(none, database, schema, table);
    if (!t) throw std::invalid_argument("no such table");
    // The rows are all converted before Insert is called, so a row of the wrong width throws while
    // the table is still untouched.
    std::vector<Row> converted;
    for (const auto& row : rows) {
        if (row.size() != t->Def.Columns.size()) throw std::invalid_argument("row width differs from the table");
        Row r;
        for (std::size_t i = 0; i < row.size(); ++i) r.push_back(ConvertTo(row[i], t->Def.Columns[i].Type));
        converted.push_back(std::move(r));
    }
    Insert(none, *t, std::move(converted), true, false);
}

// Returns a copy made under the lock, which later changes to the table do not affect. An unknown
// database or table gives an empty list, just like a table without rows; Definition tells the two
// apart.
std::vector<Row> Catalog::Rows(const QString& database, const QString& schema, const QString& table) const {
    std::lock_guard lock(mutex_);
    auto* db = FindDatabase(database);
    if (!db) return {};
    auto it = db->Tables.find(LowerKey(schema, table));
    if (it == db->Tables.end()) return {};
    return it->second->Rows;
}

std::optional<TableDef> Catalog::Definition(const QString& database, const QString& schema, const QString& table) const {
    std::lock_guard lock(mutex_);
    auto* db = FindDatabase(database);
    if (!db) return std::nullopt;
    auto it = db->Tables.find(LowerKey(schema, table));
    if (it == db->Tables.end()) return std::nullopt;
    return it->second->Def;
}

std::vector<TriggerFiring> Catalog::TriggerFirings() const {
    std::lock_guard lock(mutex_);
    return firings_;
}

void Catalog::ClearTriggerFirings() {
    std::lock_guard lock(mutex_);
    firings_.clear();
}

// A # name is looked up in the session alone and the database argument is ignored. Otherwise an
// empty database means the session's current one. The shared pointer keeps the table alive for the
// caller even if it is dropped meanwhile.
std::shared_ptr<Table> Catalog::FindTable(SessionData& s, const QString& database, const QString& schema,
                                          const QString& name) {
    if (name.startsWith(QLatin1Char('#'))) {
        auto it = s.TempTables.find(name.toLower());
        return it == s.TempTables.end() ? nullptr : it->second;
    }
    auto* db = FindDatabase(database.isEmpty() ? s.Database : database);
    if (!db) return nullptr;
    auto it = db->Tables.find(LowerKey(schema, name));
    return it == db->Tables.end() ? nullptr : it->second;
}

// Names the place a table occupies rather than the object, so that an undo entry still fits after
// the table is dropped and another is created under the same name. The key must match the one
// FindTable looks up.
TableSlot Catalog::SlotOf(const Table& table) const {
    if (table.Temporary) return {true, {}, table.Def.Name.toLower()};
    return {false, table.Database.toLower(), LowerKey(table.Def.Schema, table.Def.Name)};
}

namespace {

// The catalog's own pointer to the table in the slot, or null.
std::shared_ptr<Table> Held(Catalog& catalog, SessionData& s, const TableSlot& slot) {
    std::map<QString, std::shared_ptr<Table>>* tables = nullptr;
    if (slot.Temporary) tables = &s.TempTables;
    else if (auto* db = catalog.FindDatabase(slot.Database)) tables = &db->Tables;
    if (!tables) return nullptr;
    auto it = tables->find(slot.Key);
    return it == tables->end() ? nullptr : it->second;
}

}  // namespace

// Prepares for a change that the cell log cannot describe, so it must be called before the change.
// The first call in a transaction copies the whole table. A table already copied, or created in
// this transaction, needs nothing more.
Table& Catalog::Modify(SessionData& s, Table& table) {
    if (s.TranCount == 0) return table;
    auto slot = SlotOf(table);
    auto it = s.Undo.find(slot);
    if (it == s.Undo.end()) {
        TableUndo undo;
        undo.Whole = table;
        s.Undo.emplace(slot, std::move(undo));
    } else if (TableUndo& undo = it->second; undo.Live.get() == &table) {
        // Logged so far: the table as it was is a copy of it with the log undone.
        Table before = table;
        // Only the copy is reverted; the live table keeps the changes made so far in the
        // transaction.
        Revert(before, undo);
        undo.Whole = std::move(before);
        // Without Live, Rollback takes the whole copy and Log returns null, so later updates no
        // longer record single cells.
        undo.Live.reset();
        undo.Indexes.clear();
    }
    return table;
}

// Returns the log that Update adds its replaced cells to. Null means that there is nothing to
// record: no transaction is open, the table is already kept whole, or it was created in this
// transaction.
TableUndo* Catalog::Log(SessionData& s, Table& table) {
    if (s.TranCount == 0) return nullptr;
    auto slot = SlotOf(table);
    auto it = s.Undo.find(slot);
    // After a drop and a new table of the same name, the entry still belongs to the old one.
    // Changes to the new table are then not logged, since a rollback puts the old one back anyway.
    if (it != s.Undo.end()) return it->second.Live.get() == &table ? &it->second : nullptr;
    std::shared_ptr<Table> live = Held(*this, s, slot);
    if (live.get() != &table) {
        // Not the catalog's own table: kept whole, as any other change.
        Modify(s, table);
        return nullptr;
    }
    TableUndo undo;
    // Holding the table itself saves a copy of its rows and also keeps it alive if it is dropped.
    undo.Live = std::move(live);
    undo.RowCount = table.Rows.size();
    // Copying the pointers is enough, because Insert and Update put new indexes in place of old
    // ones and do not alter an existing one.
    undo.Indexes = table.Indexes;
    undo.NextIdentity = table.NextIdentity;
    undo.IdentityUsed = table.IdentityUsed;
    return &s.Undo.emplace(slot, std::move(undo)).first->second;
}

void Catalog::Revert(Table& table, TableUndo& log) {
    // Newest first, cell by cell backwards, so that a cell set twice ends with its first value.
    for (auto it = log.Replaced.rbegin(); it != log.Replaced.rend(); ++it) {
        ReplacedCells& earlier = *it;
        const std::size_t width = earlier.Columns.size();
        std::size_t other = earlier.Others.size();
        for (std::size_t r = earlier.Rows.size(); r-- > 0;) {
            for (std::size_t c = width; c-- > 0;) {
                // Texts is laid out row by row: with two columns, the second row's first cell is
                // at 1 * 2 + 0 = 2.
                const std::size_t i = r * width + c;
                CellValue& cell = table.Rows[earlier.Rows[r]][static_cast<std::size_t>(earlier.Columns[c])];
                // Others is in rising order of position, so going backwards its last unused entry
                // either belongs to this cell or the cell held a text.
                if (other > 0 && earlier.Others[other - 1].first == i) cell = std::move(earlier.Others[--other].second);
                else cell = std::move(earlier.Texts[i]);
            }
        }
    }
    log.Replaced.clear();
    // Insert appends, so the rows past the first count are the ones added since. They may be cut
    // only after the cells are put back, because a row that was inserted and then updated also has
    // entries in the log.
    if (table.Rows.size() > log.RowCount) table.Rows.erase(table.Rows.begin() + static_cast<std::ptrdiff_t>(log.RowCount), table.Rows.end());
    table.Indexes = log.Indexes;
    table.NextIdentity = log.NextIdentity;
    table.IdentityUsed = log.IdentityUsed;
}

void Catalog::AddTable(SessionData& s, std::shared_ptr<Table> table) {
    auto slot = SlotOf(*table);
    // An entry already there is left alone: it describes the table that stood here before the
    // transaction, and that is what a rollback must bring back.
    if (s.TranCount > 0 && !s.Undo.contains(slot)) s.Undo.emplace(slot, TableUndo{.Existed = false});
    if (table->Temporary) {
        s.TempTables[slot.Key] = std::move(table);
    } else {
        // The table's database must already exist, as the lookup result is used directly.
        FindDatabase(table->Database)->Tables[slot.Key] = std::move(table);
    }
}

void Catalog::DropTable(SessionData& s, Table& table) {
    // The slot is worked out before anything else because erasing may free the table. Log must
    // also come before the erase, since it finds the table through the map.
    auto slot = SlotOf(table);
    // The dropped table itself is what a rollback puts back: nothing to copy.
    Log(s, table);
    if (slot.Temporary) s.TempTables.erase(slot.Key);
    else if (auto* db = FindDatabase(slot.Database)) db->Tables.erase(slot.Key);
}

void Catalog::RecordFiring(TriggerFiring firing) { firings_.push_back(std::move(firing)); }

// Records one firing for each enabled trigger with the number of rows, not one for each row. A
// count of zero is recorded too.
void Catalog::FireTriggers(const Table& table, const QString& event, int rows) {
    for (const auto& t : table.Def.Triggers) {
        if (!t.Enabled) continue;
        RecordFiring({table.Def.Schema + QLatin1Char('.') + t.Name, table.ObjectName(), event, rows});
    }
}

namespace {

// Compares two rows on the given columns, column by column.
int CompareOn(const Row& a, const Row& b, const std::vector<int>& columns) {
    for (int c : columns) {
        int cmp = CompareValues(a[c], b[c]);
        if (cmp != 0) return cmp;
    }
    return 0;
}

// The positions follow the order of the key, not of the table, because CompareOn lets the first
// differing column decide.
std::vector<int> KeyColumns(const Table& table, const KeyDef& key) {
    std::vector<int> columns;
    for (const auto& name : key.Columns) columns.push_back(table.ColumnIndex(name));
    return columns;
}

// Error 2627 or 2601 for a duplicate of the key, with the values of the row that repeats it.
[[noreturn]] void ThrowDuplicate(const Table& table, const KeyDef& key, const std::vector<int>& columns, const Row& row) {
    QStringList values;
    for (int c : columns) values << MessageText(row[c]);
    QString value = values.join(QStringLiteral(", "));
    if (key.Kind == KeyKind::UniqueIndex)
        throw ServerError(2601, 14, 1,
                          QStringLiteral("Cannot insert duplicate key row in object '%1' with unique index '%2'. "
                                         "The duplicate key value is (%3).")
                              .arg(table.ObjectName(), key.Name, value));
    throw ServerError(2627, 14, 1,
                      QStringLiteral("Violation of %1 constraint '%2'. Cannot insert duplicate key in object "
                                     "'%3'. The duplicate key value is (%4).")
                          .arg(key.Kind == KeyKind::PrimaryKey ? QStringLiteral("PRIMARY KEY") : QStringLiteral("UNIQUE KEY"),
                               key.Name, table.ObjectName(), value));
}

}  // namespace

// Builds the index on first use and keeps it for later calls. Order holds row positions sorted by
// key: rows with keys 30, 10, 20 give 1, 2, 0. Changed cells leave the row count as it was, so
// Update has to reset the affected indexes itself.
const KeyIndex& Table::Index(std::size_t key) const {
    if (Indexes.size() != Def.Keys.size()) Indexes.assign(Def.Keys.size(), nullptr);
    auto& index = Indexes[key];
    // A count that differs means Rows changed behind the index's back; build it again.
    if (!index || index->Order.size() != Rows.size()) {
        auto built = std::make_shared<KeyIndex>();
        built->Columns = KeyColumns(*this, Def.Keys[key]);
        built->Order.resize(Rows.size());
        std::iota(built->Order.begin(), built->Order.end(), std::size_t{0});
        std::stable_sort(built->Order.begin(), built->Order.end(), [&](std::size_t a, std::size_t b) {
            return CompareOn(Rows[a], Rows[b], built->Columns) < 0;
        });
        index = std::move(built);
    }
    return *index;
}

// Gives the rows' order by primary key, or null if the table has none.
const KeyIndex* Table::PrimaryIndex() const {
    for (std::size_t k = 0; k < Def.Keys.size(); ++k)
        if (Def.Keys[k].Kind == KeyKind::PrimaryKey) return &Index(k);
    return nullptr;
}

// The value must already have the column's type: one that is too long and not a text is read as a
// byte array, and std::get throws for anything else. Only a positive Length is a limit. With
// Length 3, the text "abcd" fails and is reported as "abc".
void Catalog::CheckValue(const Table& table, std::size_t c, const CellValue& value, bool inserting, const QString& fullName) {
    const auto& col = table.Def.Columns[c];
    if (IsNull(value)) {
        if (!col.Nullable)
            throw ServerError(515, 16, 2,
                              QStringLiteral("Cannot insert the value NULL into column '%1', table '%2'; column "
                                             "does not allow nulls. %3 fails.")
                                  .arg(col.Name, fullName, inserting ? QStringLiteral("INSERT") : QStringLiteral("UPDATE")));
        return;
    }
    if ((col.Type.IsText() || col.Type.IsBinary()) && col.Type.Length > 0 && ValueLength(value, col.Type) > col.Type.Length) {
        QString cut;
        if (auto* text = std::get_if<QString>(&value)) cut = text->left(col.Type.Length);
        else cut = MessageText(std::get<QByteArray>(value).left(col.Type.Length));
        throw ServerError(2628, 16, 1,
                          QStringLiteral("String or binary data would be truncated in table '%1', column '%2'. "
                                         "Truncated value: '%3'.")
                              .arg(fullName, col.Name, cut));
    }
}

namespace {

// Temporary tables are reported under tempdb, whatever their Database says.
QString FullName(const Table& table) {
    return (table.Temporary ? QStringLiteral("tempdb") : table.Database) + QLatin1Char('.') + table.ObjectName();
}

}  // namespace

// Goes row by row and, within a row, column by column, so the first bad value in that order is the
// one reported.
void Catalog::CheckValues(const Table& table, const std::vector<const Row*>& rows, bool inserting) const {
    const QString fullName = FullName(table);
    for (const Row* row : rows)
        for (std::size_t c = 0; c < table.Def.Columns.size(); ++c) CheckValue(table, c, (*row)[c], inserting, fullName);
}

// The rows come through a function, so that the caller can show the table as it will be without
// copying it. Sorting makes equal keys neighbours, and the stable sort keeps them in row order:
// keys 5, 8, 5 give the order 0, 2, 1, and row 2 is reported.
void Catalog::CheckKeys(const Table& table, std::size_t count, const std::function<const Row&(std::size_t)>& row,
                        const std::vector<std::size_t>& keys) const {
    for (std::size_t k : keys) {
        const KeyDef& key = table.Def.Keys[k];
        const std::vector<int> columns = KeyColumns(table, key);
        std::vector<std::size_t> order(count);
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return CompareOn(row(a), row(b), columns) < 0; });
        for (std::size_t i = 1; i < order.size(); ++i) {
            if (CompareOn(row(order[i - 1]), row(order[i]), columns) != 0) continue;
            ThrowDuplicate(table, key, columns, row(order[i]));
        }
    }
}

// Checks that can throw come before the table changes. The new identity state is kept in locals
// until the end, so an insert that fails a check leaves rows, indexes and identity as they were.
void Catalog::Insert(SessionData& s, Table& table, std::vector<Row> rows, bool keepIdentity, bool fireTriggers) {
    int identity = table.IdentityColumn();
    std::int64_t next = table.NextIdentity;
    bool used = table.IdentityUsed;
    if (identity >= 0) {
        const auto& col = table.Def.Columns[identity];
        for (auto& row : rows) {
            if (keepIdentity && !IsNull(row[identity])) {
                // An explicit value moves the seed past it, as SQL Server does.
                std::int64_t given = std::get<std::int64_t>(ConvertTo(row[identity], SqlType::Of(SqlTypeKind::BigInt)));
                // With next at 5 and an increment of 1, a given 10 moves next to 11, while a given
                // 3 leaves it at 5. For a negative increment the comparison is turned round.
                if (col.IdentityIncrement > 0 ? given >= next : given <= next) next = given + col.IdentityIncrement;
                used = true;
            } else {
                // Also reached when identity values are to be kept but this one is NULL.
                row[identity] = ConvertTo(CellValue{next}, col.Type);
                next += col.IdentityIncrement;
                used = true;
            }
        }
    }
    std::vector<const Row*> added;
    added.reserve(rows.size());
    for (const auto& row : rows) added.push_back(&row);
    CheckValues(table, added, true);
    // Each key: the new rows in key order, each run of equal values looked up in the index of the
    // rows already there (which hold no duplicates). The first run that repeats a value is the
    // smallest duplicate; the later of its first two rows is the one reported.
    std::vector<std::vector<std::size_t>> sorted(table.Def.Keys.size());
    for (std::size_t k = 0; k < table.Def.Keys.size(); ++k) {
        const KeyIndex& index = table.Index(k);
        std::vector<std::size_t>& fresh = sorted[k];
        fresh.resize(rows.size());
        std::iota(fresh.begin(), fresh.end(), std::size_t{0});
        std::stable_sort(fresh.begin(), fresh.end(),
                         [&](std::size_t a, std::size_t b) { return CompareOn(rows[a], rows[b], index.Columns) < 0; });
        for (std::size_t i = 0; i < fresh.size();) {
            const Row& value = rows[fresh[i]];
            std::size_t end = i + 1;
            while (end < fresh.size() && CompareOn(rows[fresh[end]], value, index.Columns) == 0) ++end;
            // Finds the first stored row whose key is not below the new one. Only that row needs
            // comparing to tell whether the value is present.
            auto at = std::lower_bound(index.Order.begin(), index.Order.end(), value, [&](std::size_t p, const Row& v) {
                return CompareOn(table.Rows[p], v, index.Columns) < 0;
            });
            bool present = at != index.Order.end() && CompareOn(table.Rows[*at], value, index.Columns) == 0;
            if (present) ThrowDuplicate(table, table.Def.Keys[k], index.Columns, value);
            if (end - i >= 2) ThrowDuplicate(table, table.Def.Keys[k], index.Columns, rows[fresh[i + 1]]);
            i = end;
        }
    }
    // Must run before rows are added, since it notes the row count and identity state that a
    // rollback returns to.
    Log(s, table);
    Table& t = table;
    const std::size_t before = t.Rows.size();
    const std::size_t count = rows.size();
    // Old indexes before the rows grow: a size that no longer matches would rebuild them.
    std::vector<std::shared_ptr<const KeyIndex>> old(t.Def.Keys.size());
    for (std::size_t k = 0; k < old.size(); ++k) {
        // Makes sure the index is built and current; the shared pointer taken next keeps it alive
        // when Indexes is cleared below.
        t.Index(k);
        old[k] = t.Indexes[k];
    }
    // Growth left to the vector: an exact reserve per insert would move every row each time.
    for (auto& row : rows) t.Rows.push_back(std::move(row));
    // Each new index: the old order merged with the new rows' order (no value is in both).
    t.Indexes.assign(t.Def.Keys.size(), nullptr);
    for (std::size_t k = 0; k < old.size(); ++k) {
        auto merged = std::make_shared<KeyIndex>();
        merged->Columns = old[k]->Columns;
        merged->Order.resize(before + count);
        // The sorted positions counted from the start of the new rows, which now follow the old
        // ones: with 30 rows before, new row 2 is at 32.
        for (auto& p : sorted[k]) p += before;
        std::merge(old[k]->Order.begin(), old[k]->Order.end(), sorted[k].begin(), sorted[k].end(), merged->Order.begin(),
                   [&](std::size_t a, std::size_t b) { return CompareOn(t.Rows[a], t.Rows[b], merged->Columns) < 0; });
        t.Indexes[k] = std::move(merged);
    }
    t.NextIdentity = next;
    t.IdentityUsed = used;
    if (fireTriggers) FireTriggers(t, QStringLiteral("INSERT"), static_cast<int>(count));
}

// Checks values and keys against the state after the update, then logs and writes in place. If a
// row is listed twice, its later values win both in the key check and in the write. The changes
// are used up when they carry their own values. Unlike Insert, it records trigger firings without
// being asked.
void Catalog::Update(SessionData& s, Table& table, CellChanges changes) {
    const std::size_t width = changes.Columns.size();
    const std::size_t count = changes.Rows.size();
    // Where each column's value stands among a row's changes (the later of two), or none.
    constexpr std::size_t None = static_cast<std::size_t>(-1);
    // With changed columns 2 and 4, at[2] is 0, at[4] is 1 and the rest are None.
    std::vector<std::size_t> at(table.Def.Columns.size(), None);
    for (std::size_t c = 0; c < width; ++c) at[static_cast<std::size_t>(changes.Columns[c])] = c;
    // Gives a cell as it will be after the update, falling back to the stored value for columns
    // that do not change.
    auto value = [&](std::size_t r, std::size_t column) -> const CellValue& {
        return at[column] == None ? table.Rows[changes.Rows[r]][column] : changes.Value(r, at[column]);
    };
    // Rows a few places ahead are fetched while one is worked on: in a large update they are cold.
    constexpr std::size_t Ahead = 8;
    // Only the changed cells: the others were checked when they were written.
    const QString fullName = FullName(table);
    for (std::size_t r = 0; r < count; ++r) {
        if (changes.Source && r + Ahead < count) __builtin_prefetch(changes.Source->Rows[changes.SourceRows[r + Ahead]].data());
        for (std::size_t c = 0; c < at.size(); ++c)
            if (at[c] != None) CheckValue(table, c, changes.Value(r, at[c]), false, fullName);
    }
    // Only a key whose values change can gain a duplicate, and only its index goes out of order.
    std::vector<std::size_t> touched;
    for (std::size_t k = 0; k < table.Def.Keys.size(); ++k) {
        const std::vector<int> columns = KeyColumns(table, table.Def.Keys[k]);
        if (std::none_of(columns.begin(), columns.end(), [&](int c) { return at[static_cast<std::size_t>(c)] != None; })) continue;
        bool changed = false;
        // Values that compare equal alter neither order nor uniqueness, so an update that writes
        // the same key back skips the check and keeps the index.
        for (std::size_t r = 0; r < count && !changed; ++r)
            for (int c : columns)
                changed = changed || CompareValues(table.Rows[changes.Rows[r]][c], value(r, static_cast<std::size_t>(c))) != 0;
        if (changed) touched.push_back(k);
    }
    if (!touched.empty()) {
        std::vector<Row> rows(count);
        for (std::size_t r = 0; r < count; ++r) {
            rows[r] = table.Rows[changes.Rows[r]];
            for (std::size_t c = 0; c < at.size(); ++c)
                if (at[c] != None) rows[r][c] = value(r, c);
        }
        // A view of the whole table after the update: pointers to the stored rows, with the
        // changed copies in place of their originals. Only this final state counts, so two rows
        // may swap their keys 1 and 2 in one update.
        std::vector<const Row*> after(table.Rows.size());
        for (std::size_t i = 0; i < after.size(); ++i) after[i] = &table.Rows[i];
        for (std::size_t r = 0; r < count; ++r) after[changes.Rows[r]] = &rows[r];
        CheckKeys(
            table, after.size(), [&](std::size_t i) -> const Row& { return *after[i]; }, touched);
    }
    // Each replaced value goes to the transaction's log (a text as a text) and the new value takes
    // its place: moved from the changes' own values, or copied from the source.
    TableUndo* log = Log(s, table);
    ReplacedCells replaced;
    if (log) {
        replaced.Columns = changes.Columns;
        replaced.Rows = changes.Rows;
        replaced.Texts.reserve(count * width);
    }
    for (std::size_t r = 0; r < count; ++r) {
        if (r + 2 * Ahead < count) {
            __builtin_prefetch(table.Rows[changes.Rows[r + 2 * Ahead]].data(), 1);
            if (changes.Source) __builtin_prefetch(changes.Source->Rows[changes.SourceRows[r + 2 * Ahead]].data());
        }
        if (changes.Source && r + Ahead < count)
            for (std::size_t c = 0; c < width; ++c) FetchAhead(changes.Value(r + Ahead, c));
        Row& row = table.Rows[changes.Rows[r]];
        for (std::size_t c = 0; c < width; ++c) {
            CellValue& cell = row[static_cast<std::size_t>(changes.Columns[c])];
            if (log) {
                if (auto* text = std::get_if<QString>(&cell)) {
                    replaced.Texts.push_back(std::move(*text));
                } else {
                    // The empty text holds the place, so that a cell's position in Texts stays r *
                    // width + c; the real value goes to Others under that same number.
                    replaced.Texts.emplace_back();
                    replaced.Others.emplace_back(r * width + c, std::move(cell));
                }
            }
            if (changes.Source) cell = changes.Value(r, c);
            else cell = std::move(changes.Values[r * width + c]);
        }
    }
    if (log) log->Replaced.push_back(std::move(replaced));
    // The row count has not changed, so Index would not notice that the order is stale. The size
    // test covers a table whose indexes have not been built yet.
    for (std::size_t k : touched)
        if (k < table.Indexes.size()) table.Indexes[k].reset();
    FireTriggers(table, QStringLiteral("UPDATE"), static_cast<int>(count));
}

// Only the outermost Begin starts a transaction; a nested one just raises the count and shares the
// same undo entries.
void Catalog::Begin(SessionData& s) {
    if (s.TranCount++ == 0) {
        s.TransactionId = NextTransactionId();
        s.Undo.clear();
    }
}

// The rows were changed in place, so there is nothing to apply: the outermost commit only drops
// the undo entries. After two Begins, the first Commit lowers the count to 1 and a rollback can
// still undo everything.
void Catalog::Commit(SessionData& s) {
    if (s.TranCount == 0) return;
    if (--s.TranCount == 0) {
        // Frees the logged texts with fetching ahead before clear() would destroy them one by one.
        for (auto& [slot, undo] : s.Undo)
            for (ReplacedCells& replaced : undo.Replaced) ReleaseTexts(replaced.Texts);
        s.Undo.clear();
        s.TransactionId = 0;
    }
}

// Undoes the whole transaction however deeply it is nested, and sets the count to 0. With none
// open there are no entries to go through.
void Catalog::Rollback(SessionData& s) {
    for (auto& [slot, undo] : s.Undo) {
        std::map<QString, std::shared_ptr<Table>>* tables = nullptr;
        if (slot.Temporary) tables = &s.TempTables;
        else if (auto* db = FindDatabase(slot.Database)) tables = &db->Tables;
        if (!tables) continue;
        auto current = tables->find(slot.Key);
        if (!undo.Existed) {
            if (current != tables->end()) tables->erase(current);
            continue;
        }
        // Identity values handed out stay used after a rollback.
        const bool used = current != tables->end() && current->second->IdentityUsed;
        // Read before Revert, which may work on this very table and resets its NextIdentity. If
        // next was 31 and two rows were inserted with an increment of 1, the rows go but next
        // stays at 33.
        const std::int64_t next = used ? current->second->NextIdentity : 0;
        std::shared_ptr<Table> restored;
        if (undo.Live) {
            // The same object is reverted and put back, even if it was dropped, so pointers to it
            // stay good. The other branch puts a new object in its place.
            restored = undo.Live;
            Revert(*restored, undo);
        } else {
            restored = std::make_shared<Table>(std::move(*undo.Whole));
        }
        if (used) {
            restored->NextIdentity = next;
            restored->IdentityUsed = true;
        }
        (*tables)[slot.Key] = std::move(restored);
    }
    s.Undo.clear();
    s.TranCount = 0;
    s.TransactionId = 0;
}

// Temporary tables are cleared after the rollback, because the rollback may put dropped ones back
// into the session.
void Catalog::EndSession(SessionData& s) {
    std::lock_guard lock(mutex_);
    if (s.TranCount > 0) Rollback(s);
    s.TempTables.clear();
}

}  // namespace Tarvelin::StandIn
