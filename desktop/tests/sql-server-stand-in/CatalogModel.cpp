/*
 * Answers a schema reader's catalog batch from an in-memory CatalogModel. AnswerFromCatalogModel
 * takes the model under the catalog mutex, lets Runnable cut the text and settle each IF, then
 * identifies every statement by a fragment of its FROM clause and calls the builder for that
 * result set. The 1-based set number ties the order of Statements to the cases in Identify and
 * Answer and to the width each builder passes to Shape, so these must change together. Filters and
 * sort orders live in the builders, because a statement's own WHERE and ORDER BY are not
 * evaluated.
 */
#include "sql-server-stand-in/CatalogModel.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <set>

namespace Tarvelin::StandIn {

namespace {

// ---- The batch's text, split the way the server runs it ----

// Drops "--" comments outside string literals and brackets.
QString StripComments(const QString& sql) {
    // The result cannot outgrow the input, since a comment of two or more characters shrinks to
    // one newline, so a single reserve is enough.
    QString out;
    out.reserve(sql.size());
    bool inString = false;
    bool inBracket = false;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        // A doubled quote needs no case of its own: the first closes the literal and the second
        // reopens it at once, so in 'it''s -- x' the dashes are still seen as text.
        if (inString) {
            out += c;
            if (c == u'\'') inString = false;
            continue;
        }
        if (inBracket) {
            out += c;
            if (c == u']') inBracket = false;
            continue;
        }
        if (c == u'-' && i + 1 < sql.size() && sql[i + 1] == u'-') {
            while (i < sql.size() && sql[i] != u'\n') ++i;
            // The inner loop stops on the line's newline and the for loop steps over it, so one is
            // put back to keep the words on both sides apart: "a--x", newline, "b" becomes "a",
            // newline, "b".
            out += u'\n';
            continue;
        }
        if (c == u'\'') inString = true;
        if (c == u'[') inBracket = true;
        out += c;
    }
    return out;
}

// Calls `visit` with each character's index and whether it stands at the top level (outside
// strings, brackets and parentheses).
template <class Visit>
void Scan(const QString& text, Visit visit) {
    // Quotes, brackets and parentheses are not passed to `visit` either, so "a(b,c),d" visits
    // indexes 0, 6 and 7. `visit` returns false to end the scan early.
    bool inString = false;
    bool inBracket = false;
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inString) {
            if (c == u'\'') inString = false;
            continue;
        }
        if (inBracket) {
            if (c == u']') inBracket = false;
            continue;
        }
        if (c == u'\'') inString = true;
        else if (c == u'[') inBracket = true;
        else if (c == u'(') ++depth;
        else if (c == u')') --depth;
        else if (depth == 0 && !visit(i)) return;
    }
}

// A semicolon separates pieces rather than ending them, so "a;b;" gives "a", "b" and an empty
// piece, which Runnable drops. One inside N'...' does not split, which keeps a wrapped
// sp_executesql statement whole.
QStringList SplitStatements(const QString& sql) {
    QStringList pieces;
    qsizetype start = 0;
    Scan(sql, [&](qsizetype i) {
        if (sql[i] == u';') {
            pieces << sql.mid(start, i - start);
            start = i + 1;
        }
        return true;
    });
    pieces << sql.mid(start);
    return pieces;
}

// Each run of whitespace, line breaks included, becomes one space. The prefixes and FROM fragments
// compared later are written with single spaces and would not match text laid out over several
// lines. Runs inside string literals shrink as well.
QString Normalize(const QString& text) {
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return QString(text).replace(space, QStringLiteral(" ")).trimmed();
}

// The position of a keyword standing alone at the top level, or -1.
qsizetype FindKeyword(const QString& text, const QString& word) {
    // Expects text from Normalize, because a word boundary is a plain space or an end of the text.
    // In "(SELECT 1 FROM u) AS x FROM t" the first FROM is hidden by its parentheses and the
    // second is found.
    qsizetype found = -1;
    Scan(text, [&](qsizetype i) {
        if (text.mid(i, word.size()).compare(word, Qt::CaseInsensitive) != 0) return true;
        const bool startOk = i == 0 || text[i - 1] == u' ';
        // The length test comes first so that a keyword ending the text does not read a character
        // beyond it.
        const bool endOk = i + word.size() >= text.size() || text[i + word.size()] == u' ';
        if (startOk && endOk) {
            found = i;
            return false;
        }
        return true;
    });
    return found;
}

// Message 102 at severity 15 is SQL Server's own syntax error. The function does not return, and
// Runnable relies on that in its last branch, where neither the condition nor the rest of the
// statement has been set.
[[noreturn]] void Syntax(const QString& near) {
    throw ServerError(102, 15, 1, QStringLiteral("Incorrect syntax near '%1'.").arg(near.left(40)));
}

// The statement of "EXEC sys.sp_executesql N'...'", its quotes undoubled.
QString Unwrap(const QString& statement) {
    // The prefix contains the opening quote and the last character must be the closing one, so a
    // call that passes parameters after the text is a syntax error. EXEC sys.sp_executesql
    // N'SELECT N''x'' FROM t' yields SELECT N'x' FROM t.
    static const QString prefix = QStringLiteral("EXEC sys.sp_executesql N'");
    if (!statement.startsWith(prefix, Qt::CaseInsensitive)) return statement;
    if (!statement.endsWith(u'\'')) Syntax(statement.right(20));
    // Normalized again because the literal may begin or end with spaces, which would defeat the
    // startsWith and endsWith tests in Identify.
    QString inner = statement.mid(prefix.size(), statement.size() - prefix.size() - 1);
    return Normalize(inner.replace(QStringLiteral("''"), QStringLiteral("'")));
}

