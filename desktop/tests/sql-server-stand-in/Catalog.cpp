#include "sql-server-stand-in/Catalog.h"

#include <algorithm>
#include <numeric>

namespace Tarvelin::StandIn {

QString LowerKey(const QString& schema, const QString& name) {
    if (name.startsWith(QLatin1Char('#'))) return name.toLower();
    return (schema.isEmpty() ? QStringLiteral("dbo") : schema).toLower() + QLatin1Char('.') + name.toLower();
}

int Table::ColumnIndex(const QString& name) const {
    for (std::size_t i = 0; i < Def.Columns.size(); ++i)
        if (Def.Columns[i].Name.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

int Table::IdentityColumn() const {
    for (std::size_t i = 0; i < Def.Columns.size(); ++i)
        if (Def.Columns[i].Identity) return static_cast<int>(i);
    return -1;
}

const KeyDef* Table::PrimaryKey() const {
    for (const auto& k : Def.Keys)
        if (k.Kind == KeyKind::PrimaryKey) return &k;
    return nullptr;
}

Catalog::Catalog() {
    for (const char* name : {"master", "tempdb", "model", "msdb"}) CreateDatabase(QString::fromLatin1(name));
}

void Catalog::CreateDatabase(const QString& name, bool online) {
    std::lock_guard lock(mutex_);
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

DatabaseInfo* Catalog::FindDatabase(const QString& name) {
    auto it = databases_.find(name.toLower());
    return it == databases_.end() ? nullptr : &it->second;
}

const DatabaseInfo* Catalog::FindDatabase(const QString& name) const {
    auto it = databases_.find(name.toLower());
    return it == databases_.end() ? nullptr : &it->second;
}

std::vector<const DatabaseInfo*> Catalog::Databases() const {
    std::vector<const DatabaseInfo*> all;
    for (const auto& [key, db] : databases_) all.push_back(&db);
    std::sort(all.begin(), all.end(), [](auto* a, auto* b) { return a->Id < b->Id; });
    return all;
}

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
    if (identity >= 0) table->NextIdentity = def.Columns[identity].IdentitySeed;
    db->Tables[LowerKey(def.Schema, def.Name)] = table;
}

void Catalog::InsertRows(const QString& database, const QString& schema, const QString& table,
                         const std::vector<Row>& rows) {
    std::lock_guard lock(mutex_);
    SessionData none;
    none.Database = database;
    auto t = FindTable(none, database, schema, table);
    if (!t) throw std::invalid_argument("no such table");
    std::vector<Row> converted;
    for (const auto& row : rows) {
        if (row.size() != t->Def.Columns.size()) throw std::invalid_argument("row width differs from the table");
        Row r;
        for (std::size_t i = 0; i < row.size(); ++i) r.push_back(ConvertTo(row[i], t->Def.Columns[i].Type));
        converted.push_back(std::move(r));
    }
    Insert(none, *t, std::move(converted), true, false);
}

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

TableSlot Catalog::SlotOf(const Table& table) const {
    if (table.Temporary) return {true, {}, table.Def.Name.toLower()};
    return {false, table.Database.toLower(), LowerKey(table.Def.Schema, table.Def.Name)};
}

Table& Catalog::Modify(SessionData& s, Table& table) {
    if (s.TranCount > 0) {
        auto slot = SlotOf(table);
        if (!s.Undo.contains(slot)) s.Undo.emplace(slot, table);
    }
    return table;
}

void Catalog::AddTable(SessionData& s, std::shared_ptr<Table> table) {
    auto slot = SlotOf(*table);
    if (s.TranCount > 0 && !s.Undo.contains(slot)) s.Undo.emplace(slot, std::nullopt);
    if (table->Temporary) {
        s.TempTables[slot.Key] = std::move(table);
    } else {
        FindDatabase(table->Database)->Tables[slot.Key] = std::move(table);
    }
}

void Catalog::DropTable(SessionData& s, const Table& table) {
    auto slot = SlotOf(table);
    if (s.TranCount > 0 && !s.Undo.contains(slot)) s.Undo.emplace(slot, table);
    if (slot.Temporary) s.TempTables.erase(slot.Key);
    else if (auto* db = FindDatabase(slot.Database)) db->Tables.erase(slot.Key);
}

void Catalog::RecordFiring(TriggerFiring firing) { firings_.push_back(std::move(firing)); }

void Catalog::FireTriggers(const Table& table, const QString& event, int rows) {
    for (const auto& t : table.Def.Triggers) {
        if (!t.Enabled) continue;
        RecordFiring({table.Def.Schema + QLatin1Char('.') + t.Name, table.ObjectName(), event, rows});
    }
}

void Catalog::CheckRows(const Table& table, const std::vector<Row>& rows, const std::vector<std::size_t>& changed,
                        bool inserting) const {
    QString fullName = (table.Temporary ? QStringLiteral("tempdb") : table.Database) + QLatin1Char('.') +
                       table.ObjectName();
    for (std::size_t index : changed) {
        const Row& row = rows[index];
        for (std::size_t c = 0; c < table.Def.Columns.size(); ++c) {
            const auto& col = table.Def.Columns[c];
            if (IsNull(row[c])) {
                if (!col.Nullable)
                    throw ServerError(515, 16, 2,
                                      QStringLiteral("Cannot insert the value NULL into column '%1', table '%2'; column "
                                                     "does not allow nulls. %3 fails.")
                                          .arg(col.Name, fullName,
                                               inserting ? QStringLiteral("INSERT") : QStringLiteral("UPDATE")));
                continue;
            }
            if ((col.Type.IsText() || col.Type.IsBinary()) && col.Type.Length > 0 &&
                ValueLength(row[c], col.Type) > col.Type.Length) {
                QString cut;
                if (auto* text = std::get_if<QString>(&row[c])) cut = text->left(col.Type.Length);
                else cut = MessageText(std::get<QByteArray>(row[c]).left(col.Type.Length));
                throw ServerError(2628, 16, 1,
                                  QStringLiteral("String or binary data would be truncated in table '%1', column '%2'. "
                                                 "Truncated value: '%3'.")
                                      .arg(fullName, col.Name, cut));
            }
        }
    }
    for (const auto& key : table.Def.Keys) {
        std::vector<int> cols;
        for (const auto& name : key.Columns) cols.push_back(table.ColumnIndex(name));
        auto less = [&](std::size_t a, std::size_t b) {
            for (int c : cols) {
                int cmp = CompareValues(rows[a][c], rows[b][c]);
                if (cmp != 0) return cmp < 0;
            }
            return false;
        };
        std::vector<std::size_t> order(rows.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), less);
        for (std::size_t i = 1; i < order.size(); ++i) {
            if (less(order[i - 1], order[i])) continue;
            QStringList values;
            for (int c : cols) values << MessageText(rows[order[i]][c]);
            QString value = values.join(QStringLiteral(", "));
            if (key.Kind == KeyKind::UniqueIndex)
                throw ServerError(2601, 14, 1,
                                  QStringLiteral("Cannot insert duplicate key row in object '%1' with unique index '%2'. "
                                                 "The duplicate key value is (%3).")
                                      .arg(table.ObjectName(), key.Name, value));
            throw ServerError(2627, 14, 1,
                              QStringLiteral("Violation of %1 constraint '%2'. Cannot insert duplicate key in object "
                                             "'%3'. The duplicate key value is (%4).")
                                  .arg(key.Kind == KeyKind::PrimaryKey ? QStringLiteral("PRIMARY KEY")
                                                                       : QStringLiteral("UNIQUE KEY"),
                                       key.Name, table.ObjectName(), value));
        }
    }
}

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
                if (col.IdentityIncrement > 0 ? given >= next : given <= next) next = given + col.IdentityIncrement;
                used = true;
            } else {
                row[identity] = ConvertTo(CellValue{next}, col.Type);
                next += col.IdentityIncrement;
                used = true;
            }
        }
    }
    std::vector<Row> all = table.Rows;
    std::vector<std::size_t> changed;
    for (auto& row : rows) {
        changed.push_back(all.size());
        all.push_back(std::move(row));
    }
    CheckRows(table, all, changed, true);
    Table& t = Modify(s, table);
    t.Rows = std::move(all);
    t.NextIdentity = next;
    t.IdentityUsed = used;
    if (fireTriggers) FireTriggers(t, QStringLiteral("INSERT"), static_cast<int>(changed.size()));
}