// The number of items of the statement's select list.
int SelectItems(const QString& statement) {
    // Counts top-level commas plus one, so "SELECT a, (SELECT MAX(x) FROM u), ISNULL(b, 0) FROM t"
    // has 3 items. Text without a SELECT gives 0, which equals no width in Statements and so ends
    // in the column count error.
    qsizetype start = statement.indexOf(QLatin1String("SELECT "), 0, Qt::CaseInsensitive);
    if (start < 0) return 0;
    start += 7;
    if (statement.mid(start, 9).compare(QLatin1String("DISTINCT "), Qt::CaseInsensitive) == 0) start += 9;
    const QString rest = statement.mid(start);
    qsizetype end = FindKeyword(rest, QStringLiteral("FROM"));
    // The empty edge-constraint statement has no FROM, so its list ends at WHERE instead.
    if (end < 0) end = FindKeyword(rest, QStringLiteral("WHERE"));
    const QString list = end < 0 ? rest : rest.left(end);
    int items = 1;
    Scan(list, [&](qsizetype i) {
        if (list[i] == u',') ++items;
        return true;
    });
    return items;
}

// ---- Result sets ----

// Names and short texts come as nvarchar(128 to 4000) from the catalog views, definitions as nvarchar(max).
enum Kind { Text,
            Long,
            Int,
            Short,
            Byte,
            Bit,
            Date,
            Big };

// For NVarChar the second argument is the length, with -1 meaning nvarchar(max). Text leaves the
// switch and takes the return below it.
SqlType TypeOf(Kind k) {
    switch (k) {
        case Int: return SqlType::Of(SqlTypeKind::Int);
        case Short: return SqlType::Of(SqlTypeKind::SmallInt);
        case Byte: return SqlType::Of(SqlTypeKind::TinyInt);
        case Bit: return SqlType::Of(SqlTypeKind::Bit);
        case Date: return SqlType::Of(SqlTypeKind::DateTime);
        case Big: return SqlType::Of(SqlTypeKind::BigInt);
        case Long: return SqlType::Of(SqlTypeKind::NVarChar, -1);
        case Text: break;
    }
    return SqlType::Of(SqlTypeKind::NVarChar, 4000);
}

// The columns carry no names, so position alone links a cell to its type. Every row has to push
// its cells in the order of these kinds.
ResultSet Shape(std::initializer_list<Kind> kinds) {
    ResultSet rs;
    for (Kind k : kinds) rs.Columns.push_back({QString(), TypeOf(k), true, false});
    return rs;
}

CellValue T(const QString& s) { return s; }
CellValue T(const std::optional<QString>& s) { return s ? CellValue(*s) : CellValue(); }
CellValue I(int v) { return std::int32_t(v); }
CellValue I(const std::optional<int>& v) { return v ? CellValue(std::int32_t(*v)) : CellValue(); }
CellValue F(bool v) { return v; }
CellValue Null() { return {}; }

// The server's default collation orders ignoring case; NULL first.
int Compare(const std::optional<QString>& a, const std::optional<QString>& b) {
    // Two NULLs are equal, and a NULL against "a" gives -1. Plain QString arguments convert to an
    // optional, so one function serves both required and optional names.
    if (!a || !b) return a ? 1 : (b ? -1 : 0);
    return a->compare(*b, Qt::CaseInsensitive);
}

// Returns pointers into `items`, which stay valid while that vector is left unchanged; here the
// const model guarantees it for the length of the batch. The sort is stable, so entries that
// compare equal, such as names differing in case, keep their model order.
template <class T, class Less>
std::vector<const T*> Sorted(const std::vector<T>& items, Less less) {
    std::vector<const T*> out;
    out.reserve(items.size());
    for (const T& item : items) out.push_back(&item);
    std::stable_sort(out.begin(), out.end(), [&](const T* a, const T* b) { return less(*a, *b); });
    return out;
}

// The name decides only within one schema.
template <class T>
bool BySchemaAndName(const T& a, const T& b) {
    const int c = Compare(a.Schema, b.Schema);
    return c != 0 ? c < 0 : Compare(a.Name, b.Name) < 0;
}

template <class T>
std::vector<const T*> ById(const std::vector<T>& items) {
    return Sorted(items, [](const T& a, const T& b) { return a.Id < b.Id; });
}

// The marker counts by its presence; its value is not read. Class 1 covers objects and their
// columns alike, so MinorId 0 is needed to accept a property of the object itself and not one of a
// column.
bool IsToolsObject(const CatalogModel& m, int id) {
    return std::any_of(m.Properties.begin(), m.Properties.end(), [&](const ModelProperty& p) {
        return p.Class == 1 && p.MajorId == id && p.MinorId == 0 && p.Name == QLatin1String("microsoft_database_tools_support");
    });
}

// Appends six cells in the order Text, Text, Bit, Short, Byte, Byte. The shapes of ColumnsSet,
// ModuleColumnsSet and ParametersSet hold that run right after their third column, so a change
// here affects all three. The casts give each cell the width its column declares.
void AddType(Row& row, const ModelType& t) {
    row.push_back(T(t.Name));
    row.push_back(T(t.Schema));
    row.push_back(F(t.IsUserDefined));
    row.push_back(std::int16_t(t.MaxLength));
    row.push_back(std::uint8_t(t.Precision));
    row.push_back(std::uint8_t(t.Scale));
}

// The 34 columns are 7 fixed ones followed by the 27 option cells, whose order is that of
// DefaultDatabaseOptions.
ResultSet DatabaseSet(const CatalogModel& m, const SessionData& s) {
    ResultSet rs = Shape({Text, Text, Byte, Text, Date, Text, Text, Bit, Bit, Bit, Bit, Bit, Bit, Text, Text, Bit, Bit, Bit,
                          Bit, Bit, Bit, Bit, Bit, Bit, Bit, Text, Text, Text, Bit, Bit, Int, Bit, Bit, Bit});
    // Without a row the columns are still described, so the reader gets an empty result set rather
    // than one set too few.
    if (!m.Database.HasRow) return rs;
    const ModelDatabase& d = m.Database;
    // The database name comes from the session, so one model can be installed under different
    // names.
    Row row = {T(s.Database), T(d.Collation), d.CompatibilityLevel, T(d.RecoveryModel), d.Created, T(d.Edition),
               T(d.ServiceObjective)};
    for (const CellValue& option : d.Options) row.push_back(option);
    rs.Rows.push_back(std::move(row));
    return rs;
}

// Files keep their model order; no sort is applied.
ResultSet FilesSet(const CatalogModel& m) {
    ResultSet rs = Shape({Text, Text, Text, Big, Big, Big, Bit});
    for (const ModelFile& f : m.Files)
        rs.Rows.push_back({T(f.Name), T(f.Type), T(f.FileGroup), f.SizePages, f.MaxSizePages, f.Growth, F(f.GrowthIsPercent)});
    return rs;
}

ResultSet SchemasSet(const CatalogModel& m) {
    ResultSet rs = Shape({Int, Text, Text});
    // Id 1 is dbo and ids 5 to 16383 are user schemas. This leaves out guest, INFORMATION_SCHEMA
    // and sys at 2 to 4, and the schemas of the fixed database roles from 16384 up.
    for (const ModelSchema* sc : Sorted(m.Schemas, [](const ModelSchema&a, const ModelSchema&b) { return Compare(a.Name, b.Name) < 0; }))
        if (sc->Id == 1 || (sc->Id >= 5 && sc->Id <= 16383)) rs.Rows.push_back({I(sc->Id), T(sc->Name), T(sc->Owner)});
    return rs;
}

ResultSet TablesSet(const CatalogModel& m) {
    ResultSet rs = Shape({Int, Text, Text, Date, Date, Text, Bit, Text, Text, Bit, Bit, Bit, Bit, Text, Text, Text, Text, Text});
    for (const ModelTable* t : Sorted(m.Tables, BySchemaAndName<ModelTable>)) {
        if (IsToolsObject(m, t->Id)) continue;
        // The external details are one optional. An ordinary table gets a false flag and NULL in
        // the five external cells at the end of the row.
        const auto& e = t->External;
        rs.Rows.push_back({I(t->Id), T(t->Schema), T(t->Name), t->Created, t->Modified, T(t->FileGroup), F(t->IsMemoryOptimized),
                           T(t->TemporalType), T(t->HistoryTable), F(t->IsNode), F(t->IsEdge), F(e.has_value()), F(t->IsFileTable),
                           e ? T(e->DataSource) : Null(), e ? T(e->Location) : Null(), e ? T(e->FileFormat) : Null(),
                           e ? T(e->RemoteSchema) : Null(), e ? T(e->RemoteObject) : Null()});
    }
    return rs;
}

ResultSet ColumnsSet(const CatalogModel& m) {
    ResultSet rs = Shape({Int, Int, Text, Text, Text, Bit, Short, Byte, Byte, Bit, Bit, Text, Text, Long, Bit, Text, Long, Text, Bit,
                          Bit, Text, Text, Text, Text, Text, Text});
    for (const ModelTable* t : ById(m.Tables)) {
        for (const ModelColumn* c : ById(t->Columns)) {
            // A column with a graph type is internal to a node or edge table and gets no row here.
            // IndexColumnsSet still looks such columns up, to translate them into pseudo-column
            // names.
            if (c->GraphType) continue;
            Row row = {I(t->Id), I(c->Id), T(c->Name)};
            AddType(row, c->Type);
            // These 17 cells follow 3 leading ones and the 6 of AddType, which makes the 26
            // columns of the shape. The base type near the end is filled for user-defined types
            // and NULL for built-in ones.
            row.insert(row.end(), {F(c->Nullable), F(c->IsIdentity), T(c->IdentitySeed), T(c->IdentityIncrement), T(c->Computed),
                                   F(c->IsPersisted), T(c->DefaultName), T(c->Default), T(c->Collation), F(c->IsRowGuid),
                                   F(c->IsSparse), T(c->MaskingFunction), T(c->EncryptionType), T(c->EncryptionAlgorithm),
                                   T(c->EncryptionKey), c->Type.IsUserDefined ? T(c->Type.AliasOf) : Null(),
                                   T(c->GeneratedAlways)});
            rs.Rows.push_back(std::move(row));
        }
    }
    return rs;
}

// The table has to be a node or an edge as well, so an index of that name on an ordinary table is
// still listed.
bool IsGraphUniqueIndex(const ModelTable& t, const ModelIndex& i) {
    return (t.IsNode || t.IsEdge) && i.Name.startsWith(QLatin1String("GRAPH_UNIQUE_INDEX_"), Qt::CaseInsensitive);
}

ResultSet IndexesSet(const CatalogModel& m) {
    ResultSet rs = Shape({Int, Int, Text, Text, Bit, Bit, Bit, Bit, Long});
    for (const ModelTable* t : ById(m.Tables)) {
        // The primary key comes first and the others follow by name. Names are compared when both
        // flags are equal, which keeps this a valid ordering for the sort.
        auto order = Sorted(t->Indexes, [](const ModelIndex& a, const ModelIndex& b) {
            if (a.IsPrimaryKey != b.IsPrimaryKey) return a.IsPrimaryKey;
            return Compare(a.Name, b.Name) < 0;
        });
        for (const ModelIndex* i : order) {
            if (IsGraphUniqueIndex(*t, *i)) continue;
            rs.Rows.push_back({I(t->Id), I(i->Id), T(i->Name), T(i->Type), F(i->IsUnique), F(i->IsPrimaryKey),
                               F(i->IsUniqueConstraint), F(i->IsDisabled), T(i->Filter)});
        }
    }
    return rs;
}