void Catalog::Update(SessionData& s, Table& table, const std::vector<std::pair<std::size_t, Row>>& changes) {
    std::vector<Row> all = table.Rows;
    std::vector<std::size_t> changed;
    for (const auto& [index, row] : changes) {
        all[index] = row;
        changed.push_back(index);
    }
    CheckRows(table, all, changed, false);
    Table& t = Modify(s, table);
    t.Rows = std::move(all);
    FireTriggers(t, QStringLiteral("UPDATE"), static_cast<int>(changes.size()));
}

void Catalog::Begin(SessionData& s) {
    if (s.TranCount++ == 0) {
        s.TransactionId = NextTransactionId();
        s.Undo.clear();
    }
}

void Catalog::Commit(SessionData& s) {
    if (s.TranCount == 0) return;
    if (--s.TranCount == 0) {
        s.Undo.clear();
        s.TransactionId = 0;
    }
}

void Catalog::Rollback(SessionData& s) {
    for (auto& [slot, before] : s.Undo) {
        std::map<QString, std::shared_ptr<Table>>* tables = nullptr;
        if (slot.Temporary) tables = &s.TempTables;
        else if (auto* db = FindDatabase(slot.Database)) tables = &db->Tables;
        if (!tables) continue;
        auto current = tables->find(slot.Key);
        if (!before) {
            if (current != tables->end()) tables->erase(current);
            continue;
        }
        auto restored = std::make_shared<Table>(*before);
        // Identity values handed out stay used after a rollback.
        if (current != tables->end() && current->second->IdentityUsed) {
            restored->NextIdentity = current->second->NextIdentity;
            restored->IdentityUsed = true;
        }
        (*tables)[slot.Key] = std::move(restored);
    }
    s.Undo.clear();
    s.TranCount = 0;
    s.TransactionId = 0;
}

void Catalog::EndSession(SessionData& s) {
    std::lock_guard lock(mutex_);
    if (s.TranCount > 0) Rollback(s);
    s.TempTables.clear();
}

}  // namespace Tarvelin::StandIn