ResultSet IndexColumnsSet(const CatalogModel& m) {
    ResultSet rs = Shape({Int, Int, Text, Bit, Bit});
    for (const ModelTable* t : ById(m.Tables)) {
        for (const ModelIndex* i : ById(t->Indexes)) {
            // Two passes put the key columns before the included ones, each group in model order:
            // key A, included B, key C comes out as A, C, B.
            for (bool included : {false, true}) {
                for (const ModelIndexColumn& ic : i->Columns) {
                    if (ic.IsIncluded != included) continue;
                    const auto column = std::find_if(t->Columns.begin(), t->Columns.end(),
                                                     [&](const ModelColumn& c) { return c.Name == ic.Column; });
                    // A column that is missing from the table keeps the name the index gives it.
                    QString name = ic.Column;
                    if (column != t->Columns.end() && column->GraphType) {
                        // Types 1, 3 and 6 each map to one pseudo-column, and the other internal
                        // types are skipped. An index over internal columns of types 3 and 4
                        // therefore lists $from_id once, with no second row for the same
                        // pseudo-column.
                        const int g = *column->GraphType;
                        if (g == 1) name = t->IsEdge ? QStringLiteral("$edge_id") : QStringLiteral("$node_id");
                        else if (g == 3) name = QStringLiteral("$from_id");
                        else if (g == 6) name = QStringLiteral("$to_id");
                        else continue;
                    }
                    rs.Rows.push_back({I(t->Id), I(i->Id), T(name), F(ic.IsDescending), F(ic.IsIncluded)});
                }
            }
        }
    }
    return rs;
}

// Keys are grouped by the id of their table and then ordered by name, unlike ForeignKeyColumnsSet,
// which orders by key id. The two sets are matched through the key id in the first column, not by
// position.
ResultSet ForeignKeysSet(const CatalogModel& m) {
    ResultSet rs = Shape({Int, Int, Text, Text, Text, Text, Text, Bit, Bit});
    for (const ModelTable* t : ById(m.Tables))
        for (const ModelForeignKey* fk : Sorted(t->ForeignKeys, [](const ModelForeignKey&a, const ModelForeignKey&b) {
                 return Compare(a.Name, b.Name) < 0;
             }))
            rs.Rows.push_back({I(fk->Id), I(t->Id), T(fk->Name), T(fk->ReferencedSchema), T(fk->ReferencedTable),
                               T(fk->OnDelete), T(fk->OnUpdate), F(fk->IsDisabled), F(fk->IsNotTrusted)});
    return rs;
}

ResultSet ForeignKeyColumnsSet(const CatalogModel& m) {
    ResultSet rs = Shape({Int, Text, Text});
    // Keys are gathered from all tables before sorting, because key ids do not follow table ids:
    // key 30 of the first table and key 20 of the second come out as 20, 30. The column pairs
    // inside a key keep their order, which matters for a composite key.
    std::vector<const ModelForeignKey*> keys;
    for (const ModelTable& t : m.Tables)
        for (const ModelForeignKey& fk : t.ForeignKeys) keys.push_back(&fk);
    std::stable_sort(keys.begin(), keys.end(), [](const auto* a, const auto* b) { return a->Id < b->Id; });
    for (const ModelForeignKey* fk : keys)
        for (const auto& [column, referenced] : fk->Columns) rs.Rows.push_back({I(fk->Id), T(column), T(referenced)});
    return rs;
}

ResultSet ChecksSet(const CatalogModel& m) {
    ResultSet rs = Shape({Int, Text, Text, Long, Bit});
    for (const ModelTable* t : ById(m.Tables))
        for (const ModelCheck* c : Sorted(t->Checks, [](const ModelCheck&a, const ModelCheck&b) { return Compare(a.Name, b.Name) < 0; }))
            rs.Rows.push_back({I(t->Id), T(c->Name), T(c->Column), T(c->Definition), F(c->IsDisabled)});
    return rs;
}

// `present` is false for the variant of the statement that does not read sys.edge_constraints. The
// nine columns are still described so that the later result sets keep their positions.
ResultSet EdgesSet(const CatalogModel& m, bool present) {
    ResultSet rs = Shape({Int, Int, Text, Text, Bit, Text, Text, Text, Text});
    if (!present) return rs;
    // There is one row for each FROM-TO clause, with the constraint's own cells repeated. A
    // constraint with two clauses gives two rows with the same id, and one without clauses gives
    // none.
    for (const ModelTable* t : ById(m.Tables))
        for (const ModelEdgeConstraint* e : Sorted(t->EdgeConstraints, [](const ModelEdgeConstraint&a, const ModelEdgeConstraint&b) {
                 return Compare(a.Name, b.Name) < 0;
             }))
            for (const ModelEdgeClause& c : e->Clauses)
                rs.Rows.push_back({I(t->Id), I(e->Id), T(e->Name), T(e->OnDelete), F(e->IsDisabled), T(c.FromSchema),
                                   T(c.FromTable), T(c.ToSchema), T(c.ToTable)});
    return rs;
}

ResultSet ModulesSet(const CatalogModel& m) {
    ResultSet rs = Shape({Int, Text, Text, Text, Date, Date, Long, Bit, Bit, Bit, Text});
    for (const ModelModule* mod : Sorted(m.Modules, BySchemaAndName<ModelModule>)) {
        if (IsToolsObject(m, mod->Id)) continue;
        // An object without a SQL module has no text or options to report, so its definition and
        // execution context are NULL and its three flags are false, not NULL.
        const bool sql = mod->HasSqlModule;
        rs.Rows.push_back({I(mod->Id), T(mod->Schema), T(mod->Name), T(mod->TypeDesc), mod->Created, mod->Modified,
                           sql ? T(mod->Definition) : Null(), F(sql && mod->IsSchemaBound), F(sql && mod->UsesAnsiNulls),
                           F(sql && mod->UsesQuotedIdentifier), sql ? T(mod->ExecuteAs) : Null()});
    }
    return rs;
}

// Builds the 12 cells that ModuleColumnsSet declares: 3 of identity, 6 from AddType and 3 at the
// end. `objectId` is passed in because a table type's columns do not belong to the type's own id.
void AddModuleColumns(ResultSet& rs, int objectId, const std::vector<ModelColumn>& columns) {
    for (const ModelColumn* c : ById(columns)) {
        Row row = {I(objectId), I(c->Id), T(c->Name)};
        AddType(row, c->Type);
        row.insert(row.end(), {F(c->Nullable), F(c->IsIdentity), T(c->Collation)});
        rs.Rows.push_back(std::move(row));
    }
}

ResultSet ModuleColumnsSet(const CatalogModel& m) {
    ResultSet rs = Shape({Int, Int, Text, Text, Text, Bit, Short, Byte, Byte, Bit, Bit, Text});
    // Modules and table types share one list, so that their columns come out in a single order of
    // object id instead of one group after the other.
    std::vector<std::pair<int, const std::vector<ModelColumn>*>> owners;
    // Views and the table-valued functions have columns to report. The codes are compared exactly,
    // so the model must hold "V" without the padding of a char(2) column.
    static const QStringList withColumns = {QStringLiteral("V"), QStringLiteral("IF"), QStringLiteral("TF"), QStringLiteral("FT")};
    for (const ModelModule& mod : m.Modules)
        if (withColumns.contains(mod.Type)) owners.push_back({mod.Id, &mod.Columns});
    // A table type's columns hang on its TableObjectId, the value UserTypesSet sends in its last
    // column, and the reader can join the two by it. A type without that id is left out.
    for (const ModelUserType& t : m.UserTypes)
        if (t.IsTableType && t.TableObjectId) owners.push_back({*t.TableObjectId, &t.Columns});
    std::stable_sort(owners.begin(), owners.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [id, columns] : owners) AddModuleColumns(rs, id, *columns);
    return rs;
}

ResultSet ParametersSet(const CatalogModel& m) {
    ResultSet rs = Shape({Int, Int, Text, Text, Text, Bit, Short, Byte, Byte, Bit, Bit});
    for (const ModelModule* mod : ById(m.Modules))
        for (const ModelParameter* p : ById(mod->Parameters)) {
            Row row = {I(mod->Id), I(p->Id), T(p->Name)};
            AddType(row, p->Type);
            row.insert(row.end(), {F(p->IsOutput), F(p->IsReadOnly)});
            rs.Rows.push_back(std::move(row));
        }
    return rs;
}

ResultSet TriggersSet(const CatalogModel& m) {
    ResultSet rs = Shape({Int, Text, Text, Text, Bit, Bit, Date, Date, Long, Long});
    // Database triggers come first and have no schema, so both sides are NULL there and the name
    // decides. Other triggers go by schema and then name.
    auto order = Sorted(m.Triggers, [](const ModelTrigger& a, const ModelTrigger& b) {
        if (a.OnDatabase != b.OnDatabase) return a.OnDatabase;
        const std::optional<QString> sa = a.OnDatabase ? std::nullopt : std::optional<QString>(a.Schema);
        const std::optional<QString> sb = b.OnDatabase ? std::nullopt : std::optional<QString>(b.Schema);
        const int c = Compare(sa, sb);
        return c != 0 ? c < 0 : Compare(a.Name, b.Name) < 0;
    });
    for (const ModelTrigger* t : order) {
        // Sorted in a copy because the model is const. Events held as UPDATE, INSERT are sent as
        // "INSERT,UPDATE", and a trigger with no events gets NULL rather than an empty text.
        QStringList events = t->Events;
        std::sort(events.begin(), events.end(), [](const QString& a, const QString& b) { return Compare(a, b) < 0; });
        // A database trigger has neither schema nor parent table. For the others the parent is
        // written like "dbo.Orders", with the trigger's own schema, since a table's trigger lives
        // in the schema of its table.
        rs.Rows.push_back({I(t->Id), t->OnDatabase ? Null() : T(t->Schema), T(t->Name),
                           t->OnDatabase ? Null() : T(t->Schema + u'.' + t->ParentTable), F(t->IsInsteadOf), F(t->IsDisabled),
                           t->Created, t->Modified, T(t->Definition), events.isEmpty() ? Null() : T(events.join(u','))});
    }
    return rs;
}

// A table type has no base type, so the fixed text "table type" takes its place.
ResultSet UserTypesSet(const CatalogModel& m) {
    ResultSet rs = Shape({Int, Text, Text, Bit, Text, Short, Byte, Byte, Bit, Int});
    for (const ModelUserType* t : Sorted(m.UserTypes, BySchemaAndName<ModelUserType>))
        rs.Rows.push_back({I(t->Id), T(t->Schema), T(t->Name), F(t->IsTableType),
                           T(t->IsTableType ? QStringLiteral("table type") : t->SystemType), std::int16_t(t->MaxLength),
                           std::uint8_t(t->Precision), std::uint8_t(t->Scale), F(t->Nullable), I(t->TableObjectId)});
    return rs;
}

ResultSet SequencesSet(const CatalogModel& m) {
    ResultSet rs = Shape({Int, Text, Text, Text, Text, Text, Text, Text, Bit, Bit, Int});
    for (const ModelSequence* q : Sorted(m.Sequences, BySchemaAndName<ModelSequence>))
        rs.Rows.push_back({I(q->Id), T(q->Schema), T(q->Name), T(q->Type), T(q->Start), T(q->Increment), T(q->Minimum),
                           T(q->Maximum), F(q->IsCycling), F(q->IsCached), I(q->CacheSize)});
    return rs;
}

ResultSet SynonymsSet(const CatalogModel& m) {
    ResultSet rs = Shape({Int, Text, Text, Text});
    for (const ModelSynonym* y : Sorted(m.Synonyms, BySchemaAndName<ModelSynonym>))
        rs.Rows.push_back({I(y->Id), T(y->Schema), T(y->Name), T(y->Target)});
    return rs;
}

// `withLogins` follows the statement's text: a variant that does not ask for SUSER_SNAME(p.sid)
// gets NULL in the login column, even when the model has a login.
ResultSet PrincipalsSet(const CatalogModel& m, bool withLogins) {
    ResultSet rs = Shape({Int, Text, Text, Text, Text, Date, Text});
    for (const ModelPrincipal* p : Sorted(m.Principals, [](const ModelPrincipal&a, const ModelPrincipal&b) {
             return Compare(a.Name, b.Name) < 0;
         })) {
        // Keeps dbo at id 1 and everything above 4, which drops public, guest, INFORMATION_SCHEMA
        // and sys. Fixed roles and the server's internal "##" principals are dropped too.
        if (!(p->Id == 1 || p->Id > 4) || p->IsFixedRole || p->Name.startsWith(QLatin1String("##"))) continue;
        rs.Rows.push_back({I(p->Id), T(p->Name), T(p->Type), T(p->DefaultSchema), T(p->AuthenticationType), p->Created,
                           withLogins ? T(p->Login) : Null()});
    }
    return rs;
}

ResultSet RoleMembersSet(const CatalogModel& m) {
    ResultSet rs = Shape({Text, Text});
    auto order = Sorted(m.RoleMembers, [](const auto& a, const auto& b) {
        const int c = Compare(a.first, b.first);
        return c != 0 ? c < 0 : Compare(a.second, b.second) < 0;
    });
    for (const auto* rm : order) rs.Rows.push_back({T(rm->first), T(rm->second)});
    return rs;
}

// Class 1 takes the default. Other classes would as well, but PermissionsSet filters them out
// before a row is written.
QString ClassDesc(int c) {
    switch (c) {
        case 0: return QStringLiteral("DATABASE");
        case 3: return QStringLiteral("SCHEMA");
        default: return QStringLiteral("OBJECT_OR_COLUMN");
    }
}

ResultSet PermissionsSet(const CatalogModel& m) {
    ResultSet rs = Shape({Text, Text, Text, Text, Text, Text});
    // The class is compared by its description, as text: DATABASE, then OBJECT_OR_COLUMN, then
    // SCHEMA. A nonzero result settles the order, and zero moves on to the next key.
    auto order = Sorted(m.Permissions, [](const ModelPermission& a, const ModelPermission& b) {
        if (int c = Compare(a.Grantee, b.Grantee)) return c < 0;
        if (int c = Compare(ClassDesc(a.Class), ClassDesc(b.Class))) return c < 0;
        if (int c = Compare(a.Target, b.Target)) return c < 0;
        return Compare(a.Permission, b.Permission) < 0;
    });
    for (const ModelPermission* p : order) {
        if (p->Class != 0 && p->Class != 1 && p->Class != 3) continue;
        // CONNECT on the database comes with creating a user, so it is not listed as a grant of
        // its own.
        if (p->Class == 0 && p->Permission == QLatin1String("CONNECT")) continue;
        if (p->Grantee.startsWith(QLatin1String("##"))) continue;
        // A permission on the whole database has no target, and a column can be named for class 1
        // alone.
        rs.Rows.push_back({T(p->Grantee), T(p->Permission), T(p->State), T(ClassDesc(p->Class)),
                           p->Class == 0 ? Null() : T(p->Target), p->Class == 1 ? T(p->Column) : Null()});
    }
    return rs;
}

ResultSet DependenciesSet(const CatalogModel& m) {
    ResultSet rs = Shape({Text, Text, Text, Text, Text, Text});
    auto order = Sorted(m.Dependencies, [](const ModelDependency& a, const ModelDependency& b) {
        const int c = Compare(a.Referencing, b.Referencing);
        return c != 0 ? c < 0 : Compare(a.ReferencedName, b.ReferencedName) < 0;
    });
    std::set<QStringList> seen;  // SELECT DISTINCT
    for (const ModelDependency* d : order) {
        // An absent part is keyed as "\1" so that it stays distinct from an empty string: the same
        // reference with a NULL schema and with an empty schema gives two rows. Sorting happens
        // first, so the first of several equal rows is the one kept.
        const QStringList key = {d->Referencing, d->ReferencedServer.value_or(u"\1"_qs), d->ReferencedDatabase.value_or(u"\1"_qs),
                                 d->ReferencedSchema.value_or(u"\1"_qs), d->ReferencedName, d->ReferencedType.value_or(u"\1"_qs)};
        if (!seen.insert(key).second) continue;
        rs.Rows.push_back({T(d->Referencing), T(d->ReferencedServer), T(d->ReferencedDatabase), T(d->ReferencedSchema),
                           T(d->ReferencedName), T(d->ReferencedType)});
    }
    return rs;
}

ResultSet PropertiesSet(const CatalogModel& m) {
    ResultSet rs = Shape({Byte, Int, Int, Text, Text});
    // Properties of other classes get no row; those on an index, class 7, are one case. The filter
    // also keeps the cast to a byte below within range.
    static const std::set<int> classes = {0, 1, 2, 3, 4, 6};
    auto order = Sorted(m.Properties, [](const ModelProperty& a, const ModelProperty& b) {
        if (a.Class != b.Class) return a.Class < b.Class;
        if (a.MajorId != b.MajorId) return a.MajorId < b.MajorId;
        if (a.MinorId != b.MinorId) return a.MinorId < b.MinorId;
        return Compare(a.Name, b.Name) < 0;
    });
    for (const ModelProperty* p : order)
        if (classes.contains(p->Class))
            rs.Rows.push_back({std::uint8_t(p->Class), I(p->MajorId), I(p->MinorId), T(p->Name), T(p->Value)});
    return rs;
}

// A table without space figures gets no row, which the reader can tell apart from a table whose
// figures are zero.
ResultSet SpaceSet(const CatalogModel& m) {
    ResultSet rs = Shape({Int, Big, Big, Big, Big});
    for (const ModelTable* t : ById(m.Tables))
        if (t->Space)
            rs.Rows.push_back({I(t->Id), t->Space->Rows, t->Space->TotalPages, t->Space->UsedPages, t->Space->DataPages});
    return rs;
}

// One catalog statement: where it reads from, and how many columns it has.
struct Shape24 {
    // Source is searched for anywhere in the normalized statement, ignoring case. Columns has to
    // equal both the item count of the statement's select list and the number of kinds in the
    // builder's shape.
    const char* Source;
    int Columns;
};

// The position gives the set number: the entry at index 0 is set 1 and the one at index 23 is set
// 24. Identify takes the first entry that matches, so a fragment has to be long enough to tell
// similar statements apart, as with the two that start "FROM sys.columns c JOIN" and differ in the
// joined view.
constexpr Shape24 Statements[] = {
    {"FROM sys.databases d WHERE d.database_id = DB_ID()", 34},
    {"FROM sys.database_files f LEFT JOIN sys.filegroups fg", 7},
    {"FROM sys.schemas s JOIN sys.database_principals p", 3},
    {"FROM sys.tables t LEFT JOIN sys.indexes i", 18},
    {"FROM sys.columns c JOIN sys.tables t", 26},
    {"FROM sys.indexes i JOIN sys.tables t", 9},
    {"FROM sys.index_columns ic", 5},
    {"FROM sys.foreign_keys fk", 9},
    {"FROM sys.foreign_key_columns fkc", 3},
    {"FROM sys.check_constraints cc", 5},
    {"FROM sys.edge_constraints ec", 9},
    {"FROM sys.objects o LEFT JOIN sys.sql_modules m", 11},
    {"FROM sys.columns c JOIN sys.objects o", 12},
    {"FROM sys.parameters p", 11},
    {"FROM sys.triggers t", 10},
    {"FROM sys.types t LEFT JOIN sys.table_types tt", 10},
    {"FROM sys.sequences s", 11},
    {"FROM sys.synonyms s", 4},
    {"FROM sys.database_principals p WHERE", 7},
    {"FROM sys.database_role_members rm", 2},
    {"FROM sys.database_permissions pe", 6},
    {"FROM sys.sql_expression_dependencies d", 6},
    {"FROM sys.extended_properties ep", 5},
    {"FROM sys.tables t JOIN sys.partitions p", 5},
};

bool IsCatalogBatchText(const QString& normalized) {
    // The first and last fragments together stand for the whole batch. The test runs on the text
    // before comments are stripped or IFs settled, so a recognized batch with a syntax error is
    // answered with that error and not passed over.
    return normalized.contains(QLatin1String(Statements[0].Source), Qt::CaseInsensitive) &&
           normalized.contains(QLatin1String(Statements[23].Source), Qt::CaseInsensitive);
}

// The result set (1-based) a statement answers; 0 for none.
int Identify(const QString& statement) {
    // The empty edge-constraint set of a server without them reads from nothing.
    if (statement.startsWith(QLatin1String("SELECT 0, 0, N'', N''"), Qt::CaseInsensitive) &&
        statement.endsWith(QLatin1String("WHERE 1 = 0"), Qt::CaseInsensitive))
        return 11;
    for (int i = 0; i < 24; ++i)
        if (statement.contains(QLatin1String(Statements[i].Source), Qt::CaseInsensitive)) return i + 1;
    return 0;
}

// `set` must be 1 to 24, because the default case serves 24; the caller has already turned 0 into
// a syntax error. The statement's text matters for sets 11 and 19, which exist in two variants.
ResultSet Answer(int set, const QString& statement, const CatalogModel& m, const SessionData& s) {
    switch (set) {
        case 1: return DatabaseSet(m, s);
        case 2: return FilesSet(m);
        case 3: return SchemasSet(m);
        case 4: return TablesSet(m);
        case 5: return ColumnsSet(m);
        case 6: return IndexesSet(m);
        case 7: return IndexColumnsSet(m);
        case 8: return ForeignKeysSet(m);
        case 9: return ForeignKeyColumnsSet(m);
        case 10: return ChecksSet(m);
        case 11: return EdgesSet(m, statement.contains(QLatin1String("sys.edge_constraints"), Qt::CaseInsensitive));
        case 12: return ModulesSet(m);
        case 13: return ModuleColumnsSet(m);
        case 14: return ParametersSet(m);
        case 15: return TriggersSet(m);
        case 16: return UserTypesSet(m);
        case 17: return SequencesSet(m);
        case 18: return SynonymsSet(m);
        case 19: return PrincipalsSet(m, statement.contains(QLatin1String("SUSER_SNAME(p.sid)"), Qt::CaseInsensitive));
        case 20: return RoleMembersSet(m);
        case 21: return PermissionsSet(m);
        case 22: return DependenciesSet(m);
        case 23: return PropertiesSet(m);
        default: return SpaceSet(m);
    }
}

// The statements the batch runs, its IF ... ELSE settled as the server would.
QStringList Runnable(const QString& sql, const CatalogModel& m, const ServerProperties& p) {
    // These are the two conditions that can be settled; any other IF is a syntax error. Each
    // prefix ends in a space, so what follows it starts directly with the guarded statement.
    static const QString azure = QStringLiteral("IF CAST(SERVERPROPERTY('EngineEdition') AS int) = 5 ");
    static const QString edges = QStringLiteral("IF OBJECT_ID(N'sys.edge_constraints') IS NOT NULL ");
    QStringList pieces;
    // Comments go first, because a semicolon or a quote inside one would otherwise cut a statement
    // or open a string.
    for (const QString& piece : SplitStatements(StripComments(sql))) {
        const QString n = Normalize(piece);
        if (!n.isEmpty()) pieces << n;
    }
    QStringList out;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString& piece = pieces[i];
        if (!piece.startsWith(QLatin1String("IF "), Qt::CaseInsensitive)) {
            // An ELSE that belongs to an IF is consumed together with it further down, so one met
            // here has no IF before it.
            if (piece.startsWith(QLatin1String("ELSE "), Qt::CaseInsensitive)) Syntax(QStringLiteral("ELSE"));
            out << Unwrap(piece);
            continue;
        }
        bool condition = false;
        QString rest;
        if (piece.startsWith(azure, Qt::CaseInsensitive)) {
            // Engine edition 5 is Azure SQL Database.
            condition = p.EngineEdition == 5;
            rest = piece.mid(azure.size());
        } else if (piece.startsWith(edges, Qt::CaseInsensitive)) {
            condition = m.HasEdgeConstraints;
            rest = piece.mid(edges.size());
        } else {
            Syntax(piece);
        }
        QString thenPart = rest;
        QString elsePart;
        // ELSE may share the piece, as in "IF c A ELSE B", or stand in the next one when a
        // semicolon ends the first branch, as in "IF c A; ELSE B". An ELSE inside a wrapped N'...'
        // statement is not found, since FindKeyword skips strings.
        const qsizetype at = FindKeyword(rest, QStringLiteral("ELSE"));
        if (at >= 0) {
            thenPart = rest.left(at).trimmed();
            elsePart = rest.mid(at + 4).trimmed();
        } else if (i + 1 < pieces.size() && pieces[i + 1].startsWith(QLatin1String("ELSE "), Qt::CaseInsensitive)) {
            // Advancing `i` consumes the ELSE piece; without that the loop would meet it again and
            // report a syntax error.
            elsePart = pieces[++i].mid(5).trimmed();
        }
        const QString chosen = condition ? thenPart : elsePart;
        // A false condition without an ELSE adds nothing. Unwrapping waits until the branch is
        // chosen, so a malformed wrapper in the branch not taken raises no error.
        if (!chosen.isEmpty()) out << Unwrap(chosen);
    }
    return out;
}

void AddDone(std::vector<Output>& out, uint16_t status, std::size_t rows, const SessionData& s) {
    DoneOutput d;
    d.Status = status;
    d.Command = 0xC1;
    // The Count bit tells the client whether the row count is meaningful, so it is left off after
    // an error and while NOCOUNT is on.
    if (!s.NoCount && !(status & DoneStatus::Error)) {
        d.Status |= DoneStatus::Count;
        d.Count = rows;
    }
    out.push_back(d);
}

}  // namespace

// The values fill columns 8 to 34 of DatabaseSet, and each must fit the kind declared there. The
// 60, for example, is the 24th value and so lands in column 31, the one Int column of that shape.
std::array<CellValue, 27> DefaultDatabaseOptions() {
    return {F(false), F(false), F(true), F(true), F(false), F(false), T(QStringLiteral("OFF")), T(QStringLiteral("CHECKSUM")),
            F(false), F(false), F(false), F(false), F(false), F(false), F(false), F(false), F(false), F(false),
            T(QStringLiteral("MULTI_USER")), T(QStringLiteral("NONE")), T(QStringLiteral("DISABLED")), F(true), F(false),
            I(60), F(false), F(false), F(false)};
}

// Replaces any earlier model. A batch already being answered keeps its own shared pointer and
// finishes on the old one. A null model makes AnswerFromCatalogModel return nullopt for this
// database.
void SetCatalogModel(Catalog& catalog, const QString& database, std::shared_ptr<const CatalogModel> model) {
    std::lock_guard lock(catalog.Mutex());
    DatabaseInfo* db = catalog.FindDatabase(database);
    if (!db) throw std::invalid_argument("no such database in the stand-in");
    db->Model = std::move(model);
}

std::optional<std::vector<Output>> AnswerFromCatalogModel(
    const QString& sql, Catalog& catalog, SessionData& session, const ServerProperties& properties,
    const std::function<std::optional<ServerError>(const QString& statement)>& fault) {
    // The pointer is copied under the lock, which is then released, so building the rows and
    // calling `fault` do not hold up other sessions. The copy also keeps the model alive until the
    // batch is done.
    std::shared_ptr<const CatalogModel> model;
    {
        std::lock_guard lock(catalog.Mutex());
        const DatabaseInfo* db = catalog.FindDatabase(session.Database);
        if (!db || !db->Model) return std::nullopt;
        model = db->Model;
    }
    if (!IsCatalogBatchText(Normalize(sql))) return std::nullopt;

    std::vector<Output> out;
    // The message has to come before the DONE that carries the error bit, since that DONE closes
    // the failed statement.
    auto fail = [&](const ServerError& error) {
        out.push_back(MessageOutput{error.Number, error.Class, error.State, error.Message, true});
        AddDone(out, DoneStatus::Error, 0, session);
    };
    QStringList statements;
    try {
        statements = Runnable(sql, *model, properties);
    } catch (const ServerError& error) {
        fail(error);  // a batch that does not compile runs nothing
        return out;
    }
    int answered = 0;
    for (const QString& statement : statements) {
        // A negative limit means no limit, and 0 answers nothing. Failed statements count too,
        // because the counter rises before the attempt: a limit of 3 with an error in the second
        // statement leaves two result sets.
        if (model->Faults.ResultSets >= 0 && answered >= model->Faults.ResultSets) break;
        ++answered;
        try {
            // The hook sees the statement before it is identified, so a test can fail any
            // statement, even one that matches no entry.
            if (fault) {
                if (auto error = fault(statement)) throw *error;
            }
            const int set = Identify(statement);
            if (set == 0) Syntax(statement);
            const int items = SelectItems(statement);
            // A select list that gains or loses a column without the same change in Statements and
            // the builder ends here with a clear message, instead of giving the reader cells
            // shifted by one.
            if (items != Statements[set - 1].Columns) {
                throw ServerError(50000, 16, 1,
                                  QStringLiteral("Stand-in: result set %1 has %2 columns, the statement selects %3.")
                                      .arg(set)
                                      .arg(Statements[set - 1].Columns)
                                      .arg(items));
            }
            ResultSet rs = Answer(set, statement, *model, session);
            // The pair holds a 1-based set number and a 0-based column, and the cell is cleared in
            // the first row. An empty set is left as it is, and at() throws std::out_of_range for
            // a column beyond the row.
            if (model->Faults.NullCell && model->Faults.NullCell->first == set && !rs.Rows.empty())
                rs.Rows.front().at(static_cast<std::size_t>(model->Faults.NullCell->second)) = CellValue{};
            // Read before the move, which takes the rows out of `rs`.
            const std::size_t rows = rs.Rows.size();
            out.push_back(std::move(rs));
            AddDone(out, 0, rows, session);
        } catch (const ServerError& error) {
            // The loop carries on after a failed statement, so the reader still receives the
            // result sets that follow. This differs from an error in Runnable, which ends the
            // batch before anything is answered.
            fail(error);
        }
    }
    // With no runnable statement or a limit of 0, the reply still needs one DONE, so that the
    // client sees the batch complete.
    if (out.empty()) AddDone(out, 0, 0, session);
    return out;
}

}  // namespace Tarvelin::StandIn
