/*
 * Runs SQL batches, transaction requests and bulk loads for one session against the shared
 * catalog, and returns what the client is to be sent as an ordered list of result sets, messages,
 * environment changes and done markers. An Engine call that runs work builds a short-lived
 * Executor, which appends to that list, while transaction state, SET options and the row count
 * live in the session and so outlast the call. Failures travel as ServerError and become a message
 * followed by a done marker with the error status. A bulk load takes two calls: INSERT BULK leaves
 * a pending load in the engine, and the next BulkLoad uses it up. Tables are read and changed with
 * the catalog mutex held.
 */
#include "sql-server-stand-in/Engine.h"

#include "sql-server-stand-in/CatalogBatch.h"
#include "sql-server-stand-in/CatalogModel.h"
#include "sql-server-stand-in/SqlParser.h"

#include <algorithm>
#include <map>

namespace Tarvelin::StandIn {

// Transaction ids go to the client as eight raw bytes, in the byte order Writer uses for a 64-bit
// value.
QByteArray DescriptorBytes(std::uint64_t id) {
    Writer w;
    w.U64(id);
    return w.Data();
}

namespace {

// Codes put into the done marker to tell the client which kind of statement the row count belongs
// to; other statements here send 0.
constexpr uint16_t CmdSelect = 0xC1;
constexpr uint16_t CmdInsert = 0xC3;
constexpr uint16_t CmdDelete = 0xC4;
constexpr uint16_t CmdUpdate = 0xC5;

// Errors that end only their statement when XACT_ABORT is off; all others end the batch.
bool StatementLevel(int number) {
    // With XACT_ABORT off, a COMMIT without a transaction (3902) lets the next statement run,
    // while an unknown table (208) is not listed and ends the batch.
    switch (number) {
        case 515:
        case 544:
        case 2601:
        case 2627:
        case 2628:
        case 3701:
        case 3902:
        case 3903:
        case 8102:
        case 8115:
        case 8152:
        case 4815:
            return true;
        default: return false;
    }
}

bool CompileError(int number) {
    // This list and the one above answer different questions. Under XACT_ABORT an unknown column
    // (207) leaves the transaction open, while an attempt to set an identity column (8102) rolls
    // it back; the batch ends in both cases.
    switch (number) {
        case 102:
        case 105:
        case 137:
        case 195:
        case 207:
        case 208:
        case 209:
        case 243:
        case 4104:
            return true;
        default: return false;
    }
}

// One table in scope for column lookup, with the row being looked at. R may be null: Eval then
// still finds the column and its type but gives NULL as the value, which is how Select learns its
// result columns before it reads a row. Both pointers are borrowed, so the table and its rows must
// stay in place while the Source is used.
struct Source {
    QString Alias;
    const Table* T = nullptr;
    const Row* R = nullptr;
};

}  // namespace

// Carries out one call's work and gathers its outputs in order. Run takes the mutex itself for
// each statement; the transaction helpers and One expect the caller to hold it already.
class Executor {
public:
    // The parameters are kept by reference, so the vector has to outlive the executor. A temporary
    // passed here would dangle, which is why callers without parameters still name an empty
    // vector.
    Executor(Engine& e, const std::vector<Parameter>& params, bool inProc)
        : e_(e), c_(e.catalog_), s_(e.session_), params_(params), inProc_(inProc) {}

    std::vector<Output> Run(const QString& sql) {
        std::vector<Statement> statements;
        try {
            // The fault hook is handed over because the model answers statement by statement and
            // consults the hook for each. The catalog query below is put to the hook once, as a
            // whole text.
            if (auto answer = AnswerFromCatalogModel(sql, c_, s_, e_.properties_, e_.hooks_.Fault)) return std::move(*answer);
            if (IsCatalogQuery(sql)) {
                if (e_.hooks_.Fault) {
                    if (auto fault = e_.hooks_.Fault(sql)) throw *fault;
                }
                out_ = *AnswerCatalogQueries(sql, c_, s_, e_.properties_);
                return std::move(out_);
            }
            statements = ParseBatch(sql);
        } catch (const ServerError& error) {
            Error(error);
            Done(DoneStatus::Error, 0, 0, false);
            return std::move(out_);
        }
        for (const auto& st : statements) {
            try {
                // The hook runs before the mutex is taken, so one that waits does not hold up
                // other sessions. The lock covers a single statement, which means another
                // session's statement can come between two statements of this batch.
                if (e_.hooks_.Fault) {
                    if (auto fault = e_.hooks_.Fault(st.Text)) throw *fault;
                }
                std::lock_guard lock(c_.Mutex());
                One(st);
            } catch (const ServerError& error) {
                Error(error);
                // Under XACT_ABORT the batch ends at any error, statement-level or not. Without
                // it, of three statements whose second fails with 8102 the third still runs, but
                // if the second fails with 207 it does not.
                bool abortBatch = s_.XactAbort || !StatementLevel(error.Number);
                // Compile-time errors (a missing object, column or variable) end the batch but leave the
                // transaction alone even under XACT_ABORT; run-time errors roll it back.
                if (s_.XactAbort && s_.TranCount > 0 && !CompileError(error.Number)) {
                    // The statement's own lock was released when the exception left the try block,
                    // so taking the mutex again here does not lock it twice.
                    std::lock_guard lock(c_.Mutex());
                    // The id is read before the rollback because the environment change has to
                    // name the transaction that has just ended.
                    std::uint64_t id = s_.TransactionId;
                    c_.Rollback(s_);
                    EnvChangeOutput env;
                    env.Type = 10;
                    env.OldBytes = DescriptorBytes(id);
                    out_.push_back(env);
                }
                Done(DoneStatus::Error, 0, 0, false);
                if (abortBatch) break;
            }
        }
        // Statements such as SET send no done marker of their own, and an empty batch sends
        // nothing at all, so the answer is closed here when its last output is not already a
        // marker. A batch of SET NOCOUNT ON alone is thus answered by one marker. For an inProc
        // call the answer is left as it is.
        if (!inProc_ && (out_.empty() || !std::holds_alternative<DoneOutput>(out_.back()))) Done(0, 0, 0, false);
        return std::move(out_);
    }

    std::vector<Output> TakeOutput() { return std::move(out_); }

    // Adds the message alone. Callers follow it with Done(DoneStatus::Error, ...), and a
    // rollback's environment change, if there is one, goes between the two.
    void Error(const ServerError& error) {
        MessageOutput m;
        m.Number = error.Number;
        m.Class = error.Class;
        m.State = error.State;
        m.Text = error.Message;
        out_.push_back(m);
    }
    void Info(int number, const QString& text) {
        MessageOutput m;
        m.Number = number;
        m.Class = 0;
        m.State = 1;
        m.Text = text;
        m.IsError = false;
        out_.push_back(m);
    }
    // The count is sent only if the statement has one and NOCOUNT is off. With NOCOUNT on, an
    // UPDATE of 3 rows sends a marker without the Count flag, yet @@ROWCOUNT still gives 3,
    // because the callers store the row count in the session separately.
    void Done(uint16_t status, uint16_t command, uint64_t count, bool counted) {
        DoneOutput d;
        d.Status = status;
        d.Command = command;
        if (counted && !s_.NoCount) {
            d.Status |= DoneStatus::Count;
            d.Count = count;
        }
        out_.push_back(d);
    }
    // Types used here are 8 for begin, 9 for commit and 10 for rollback. An id of 0 leaves its
    // side empty: a begin carries only the new id, a commit or rollback only the old one.
    void EnvTransaction(uint8_t type, std::uint64_t oldId, std::uint64_t newId) {
        EnvChangeOutput env;
        env.Type = type;
        if (newId) env.NewBytes = DescriptorBytes(newId);
        if (oldId) env.OldBytes = DescriptorBytes(oldId);
        out_.push_back(env);
    }

    void BeginTran() {
        // Whether this is the outermost BEGIN must be settled before Begin changes the session's
        // count. A nested BEGIN is passed to the catalog but not announced to the client.
        bool outer = s_.TranCount == 0;
        c_.Begin(s_);
        if (outer) EnvTransaction(8, 0, s_.TransactionId);
    }
    // Only the commit that brings the count to 0 is announced. After BEGIN, BEGIN, the first
    // COMMIT sends no environment change and the second sends type 9 with the id saved before the
    // catalog's commit.
    void CommitTran() {
        if (s_.TranCount == 0)
            throw ServerError(3902, 16, 1,
                              QStringLiteral("The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."));
        std::uint64_t id = s_.TransactionId;
        c_.Commit(s_);
        if (s_.TranCount == 0) EnvTransaction(9, id, 0);
    }
    // Unlike a commit, a rollback ends the transaction from any depth, so the change is sent
    // without looking at the remaining count.
    void RollbackTran() {
        if (s_.TranCount == 0)
            throw ServerError(3903, 16, 1,
                              QStringLiteral("The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."));
        std::uint64_t id = s_.TransactionId;
        c_.Rollback(s_);
        EnvTransaction(10, id, 0);
    }

    // For statements that cannot go on without the table. The shared pointer keeps the table alive
    // for the caller while the statement works on it.
    std::shared_ptr<Table> Resolve(const ObjectName& name) {
        auto t = c_.FindTable(s_, name.Database, name.Schema, name.Name);
        if (!t) throw ServerError(208, 16, 1, QStringLiteral("Invalid object name '%1'.").arg(name.Written));
        return t;
    }

    // Names match without regard to case and the first match wins. The result refers into the
    // caller's parameter list and is valid as long as that list is.
    const Parameter& Param(const QString& name) {
        for (const auto& p : params_)
            if (p.Name.compare(name, Qt::CaseInsensitive) == 0) return p;
        throw ServerError(137, 15, 2, QStringLiteral("Must declare the scalar variable \"%1\".").arg(name));
    }

    // Works out a value together with its type; the type describes result columns even when no row
    // exists. Callers pass an empty source list where no column may appear, as for TOP or the
    // values of an INSERT, and a column name there ends in error 207, or 4104 when it is
    // qualified.
    std::pair<CellValue, SqlType> Eval(const Expr& e, const std::vector<Source>& sources) {
        switch (e.K) {
            case Expr::Literal: return {e.Value, e.Type};
            case Expr::Param: {
                const auto& p = Param(e.Name);
                return {p.Value, p.Type};
            }
            case Expr::Convert: {
                auto inner = Eval(e.Args.at(0), sources);
                return {ConvertTo(inner.first, e.Type), e.Type};
            }
            case Expr::Global: {
                QString g = e.Name.toUpper();
                // The session's count is written after a statement has worked out its values, so
                // SELECT @@ROWCOUNT gives the count of an earlier statement and only then sets its
                // own. SET options leave the count as it was.
                if (g == QLatin1String("@@ROWCOUNT")) return {static_cast<std::int32_t>(s_.RowCount), SqlType::Of(SqlTypeKind::Int)};
                if (g == QLatin1String("@@TRANCOUNT")) return {static_cast<std::int32_t>(s_.TranCount), SqlType::Of(SqlTypeKind::Int)};
                if (g == QLatin1String("@@SPID")) return {static_cast<std::int16_t>(s_.Spid), SqlType::Of(SqlTypeKind::SmallInt)};
                if (g == QLatin1String("@@SERVERNAME"))
                    return {e_.properties_.ServerName, SqlType::Of(SqlTypeKind::NVarChar, 128)};
                if (g == QLatin1String("@@VERSION"))
                    return {QStringLiteral("SQL Server stand-in %1 - %2").arg(e_.properties_.ProductVersion, e_.properties_.Edition),
                            SqlType::Of(SqlTypeKind::NVarChar, 300)};
                throw ServerError(137, 15, 2, QStringLiteral("Must declare the scalar variable \"%1\".").arg(e.Name));
            }
            case Expr::Function: {
                SqlType text = SqlType::Of(SqlTypeKind::NVarChar, 128);
                // The function name is compared as it stands, in upper case, while the property
                // name is lowered first, so 'Edition' and 'EDITION' ask for the same value.
                if (e.Name == QLatin1String("SERVERPROPERTY") && e.Args.size() == 1) {
                    QString name = std::get<QString>(ConvertTo(Eval(e.Args[0], sources).first, text)).toLower();
                    const auto& p = e_.properties_;
                    if (name == QLatin1String("productversion")) return {p.ProductVersion, text};
                    if (name == QLatin1String("edition")) return {p.Edition, text};
                    if (name == QLatin1String("productlevel")) return {p.ProductLevel, text};
                    if (name == QLatin1String("productupdatelevel")) return {p.ProductUpdateLevel, text};
                    if (name == QLatin1String("collation")) return {p.Collation, text};
                    if (name == QLatin1String("engineedition")) return {static_cast<std::int32_t>(p.EngineEdition), SqlType::Of(SqlTypeKind::Int)};
                    if (name == QLatin1String("servername") || name == QLatin1String("machinename")) return {p.ServerName, text};
                    if (name == QLatin1String("instancedefaultbackuppath")) {
                        if (p.DefaultBackupPath) return {*p.DefaultBackupPath, text};
                        return {CellValue{}, text};
                    }
                    // An unknown property is answered with NULL rather than an error.
                    return {CellValue{}, text};
                }
                if (e.Name == QLatin1String("SUSER_SNAME") && e.Args.empty()) {
                    if (!e_.properties_.LoginNameVisible) return {CellValue{}, text};
                    return {s_.Login, text};
                }
                if (e.Name == QLatin1String("DB_NAME") && e.Args.empty()) return {s_.Database, text};
                throw ServerError(195, 15, 10, QStringLiteral("'%1' is not a recognized built-in function name.").arg(e.Name));
            }
            case Expr::Column: {
                // The search goes on after a match so that an ambiguous name is noticed. If the
                // joined tables t and s both have an Id column, a bare Id raises 209, while t.Id
                // skips s and finds one. A qualifier may be the alias or the table's own name.
                const Source* found = nullptr;
                int index = -1;
                for (const auto& src : sources) {
                    if (!e.Qualifier.isEmpty() && src.Alias.compare(e.Qualifier, Qt::CaseInsensitive) != 0 &&
                        src.T->Def.Name.compare(e.Qualifier, Qt::CaseInsensitive) != 0)
                        continue;
                    int i = src.T->ColumnIndex(e.Name);
                    if (i < 0) continue;
                    if (found)
                        throw ServerError(209, 16, 1, QStringLiteral("Ambiguous column name '%1'.").arg(e.Name));
                    found = &src;
                    index = i;
                }
                if (!found) {
                    QString written = e.Qualifier.isEmpty() ? e.Name : e.Qualifier + QLatin1Char('.') + e.Name;
                    // Decides which of two errors fits. With t as the only alias, x.Id names no
                    // source at all and gives 4104, while t.Nope names a source that lacks the
                    // column and gives 207.
                    if (!e.Qualifier.isEmpty() && !std::any_of(sources.begin(), sources.end(), [&](const Source& s) {
                            return s.Alias.compare(e.Qualifier, Qt::CaseInsensitive) == 0;
                        }))
                        throw ServerError(4104, 16, 1,
                                          QStringLiteral("The multi-part identifier \"%1\" could not be bound.").arg(written));
                    throw ServerError(207, 16, 1, QStringLiteral("Invalid column name '%1'.").arg(e.Name));
                }
                const auto& col = found->T->Def.Columns[index];
                return {found->R ? (*found->R)[index] : CellValue{}, col.Type};
            }
            case Expr::Star: break;
        }
        // Select expands a star in its item list without calling Eval, so a star that gets here
        // stands where a single value is needed.
        throw ServerError(102, 15, 1, QStringLiteral("Incorrect syntax near '*'."));
    }

    // SQL's three-valued logic: nullopt is unknown.
    std::optional<bool> Test(const Condition& c, const std::vector<Source>& sources) {
        // Callers that filter rows use value_or(false), so a row with an unknown result is treated
        // like one that fails.
        switch (c.K) {
            case Condition::And: {
                // One false child settles an AND even after an unknown one: unknown AND false is
                // false, but unknown AND true stays unknown. Children after the first false one
                // are not evaluated, so an error they would raise does not appear.
                bool unknown = false;
                for (const auto& child : c.Children) {
                    auto r = Test(child, sources);
                    if (r && !*r) return false;
                    if (!r) unknown = true;
                }
                if (unknown) return std::nullopt;
                return true;
            }
            case Condition::Or: {
                // The mirror image of AND: one true child settles it, and an unknown child matters
                // only when none is true.
                bool unknown = false;
                for (const auto& child : c.Children) {
                    auto r = Test(child, sources);
                    if (r && *r) return true;
                    if (!r) unknown = true;
                }
                if (unknown) return std::nullopt;
                return false;
            }
            case Condition::Not: {
                // The opposite of unknown is unknown, so a row with a NULL in the comparison is
                // picked neither by the condition nor by its negation.
                auto r = Test(c.Children.at(0), sources);
                if (!r) return std::nullopt;
                return !*r;
            }
            case Condition::IsNull: {
                bool isNull = IsNull(Eval(c.Left, sources).first);
                return c.Negated ? !isNull : isNull;
            }
            case Condition::In: {
                // A NULL in the list turns a miss into unknown. 1 IN (1, NULL) is true and 2 IN
                // (1, NULL) is unknown; 2 NOT IN (1) is true, but 2 NOT IN (1, NULL) is unknown
                // and so picks no row.
                auto left = Eval(c.Left, sources).first;
                if (IsNull(left)) return std::nullopt;
                bool unknown = false;
                for (const auto& item : c.List) {
                    auto v = Eval(item, sources).first;
                    if (IsNull(v)) {
                        unknown = true;
                        continue;
                    }
                    if (CompareValues(left, v) == 0) return !c.Negated;
                }
                if (unknown) return std::nullopt;
                return c.Negated;
            }
            case Condition::Compare: {
                auto left = Eval(c.Left, sources).first;
                auto right = Eval(c.Right, sources).first;
                if (IsNull(left) || IsNull(right)) return std::nullopt;
                int cmp = CompareValues(left, right);
                if (c.Op == QLatin1String("=")) return cmp == 0;
                if (c.Op == QLatin1String("<>")) return cmp != 0;
                if (c.Op == QLatin1String("<")) return cmp < 0;
                if (c.Op == QLatin1String(">")) return cmp > 0;
                if (c.Op == QLatin1String("<=")) return cmp <= 0;
                return cmp >= 0;
            }
        }
        return std::nullopt;
    }

    // sys.databases as a table of its own.
    std::shared_ptr<Table> SysDatabases() {
        // Built afresh for each read, so it shows the databases as they are at that moment and the
        // ordinary SELECT code can filter and sort it. It has no key, so without ORDER BY its rows
        // come in the catalog's own order.
        auto t = std::make_shared<Table>();
        t->Def.Schema = QStringLiteral("sys");
        t->Def.Name = QStringLiteral("databases");
        t->Def.Columns = {{QStringLiteral("name"), SqlType::Of(SqlTypeKind::NVarChar, 128), false},
                          {QStringLiteral("database_id"), SqlType::Of(SqlTypeKind::Int), false},
                          {QStringLiteral("state"), SqlType::Of(SqlTypeKind::TinyInt), true},
                          {QStringLiteral("state_desc"), SqlType::Of(SqlTypeKind::NVarChar, 60), true}};
        for (const auto* db : c_.Databases()) {
            t->Rows.push_back({db->Name, static_cast<std::int32_t>(db->Id),
                               static_cast<std::uint8_t>(db->Online ? 0 : 6),
                               db->Online ? QStringLiteral("ONLINE") : QStringLiteral("OFFLINE")});
        }
        return t;
    }

    std::shared_ptr<Table> ResolveForRead(const ObjectName& name) {
        // The sys schema has to be written out; a plain "databases" is looked up like any other
        // table. Statements that write use Resolve and do not get the generated table.
        if (name.Schema.compare(QLatin1String("sys"), Qt::CaseInsensitive) == 0 &&
            name.Name.compare(QLatin1String("databases"), Qt::CaseInsensitive) == 0)
            return SysDatabases();
        return Resolve(name);
    }

    // Row order of a table read without ORDER BY: its primary key (the clustered index).
    std::vector<std::size_t> NaturalOrder(const Table& t) {
        if (const KeyIndex* pk = t.PrimaryIndex()) return pk->Order;
        std::vector<std::size_t> order(t.Rows.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        return order;
    }

    // Whether e names column `column` of the table read under `alias`.
    static bool NamesColumn(const Expr& e, const Table& t, const QString& alias, int column) {
        if (e.K != Expr::Column) return false;
        if (!e.Qualifier.isEmpty() && e.Qualifier.compare(alias, Qt::CaseInsensitive) != 0 &&
            e.Qualifier.compare(t.Def.Name, Qt::CaseInsensitive) != 0)
            return false;
        // An unknown name gives an index below zero, which equals no real column's position.
        return t.ColumnIndex(e.Name) == column;
    }

    // A value known before any row is read: a literal or parameter, converted or not.
    static bool RowFree(const Expr& e) {
        // SeekStart evaluates such expressions with no sources at all, so anything that could
        // refer to a column must be refused here. Nested conversions are followed down to the
        // innermost value.
        if (e.K == Expr::Literal || e.K == Expr::Param) return true;
        return e.K == Expr::Convert && e.Args.size() == 1 && RowFree(e.Args[0]);
    }

    // The index whose order is the order of the read: the natural order without ORDER BY, the
    // primary key's when ORDER BY names a leading part of it (ties keep the natural order), or a
    // unique key's when ORDER BY names all its columns (no ties). Ascending only. Null: none;
    // `natural` tells the caller that plain row order serves (no ORDER BY, no primary key).
    const KeyIndex* OrderingIndex(const Table& t, const Statement& st, const QString& alias, bool& natural) {
        natural = false;
        if (st.OrderBy.empty()) {
            const KeyIndex* pk = t.PrimaryIndex();
            natural = pk == nullptr;
            return pk;
        }
        for (std::size_t k = 0; k < t.Def.Keys.size(); ++k) {
            const KeyDef& key = t.Def.Keys[k];
            const bool primary = key.Kind == KeyKind::PrimaryKey;
            // Take a key on (a, b) and ORDER BY a. A primary key serves, since rows that tie on a
            // are wanted in primary key order anyway. A unique key does not, because it would
            // order those ties by b where the sorted scan leaves them in natural order.
            if (st.OrderBy.size() > static_cast<std::size_t>(key.Columns.size())) continue;
            if (!primary && st.OrderBy.size() != static_cast<std::size_t>(key.Columns.size())) continue;
            bool matches = true;
            for (std::size_t i = 0; i < st.OrderBy.size() && matches; ++i)
                matches = !st.OrderBy[i].second && NamesColumn(st.OrderBy[i].first, t, alias, t.ColumnIndex(key.Columns[i]));
            if (matches) return &t.Index(k);
        }
        return nullptr;
    }

    // Where a read in the index's order may start: past every row whose leading key values are at
    // or below the bound of a keyset condition, (k0 > v0) OR (k0 = v0 AND k1 > v1) OR ..., over
    // the index's leading columns, each group perhaps with more terms. Every row before that
    // point fails the condition and every row from it on meets it (its leading values are above
    // the bound, and NULL sorts first). 0 without a condition; nullopt when the condition has
    // another shape or a bound is NULL or cannot be worked out.
    std::optional<std::size_t> SeekStart(const Table& t, const KeyIndex& index, const Statement& st, const QString& alias) {
        if (!st.Where) return 0;
        // Example for an index on (a, b) and the condition a > 1 OR (a = 1 AND b > 5): the first
        // group gives the bound 1 and the second adds 5, so the bound is (1, 5). With the rows
        // (1,4), (1,5), (1,6), (2,0) in index order the read starts at position 2.
        std::vector<const Condition*> groups;
        if (st.Where->K == Condition::Or)
            for (const auto& child : st.Where->Children) groups.push_back(&child);
        else groups.push_back(&*st.Where);
        if (groups.size() > index.Columns.size()) return std::nullopt;
        std::vector<CellValue> bound;
        try {
            for (std::size_t g = 0; g < groups.size(); ++g) {
                std::vector<const Condition*> terms;
                if (groups[g]->K == Condition::And)
                    for (const auto& child : groups[g]->Children) terms.push_back(&child);
                else terms.push_back(groups[g]);
                // Group g: k_j = v_j for each j < g, and k_g > v_g, and nothing else (another term
                // could fail on a row the seek skips, where the scan would have raised it).
                if (terms.size() != g + 1) return std::nullopt;
                // Each leading column takes exactly one term, and the terms may be written in
                // either order: b > 5 AND a = 1 is accepted. With a = 1 AND a = 1 the second term
                // finds its place already filled and the read goes back to a scan.
                std::vector<std::optional<CellValue>> found(g + 1);
                for (const Condition* term : terms) {
                    if (term->K != Condition::Compare || !RowFree(term->Right)) return std::nullopt;
                    bool matched = false;
                    for (std::size_t j = 0; j <= g && !matched; ++j) {
                        const bool wanted = j < g ? term->Op == QLatin1String("=") : term->Op == QLatin1String(">");
                        if (!found[j] && wanted && NamesColumn(term->Left, t, alias, index.Columns[j])) {
                            found[j] = Eval(term->Right, {}).first;
                            matched = true;
                        }
                    }
                    if (!matched) return std::nullopt;
                }
                for (std::size_t j = 0; j <= g; ++j) {
                    // A bound of the column's own kind compares without conversions, so no row can
                    // make the comparison fail.
                    const SqlType& type = t.Def.Columns[index.Columns[j]].Type;
                    // Comparing the variant index before and after the conversion shows whether
                    // the bound already has the column's kind of value. A text bound such as '5'
                    // on an integer column changes kind and is left to the scan.
                    if (IsNull(*found[j]) || ConvertTo(*found[j], type).index() != found[j]->index()) return std::nullopt;
                    // The equalities must repeat the bounds of the earlier groups. In a > 1 OR (a
                    // = 2 AND b > 5) the 2 differs from the 1, so the condition does not describe
                    // one starting point and cannot be answered by a seek.
                    if (j < g && CompareValues(*found[j], bound[j]) != 0) return std::nullopt;
                }
                // Only the last column's value is new; the ones before it have just been checked
                // against the bounds already held.
                bound.push_back(*found[g]);
            }
        } catch (const ServerError&) {
            // Left to the row-by-row test, which raises it as before (or not, as before).
            return std::nullopt;
        }
        // Tells whether the bound sorts before row p, comparing only as many columns as the bound
        // has. Equality on all of them gives false, so a bound of (1) on a key of (a, b) passes
        // over every row with a = 1.
        auto below = [&](const std::vector<CellValue>& b, std::size_t p) {
            for (std::size_t j = 0; j < b.size(); ++j) {
                int cmp = CompareValues(b[j], t.Rows[p][index.Columns[j]]);
                if (cmp != 0) return cmp < 0;
            }
            return false;
        };
        // A binary search, which relies on index.Order listing the row positions in key order. The
        // result is a place in that order, not a row number; it equals the number of rows when
        // nothing lies above the bound.
        auto after = std::upper_bound(index.Order.begin(), index.Order.end(), bound, below);
        return static_cast<std::size_t>(after - index.Order.begin());
    }

    // Rows of a read that an index (or plain row order) answers in order: from the seek point
    // until TOP rows are picked, none tested, since the seek settles the condition. Nullopt when
    // the read needs a scan and sort.
    std::optional<std::vector<std::size_t>> PickInOrder(const Table& t, const Statement& st, const QString& alias,
                                                        std::optional<std::int64_t> top) {
        bool natural = false;
        const KeyIndex* index = OrderingIndex(t, st, alias, natural);
        std::size_t start = 0;
        if (index) {
            auto seek = SeekStart(t, *index, st, alias);
            if (!seek) return std::nullopt;
            start = *seek;
        } else if (!natural || st.Where) {
            return std::nullopt;
        }
        std::size_t end = t.Rows.size();
        // With 10 rows and a start of 4, TOP 3 moves the end to 7 and picks places 4, 5 and 6,
        // while TOP 20 leaves the end at 10. Select has already refused a negative TOP, so the
        // cast to unsigned keeps the value.
        if (top && static_cast<std::uint64_t>(*top) < end - start) end = start + static_cast<std::size_t>(*top);
        std::vector<std::size_t> picked;
        picked.reserve(end - start);
        for (std::size_t n = start; n < end; ++n) picked.push_back(index ? index->Order[n] : n);
        return picked;
    }

    // The result's columns are settled before any row is read, so an unknown column raises its
    // error even for an empty table. After that the statement goes one of three ways: into a new
    // table, out as columns only under FMTONLY, or on to reading rows.
    void Select(const Statement& st) {
        std::optional<std::int64_t> top;
        if (st.Top) {
            auto v = Eval(*st.Top, {}).first;
            if (IsNull(v)) throw ServerError(1060, 16, 1, QStringLiteral("The number of rows in the TOP clause must be an integer."));
            top = std::get<std::int64_t>(ConvertTo(v, SqlType::Of(SqlTypeKind::BigInt)));
            if (*top < 0) throw ServerError(1060, 16, 1, QStringLiteral("The number of rows in the TOP clause must be an integer."));
        }
        ResultSet rs;
        std::shared_ptr<Table> table;
        if (st.From) table = ResolveForRead(*st.From);
        // Without an alias the table's own name takes its place, so that qualified columns still
        // find their source.
        QString alias = st.SourceAlias.isEmpty() && table ? table->Def.Name : st.SourceAlias;
        // Columns of the result.
        struct Item {
            const Expr* E;
            int Column = -1;  // index in the table for a plain column
        };
        std::vector<Item> items;
        for (const auto& item : st.Items) {
            if (item.Value.K == Expr::Star) {
                if (!table) throw ServerError(263, 16, 1, QStringLiteral("Must specify table to select from."));
                for (std::size_t i = 0; i < table->Def.Columns.size(); ++i) {
                    const auto& col = table->Def.Columns[i];
                    rs.Columns.push_back({col.Name, col.Type, col.Nullable, col.Identity});
                    items.push_back({&item.Value, static_cast<int>(i)});
                }
                continue;
            }
            // Evaluating the item against a source without a row checks its names and gives its
            // type. Where it reads a column the value is NULL, and the value is not used in any
            // case.
            std::vector<Source> probe;
            if (table) probe.push_back({alias, table.get(), nullptr});
            auto [value, type] = Eval(item.Value, probe);
            ColumnMeta meta;
            meta.Type = type;
            meta.Name = item.Alias;
            int column = -1;
            if (item.Value.K == Expr::Column) {
                // The table cannot be null here: without one, Eval would already have thrown for a
                // column item. A column without an alias takes its own name; any other item
                // without one keeps an empty name, which SelectInto refuses.
                column = table->ColumnIndex(item.Value.Name);
                const auto& col = table->Def.Columns[column];
                if (meta.Name.isEmpty()) meta.Name = col.Name;
                meta.Nullable = col.Nullable;
                meta.Identity = col.Identity;
            }
            rs.Columns.push_back(meta);
            items.push_back({&item.Value, column});
        }
        if (st.Into) {
            // Here -1 stands for no TOP clause, since TOP 0 is a valid limit that copies no rows.
            SelectInto(st, rs, table, top.value_or(-1));
            return;
        }
        // The client gets the columns without rows or a count, and the session's row count keeps
        // its earlier value.
        if (s_.FmtOnly) {
            out_.push_back(std::move(rs));
            Done(0, CmdSelect, 0, false);
            return;
        }
        // Builds one result row: plain columns are copied by position and anything else is
        // evaluated against the row. Without a table the row is null, which works because no item
        // then has a column position.
        auto produce = [&](const Row* row) {
            std::vector<Source> src;
            if (table) src.push_back({alias, table.get(), row});
            Row r;
            r.reserve(items.size());
            for (const auto& item : items) {
                if (item.Column >= 0) r.push_back((*row)[item.Column]);
                else r.push_back(Eval(*item.E, src).first);
            }
            return r;
        };
        if (!table) {
            // A SELECT without FROM gives exactly one row, or none when its condition is false or
            // unknown.
            if (!st.Where || Test(*st.Where, {}).value_or(false)) rs.Rows.push_back(produce(nullptr));
        } else if (auto inOrder = PickInOrder(*table, st, alias, top)) {
            // As in the joined update: rows and their texts are fetched a few rows ahead.
            const std::vector<std::size_t>& picked = *inOrder;
            rs.Rows.reserve(picked.size());
            for (std::size_t n = 0; n < picked.size(); ++n) {
                // The row's array of cells is requested 16 rows ahead and the contents those cells
                // refer to 8 rows ahead, because finding the contents means reading the cells
                // first. The distances affect speed alone, not the result.
                if (n + 16 < picked.size()) __builtin_prefetch(table->Rows[picked[n + 16]].data());
                if (n + 8 < picked.size()) {
                    const Row& ahead = table->Rows[picked[n + 8]];
                    for (const auto& item : items)
                        if (item.Column >= 0) FetchAhead(ahead[static_cast<std::size_t>(item.Column)]);
                }
                rs.Rows.push_back(produce(&table->Rows[picked[n]]));
            }
        } else {
            std::vector<std::size_t> order = NaturalOrder(*table);
            // In the scan every matching row is picked before TOP is applied, because the ORDER BY
            // may bring the last row read to the front. For the values 3, 1, 2, TOP 2 with ORDER
            // BY must give 1, 2 and not 1, 3.
            std::vector<std::size_t> picked;
            for (std::size_t i : order) {
                if (st.Where && !Test(*st.Where, {{alias, table.get(), &table->Rows[i]}}).value_or(false)) continue;
                picked.push_back(i);
            }
            if (!st.OrderBy.empty()) {
                // Sort keys are held by row position so that the comparison can find them from the
                // positions it sorts. The list is as long as the table, but only picked rows get
                // keys.
                std::vector<std::vector<CellValue>> keys(table->Rows.size());
                for (std::size_t i : picked)
                    for (const auto& [e, desc] : st.OrderBy) keys[i].push_back(Eval(e, {{alias, table.get(), &table->Rows[i]}}).first);
                // The sort must be stable: rows that tie keep their natural order, the same order
                // an index read gives for ORDER BY on the leading part of a primary key.
                std::stable_sort(picked.begin(), picked.end(), [&](std::size_t a, std::size_t b) {
                    for (std::size_t k = 0; k < st.OrderBy.size(); ++k) {
                        int cmp = CompareValues(keys[a][k], keys[b][k]);
                        if (st.OrderBy[k].second) cmp = -cmp;
                        if (cmp != 0) return cmp < 0;
                    }
                    return false;
                });
            }
            if (top && static_cast<std::size_t>(*top) < picked.size()) picked.resize(static_cast<std::size_t>(*top));
            for (std::size_t i : picked) rs.Rows.push_back(produce(&table->Rows[i]));
        }
        // The count is read here because the result set is moved into the output list before the
        // done marker needs it.
        auto count = rs.Rows.size();
        s_.RowCount = static_cast<std::int64_t>(count);
        out_.push_back(std::move(rs));
        Done(0, CmdSelect, count, true);
    }

    void SelectInto(const Statement& st, const ResultSet& rs, const std::shared_ptr<Table>& source, std::int64_t top) {
        const ObjectName& into = *st.Into;
        if (c_.FindTable(s_, into.Database, into.Schema, into.Name))
            throw ServerError(2714, 16, 6,
                              QStringLiteral("There is already an object named '%1' in the database.").arg(into.Name));
        // The new table is filled while nobody else can see it and joins the catalog at the end,
        // so an error in a name or in the condition leaves no half-made table behind.
        auto t = std::make_shared<Table>();
        // A name starting with # makes a temporary table, which belongs to tempdb whatever
        // database the session is using. Otherwise the database written in the name counts, and
        // failing that the session's current one.
        t->Temporary = into.Name.startsWith(QLatin1Char('#'));
        t->Def.Schema = into.Schema.isEmpty() ? QStringLiteral("dbo") : into.Schema;
        t->Def.Name = into.Name;
        t->Database = t->Temporary ? QStringLiteral("tempdb") : (into.Database.isEmpty() ? s_.Database : into.Database);
        for (std::size_t i = 0; i < rs.Columns.size(); ++i) {
            const auto& meta = rs.Columns[i];
            if (meta.Name.isEmpty())
                throw ServerError(1038, 15, 5,
                                  QStringLiteral("An object or column name is missing or empty. For SELECT INTO "
                                                 "statements, verify each column has a name."));
            ColumnDef col;
            col.Name = meta.Name;
            col.Type = meta.Type;
            col.Nullable = meta.Nullable;
            // An identity column selected as it is keeps its identity property.
            if (meta.Identity && source) {
                // The result's column description says only that the column is an identity, so its
                // seed and increment are fetched from the source table.
                const auto& src = source->Def.Columns[source->ColumnIndex(meta.Name)];
                col.Identity = true;
                col.IdentitySeed = src.IdentitySeed;
                col.IdentityIncrement = src.IdentityIncrement;
            }
            t->Def.Columns.push_back(col);
        }
        int identity = t->IdentityColumn();
        if (identity >= 0) t->NextIdentity = t->Def.Columns[identity].IdentitySeed;
        if (top != 0 && source) {
            auto order = NaturalOrder(*source);
            for (std::size_t i : order) {
                // The limit counts rows copied, not rows read: rows that fail the condition do not
                // use it up. A negative limit means there is none.
                if (top >= 0 && static_cast<std::int64_t>(t->Rows.size()) >= top) break;
                if (st.Where && !Test(*st.Where, {{source->Def.Name, source.get(), &source->Rows[i]}}).value_or(false))
                    continue;
                Row r;
                for (const auto& meta : rs.Columns) r.push_back(source->Rows[i][source->ColumnIndex(meta.Name)]);
                t->Rows.push_back(std::move(r));
            }
        }
        auto count = t->Rows.size();
        c_.AddTable(s_, t);
        s_.RowCount = static_cast<std::int64_t>(count);
        Done(0, CmdSelect, count, true);
    }

    // Both forms of UPDATE call this for their whole SET list before looking at a row, so an
    // unknown or identity column is an error even when no row would match.
    int SettableColumn(const Table& t, const QString& name) {
        int index = t.ColumnIndex(name);
        if (index < 0) throw ServerError(207, 16, 1, QStringLiteral("Invalid column name '%1'.").arg(name));
        if (t.Def.Columns[index].Identity)
            throw ServerError(8102, 16, 1, QStringLiteral("Cannot update identity column '%1'.").arg(t.Def.Columns[index].Name));
        return index;
    }

    // Row i's values of the SET list of an UPDATE, each converted to its column's type, added to
    // the changes (whose Columns are the SET list's).
    void Assign(CellChanges& changes, const Table& table, std::size_t i, const Statement& st,
                const std::vector<Source>& src) {
        // Values is one flat list, row after row. With two SET columns and rows 4 and 7, Rows is
        // {4, 7} and Values holds the two cells of row 4 and then the two of row 7. This works
        // only while changes.Columns and st.Sets have the same order.
        changes.Rows.push_back(i);
        for (std::size_t k = 0; k < changes.Columns.size(); ++k)
            changes.Values.push_back(
                ConvertTo(Eval(st.Sets[k].second, src).first, table.Def.Columns[changes.Columns[k]].Type));
    }

    void FinishUpdate(Table& table, CellChanges changes) {
        // The count is taken before the changes are moved away. It is the number of rows matched,
        // including rows whose new values equal the old ones.
        const std::size_t count = changes.Rows.size();
        c_.Update(s_, table, std::move(changes));
        s_.RowCount = static_cast<std::int64_t>(count);
        Done(0, CmdUpdate, count, true);
    }

    // New values are worked out for all matching rows before the table is touched. SET a = b, b =
    // a therefore swaps: a row (1, 2) becomes (2, 1). It also means that a failed conversion in a
    // late row leaves the earlier rows unchanged.
    void Update(const Statement& st) {
        auto table = Resolve(st.Target);
        CellChanges changes;
        for (const auto& [name, e] : st.Sets) changes.Columns.push_back(SettableColumn(*table, name));
        QString alias = table->Def.Name;
        for (std::size_t i = 0; i < table->Rows.size(); ++i) {
            std::vector<Source> src = {{alias, table.get(), &table->Rows[i]}};
            if (st.Where && !Test(*st.Where, src).value_or(false)) continue;
            Assign(changes, *table, i, st, src);
        }
        FinishUpdate(*table, std::move(changes));
    }

    // The unique key of the target whose columns the ON equalities pair with source columns of
    // the same types, or -1: then each source row finds its target row by a seek in that key's index.
    static int PairedKey(const Table& target, const Table& source, const std::vector<std::pair<int, int>>& keys) {
        // The ON clause must cover the key exactly. For a key on (a, b), t.a = s.x AND t.b = s.y
        // fits. With t.a = s.x AND t.a = s.y the number of pairs is right, but b is paired with
        // nothing and the key is passed over.
        for (std::size_t k = 0; k < target.Def.Keys.size(); ++k) {
            const QStringList& names = target.Def.Keys[k].Columns;
            if (static_cast<std::size_t>(names.size()) != keys.size()) continue;
            bool paired = true;
            for (const QString& name : names) {
                const int column = target.ColumnIndex(name);
                auto found = std::count_if(keys.begin(), keys.end(), [&](const auto& p) { return p.first == column; });
                paired = paired && found == 1;
            }
            // Equal types let the seek compare stored cells directly, with no conversion for each
            // row.
            for (auto [ti, si] : keys)
                paired = paired && target.Def.Columns[ti].Type == source.Def.Columns[si].Type;
            if (paired) return static_cast<int>(k);
        }
        return -1;
    }

    // UPDATE ... FROM target INNER JOIN source ON the target's unique key: each source row seeks its
    // target row in the key's index (the first source row of a key wins), and SET items that are
    // plain source columns are copied without evaluation. False, having done nothing, when the
    // statement has another shape; the answer is the one the general join gives.
    bool UpdateThroughTargetKey(const Statement& st, Table& target, const Table& source, const std::vector<int>& columns,
                                const std::vector<std::pair<int, int>>& keys) {
        const int key = PairedKey(target, source, keys);
        if (key < 0) return false;
        const KeyIndex& index = target.Index(static_cast<std::size_t>(key));
        std::vector<int> sourceColumns;  // the source column paired with each key column, in key order
        for (int column : index.Columns)
            for (auto [ti, si] : keys)
                if (ti == column) sourceColumns.push_back(si);
        constexpr std::size_t None = static_cast<std::size_t>(-1);
        // Holds for each target row the source row that updates it. Collecting matches here first
        // lets the changes be listed in target row order below, as the general join lists them,
        // whatever order the source rows come in.
        std::vector<std::size_t> matchOf(target.Rows.size(), None);
        // Source rows mostly come in key order: the place after the last one found is tried first.
        std::size_t hint = 0;
        for (std::size_t r = 0; r < source.Rows.size(); ++r) {
            // Both tables' rows are cold: the next ones of each are fetched ahead.
            if (r + 8 < source.Rows.size()) __builtin_prefetch(source.Rows[r + 8].data());
            if (hint + 8 < index.Order.size()) __builtin_prefetch(target.Rows[index.Order[hint + 8]].data());
            const Row& row = source.Rows[r];
            // A NULL never equals anything in an ON clause, so such a source row cannot match.
            // CompareValues would give NULL a place in the order and could pair it with another
            // NULL.
            if (std::any_of(sourceColumns.begin(), sourceColumns.end(), [&](int c) { return IsNull(row[c]); })) continue;
            // Gives the sign of target row p against this source row, key column by key column.
            // The search below needs the columns in the index's order, which is how sourceColumns
            // was built.
            auto compare = [&](std::size_t p) {
                for (std::size_t j = 0; j < sourceColumns.size(); ++j) {
                    int cmp = CompareValues(target.Rows[p][index.Columns[j]], row[sourceColumns[j]]);
                    if (cmp != 0) return cmp;
                }
                return 0;
            };
            auto at = index.Order.begin() + static_cast<std::ptrdiff_t>(hint);
            // The hint counts only if it is the first place with this key, the same place the
            // binary search would find. For target keys 10, 20, 30 and source rows in that order
            // the hint is right each time; if 30 comes first, the search finds place 2.
            const bool hit = hint < index.Order.size() && compare(*at) == 0 && (hint == 0 || compare(*(at - 1)) < 0);
            if (!hit)
                at = std::partition_point(index.Order.begin(), index.Order.end(), [&](std::size_t p) { return compare(p) < 0; });
            hint = static_cast<std::size_t>(at - index.Order.begin()) + 1;
            // The test for None keeps the first source row of a key: a later duplicate finds the
            // same target row but does not replace the match.
            if (at != index.Order.end() && compare(*at) == 0 && matchOf[*at] == None) matchOf[*at] = r;
        }
        // SET items that name a source column by the source's alias alone; of those, the ones whose
        // column has the target column's type are copied as they are (stored values are converted).
        std::vector<int> direct;
        std::vector<bool> same;
        for (std::size_t k = 0; k < st.Sets.size(); ++k) {
            const Expr& e = st.Sets[k].second;
            // The source's alias must not also name the target. Eval looks at both tables when a
            // qualifier fits both, and may find the name ambiguous, so such an item is left to it.
            const bool plain = e.K == Expr::Column && e.Qualifier.compare(st.SourceAlias, Qt::CaseInsensitive) == 0 &&
                               e.Qualifier.compare(st.TargetAlias, Qt::CaseInsensitive) != 0 &&
                               e.Qualifier.compare(target.Def.Name, Qt::CaseInsensitive) != 0;
            // An unknown column gives -1 here as well, which sends the item to Eval to raise the
            // proper error once a row matches.
            direct.push_back(plain ? source.ColumnIndex(e.Name) : -1);
            same.push_back(direct.back() >= 0 &&
                           source.Def.Columns[static_cast<std::size_t>(direct.back())].Type == target.Def.Columns[columns[k]].Type);
        }
        CellChanges changes;
        changes.Columns = columns;
        // Where every SET item is a source column of its target column's type, the new values
        // are the source's own cells, read where they are; otherwise they are worked out here.
        const bool copied = &source != &target && std::all_of(same.begin(), same.end(), [](bool b) { return b; });
        for (std::size_t i = 0; i < target.Rows.size(); ++i) {
            if (matchOf[i] == None) continue;
            changes.Rows.push_back(i);
            if (copied) {
                // SourceRows runs parallel to Rows, so both must grow together.
                changes.SourceRows.push_back(matchOf[i]);
                continue;
            }
            const Row& match = source.Rows[matchOf[i]];
            for (std::size_t k = 0; k < columns.size(); ++k) {
                const SqlType& type = target.Def.Columns[columns[k]].Type;
                if (same[k]) {
                    changes.Values.push_back(match[direct[k]]);
                } else if (direct[k] >= 0) {
                    changes.Values.push_back(ConvertTo(match[direct[k]], type));
                } else {
                    std::vector<Source> src = {{st.TargetAlias, &target, &target.Rows[i]}, {st.SourceAlias, &source, &match}};
                    changes.Values.push_back(ConvertTo(Eval(st.Sets[k].second, src).first, type));
                }
            }
        }
        // In this form Values stays empty. The new cell for Rows[n] and Columns[k] is the source's
        // cell in row SourceRows[n], column SourceColumns[k]. Source is a borrowed pointer, so the
        // table must live until FinishUpdate returns; JoinedUpdate holds it that long.
        if (copied) {
            changes.Source = &source;
            changes.SourceColumns = direct;
        }
        FinishUpdate(target, std::move(changes));
        return true;
    }

    // Tries three ways, fastest first: a seek in a unique key of the target, a lookup in a map
    // built over the source, and a test of the ON condition for pair after pair. In all three the
    // first matching source row supplies the values, so the choice affects speed and not the
    // answer.
    void JoinedUpdate(const Statement& st) {
        auto target = Resolve(st.Target);
        auto source = Resolve(st.Source);
        std::vector<int> columns;
        for (const auto& [name, e] : st.Sets) columns.push_back(SettableColumn(*target, name));
        // Equalities of the ON clause, target column = source column, give an index on the source.
        std::vector<std::pair<int, int>> keys;
        // Gathers the column pairs from an ON clause made purely of equalities joined by AND. Any
        // other term gives false; pairs found before it may remain in keys, but they are then not
        // used because indexed is false.
        std::function<bool(const Condition&)> collect = [&](const Condition& c) {
            if (c.K == Condition::And) {
                for (const auto& child : c.Children)
                    if (!collect(child)) return false;
                return true;
            }
            if (c.K != Condition::Compare || c.Op != QLatin1String("=") || c.Left.K != Expr::Column ||
                c.Right.K != Expr::Column)
                return false;
            const Expr* t = &c.Left;
            const Expr* s = &c.Right;
            // The equality may be written either way round: s.Id = t.Id is turned so that t is the
            // target's side. If the sides still do not fit the two aliases, as when both columns
            // belong to one table, the general join takes over.
            if (t->Qualifier.compare(st.TargetAlias, Qt::CaseInsensitive) != 0) std::swap(t, s);
            if (t->Qualifier.compare(st.TargetAlias, Qt::CaseInsensitive) != 0 ||
                s->Qualifier.compare(st.SourceAlias, Qt::CaseInsensitive) != 0)
                return false;
            int ti = target->ColumnIndex(t->Name), si = source->ColumnIndex(s->Name);
            if (ti < 0) throw ServerError(207, 16, 1, QStringLiteral("Invalid column name '%1'.").arg(t->Name));
            if (si < 0) throw ServerError(207, 16, 1, QStringLiteral("Invalid column name '%1'.").arg(s->Name));
            keys.push_back({ti, si});
            return true;
        };
        bool indexed = collect(*st.On) && !keys.empty();
        if (indexed && UpdateThroughTargetKey(st, *target, *source, columns, keys)) return;
        auto keyLess = [](const Row& a, const Row& b) {
            for (std::size_t i = 0; i < a.size(); ++i) {
                int cmp = CompareValues(a[i], b[i]);
                if (cmp != 0) return cmp < 0;
            }
            return false;
        };
        // The keys are whole rows of the paired columns, compared column by column with
        // CompareValues rather than by the variant's own order.
        std::map<Row, std::size_t, decltype(keyLess)> index(keyLess);
        if (indexed) {
            for (std::size_t i = 0; i < source->Rows.size(); ++i) {
                Row k;
                bool anyNull = false;
                for (auto [ti, si] : keys) {
                    k.push_back(source->Rows[i][si]);
                    anyNull = anyNull || IsNull(source->Rows[i][si]);
                }
                // Keys with a NULL are left out because they can match nothing. emplace does not
                // replace an existing entry, so the first source row of a key wins, as it does in
                // the row-by-row search that stops at its first match.
                if (!anyNull) index.emplace(std::move(k), i);
            }
        }
        CellChanges changes;
        changes.Columns = columns;
        for (std::size_t i = 0; i < target->Rows.size(); ++i) {
            const Row* match = nullptr;
            if (indexed) {
                Row k;
                // The target's cells are converted to the source column's type so that the lookup
                // compares values of one kind, for example when an int column is joined to a
                // bigint one.
                for (auto [ti, si] : keys) k.push_back(ConvertTo(target->Rows[i][ti], source->Def.Columns[si].Type));
                auto it = index.find(k);
                if (it != index.end()) match = &source->Rows[it->second];
            } else {
                // The fallback for other ON clauses: up to one test for each pair of target and
                // source rows, so its cost grows with the product of the two tables.
                for (const auto& candidate : source->Rows) {
                    if (Test(*st.On, {{st.TargetAlias, target.get(), &target->Rows[i]},
                                      {st.SourceAlias, source.get(), &candidate}})
                            .value_or(false)) {
                        match = &candidate;
                        break;
                    }
                }
            }
            // The join is an inner one: a target row without a match is neither changed nor
            // counted.
            if (!match) continue;
            std::vector<Source> src = {{st.TargetAlias, target.get(), &target->Rows[i]},
                                       {st.SourceAlias, source.get(), match}};
            Assign(changes, *target, i, st, src);
        }
        FinishUpdate(*target, std::move(changes));
    }

    void Insert(const Statement& st) {
        auto table = Resolve(st.Target);
        std::vector<int> columns;
        bool explicitIdentity = false;
        // Without a column list, identity columns are left out and the values must fit the rest. A
        // table of Id (identity), Name and Age takes two values a row, and a third is an error.
        if (st.Columns.isEmpty()) {
            for (std::size_t i = 0; i < table->Def.Columns.size(); ++i)
                if (!table->Def.Columns[i].Identity) columns.push_back(static_cast<int>(i));
        } else {
            for (const auto& name : st.Columns) {
                int index = table->ColumnIndex(name);
                if (index < 0) throw ServerError(207, 16, 1, QStringLiteral("Invalid column name '%1'.").arg(name));
                // IDENTITY_INSERT is on for one table of the session at a time, so the pointer is
                // compared. The flag passes on to the catalog that the identity values come from
                // the statement.
                if (table->Def.Columns[index].Identity && s_.IdentityInsert == table.get()) explicitIdentity = true;
                else if (table->Def.Columns[index].Identity)
                    throw ServerError(544, 16, 1,
                                      QStringLiteral("Cannot insert explicit value for identity column in table '%1' "
                                                     "when IDENTITY_INSERT is set to OFF.")
                                          .arg(table->Def.Name));
                columns.push_back(index);
            }
        }
        // All rows are checked and converted before the catalog is called, so an error in the
        // third row means the first two are not inserted either.
        std::vector<Row> rows;
        for (const auto& values : st.Values) {
            if (values.size() != columns.size())
                throw ServerError(110, 15, 1,
                                  QStringLiteral("There are fewer columns in the INSERT statement than values specified "
                                                 "in the VALUES clause. The number of values in the VALUES clause must "
                                                 "match the number of columns specified in the INSERT statement."));
            // The row starts with an empty cell for every column of the table, so a column that is
            // not listed reaches the catalog as NULL.
            Row r(table->Def.Columns.size());
            for (std::size_t k = 0; k < columns.size(); ++k)
                r[columns[k]] = ConvertTo(Eval(values[k], {}).first, table->Def.Columns[columns[k]].Type);
            rows.push_back(std::move(r));
        }
        auto count = rows.size();
        // The last argument says whether triggers fire: always for a plain INSERT, whereas
        // BulkLoad takes it from the FIRE_TRIGGERS option.
        c_.Insert(s_, *table, std::move(rows), explicitIdentity, true);
        s_.RowCount = static_cast<std::int64_t>(count);
        Done(0, CmdInsert, count, true);
    }

    void Delete(const Statement& st) {
        auto table = Resolve(st.Target);
        // The surviving rows are collected apart, so an error in the condition leaves the table as
        // it was. A row goes only when the condition is true; rows for which it is unknown are
        // kept.
        std::vector<Row> kept;
        std::size_t removed = 0;
        for (const auto& row : table->Rows) {
            if (!st.Where || Test(*st.Where, {{table->Def.Name, table.get(), &row}}).value_or(false)) {
                ++removed;
                continue;
            }
            kept.push_back(row);
        }
        // Called after the last evaluation that can fail. The rows are replaced through the
        // reference Modify returns, not through the pointer that was resolved above.
        Table& t = c_.Modify(s_, *table);
        t.Rows = std::move(kept);
        // Key orders refer to rows by position, and a removal shifts positions: without row 0, the
        // former rows 1 and 2 become 0 and 1. The table therefore has to be told before a key is
        // used again.
        t.RowsChanged();
        // A trigger fires once for the statement, whatever the number of rows, so a DELETE that
        // removes nothing is recorded too, with a count of 0.
        for (const auto& trigger : t.Def.Triggers)
            if (trigger.Enabled)
                c_.RecordFiring({t.Def.Schema + QLatin1Char('.') + trigger.Name, t.ObjectName(), QStringLiteral("DELETE"),
                                 static_cast<int>(removed)});
        s_.RowCount = static_cast<std::int64_t>(removed);
        Done(0, CmdDelete, removed, true);
    }

    void Trigger(const Statement& st) {
        auto table = Resolve(st.Target);
        QString verb = st.Enable ? QStringLiteral("enable") : QStringLiteral("disable");
        std::vector<std::size_t> which;
        for (std::size_t i = 0; i < table->Def.Triggers.size(); ++i) {
            // No trigger name means all the triggers of the table.
            if (!st.TriggerName) {
                which.push_back(i);
                continue;
            }
            const auto& name = *st.TriggerName;
            // A trigger lives in its table's schema, so a name without one is taken to mean that
            // schema, and a name with another schema matches nothing.
            QString schema = name.Schema.isEmpty() ? table->Def.Schema : name.Schema;
            if (table->Def.Triggers[i].Name.compare(name.Name, Qt::CaseInsensitive) == 0 &&
                schema.compare(table->Def.Schema, Qt::CaseInsensitive) == 0)
                which.push_back(i);
        }
        // Only a named trigger can be missing. The form for all triggers succeeds on a table that
        // has none.
        if (st.TriggerName && which.empty())
            throw ServerError(3701, 11, 5,
                              QStringLiteral("Cannot %1 the trigger '%2', because it does not exist or you do not have "
                                             "permission.")
                                  .arg(verb, st.TriggerName->Written));
        Table& t = c_.Modify(s_, *table);
        for (std::size_t i : which) t.Def.Triggers[i].Enabled = st.Enable;
        Done(0, 0, 0, false);
    }

    void DropTable(const Statement& st) {
        // Resolve is not used because its error 208 would end the batch. A missing table in a DROP
        // gives 3701, which ends only this statement when XACT_ABORT is off.
        auto table = c_.FindTable(s_, st.Target.Database, st.Target.Schema, st.Target.Name);
        if (!table)
            throw ServerError(3701, 11, 5,
                              QStringLiteral("Cannot drop the table '%1', because it does not exist or you do not have "
                                             "permission.")
                                  .arg(st.Target.Written));
        c_.DropTable(s_, *table);
        Done(0, 0, 0, false);
    }

    // Nothing is written to disk: the request is checked, handed to the backup hook and answered
    // with fixed messages. The page counts and times in those messages do not depend on the
    // database.
    void Backup(const Statement& st) {
        if (s_.TranCount > 0)
            throw ServerError(3021, 16, 1, QStringLiteral("Cannot perform a backup or restore operation within a transaction."));
        auto* db = c_.FindDatabase(st.Database);
        if (!db)
            throw ServerError(911, 16, 11,
                              QStringLiteral("Database '%1' does not exist. Make sure that the name is entered correctly.")
                                  .arg(st.Database));
        auto path = ConvertTo(Eval(*st.Disk, {}).first, SqlType::Of(SqlTypeKind::NVarChar, 4000));
        BackupRecord record{db->Name, IsNull(path) ? QString() : std::get<QString>(path), st.BackupOptions};
        // The hook is called while Run holds the catalog mutex, so it must not wait for a
        // statement of another session. A ServerError it throws makes the backup fail like any
        // other statement.
        if (e_.hooks_.Backup) e_.hooks_.Backup(record);
        Info(4035, QStringLiteral("Processed 360 pages for database '%1', file '%1' on file 1.").arg(db->Name));
        Info(3014, QStringLiteral("BACKUP DATABASE successfully processed 361 pages in 0.043 seconds (65.328 MB/sec)."));
        Done(0, 0, 0, false);
    }

    // The first half of a bulk load. It checks the column names and leaves the target, columns and
    // options in the engine for the next BulkLoad; no rows arrive here. A second INSERT BULK
    // before that replaces the first.
    void InsertBulk(const Statement& st) {
        auto table = Resolve(st.Target);
        for (const auto& col : st.BulkColumns) {
            if (table->ColumnIndex(col.Name) < 0)
                throw ServerError(207, 16, 1, QStringLiteral("Invalid column name '%1'.").arg(col.Name));
        }
        PendingBulk bulk;
        bulk.Target = table;
        bulk.Columns = st.BulkColumns;
        bulk.Options = st.BulkOptions;
        e_.pending_ = bulk;
        Done(0, 0, 0, false);
    }

    // Applies the options in the order written and sends no done marker, leaving it to Run to
    // close a batch that ends with SET. Option names other than these four are passed over without
    // an error.
    void Set(const Statement& st) {
        for (const auto& [name, value] : st.Options) {
            bool on = value == QLatin1String("ON");
            if (name == QLatin1String("XACT_ABORT")) s_.XactAbort = on;
            else if (name == QLatin1String("NOCOUNT")) s_.NoCount = on;
            else if (name == QLatin1String("FMTONLY")) s_.FmtOnly = on;
            else if (name == QLatin1String("IDENTITY_INSERT")) {
                auto table = Resolve(st.Target);
                if (table->IdentityColumn() < 0)
                    throw ServerError(8106, 16, 1,
                                      QStringLiteral("Table '%1' does not have the identity property. Cannot perform SET "
                                                     "operation.")
                                          .arg(st.Target.Written));
                // The session remembers a single table, so switching the option on for one table
                // ends it for the table that had it before.
                s_.IdentityInsert = on ? table.get() : nullptr;
            }
        }
    }

    void Use(const Statement& st) {
        auto* db = c_.FindDatabase(st.Database);
        // A database that is offline gets the same error as one that does not exist.
        if (!db || !db->Online)
            throw ServerError(911, 16, 1,
                              QStringLiteral("Database '%1' does not exist. Make sure that the name is entered correctly.")
                                  .arg(st.Database));
        EnvChangeOutput env;
        env.Type = 1;
        env.NewText = db->Name;
        // The old name goes into the message before the session's database is overwritten two
        // lines below.
        env.OldText = s_.Database;
        out_.push_back(env);
        s_.Database = db->Name;
        Info(5701, QStringLiteral("Changed database context to '%1'.").arg(db->Name));
        Done(0, 0, 0, false);
    }

    // Runs one statement with the mutex already held. The three transaction statements get their
    // done marker here because their helpers are shared with the engine's transaction requests,
    // which may begin another transaction before they close the answer.
    void One(const Statement& st) {
        switch (st.K) {
            case Statement::Set: Set(st); break;
            case Statement::Select: Select(st); break;
            case Statement::Update: Update(st); break;
            case Statement::JoinedUpdate: JoinedUpdate(st); break;
            case Statement::Insert: Insert(st); break;
            case Statement::InsertBulk: InsertBulk(st); break;
            case Statement::Delete: Delete(st); break;
            case Statement::DropTable: DropTable(st); break;
            case Statement::Trigger: Trigger(st); break;
            case Statement::Begin:
                BeginTran();
                Done(0, 0, 0, false);
                break;
            case Statement::Commit:
                CommitTran();
                Done(0, 0, 0, false);
                break;
            case Statement::Rollback:
                RollbackTran();
                Done(0, 0, 0, false);
                break;
            case Statement::Backup: Backup(st); break;
            case Statement::Use: Use(st); break;
        }
    }

    Engine& e_;
    Catalog& c_;
    SessionData& s_;
    const std::vector<Parameter>& params_;
    // Affects only the closing marker that Run adds; the statements themselves run the same way.
    bool inProc_;
    // Moved out when the call ends, so an executor serves for one answer.
    std::vector<Output> out_;
};

// Any of the hooks may be left empty; they are tested before each call.
Engine::Engine(Catalog& catalog, SessionData& session, const ServerProperties& properties, EngineHooks hooks)
    : catalog_(catalog), session_(session), properties_(properties), hooks_(std::move(hooks)) {}

// Takes no lock, because Run locks for each statement. The transaction requests below do the
// opposite and hold the mutex for the whole call.
std::vector<Output> Engine::Execute(const QString& sql, const std::vector<Parameter>& parameters, bool inProc) {
    Executor x(*this, parameters, inProc);
    return x.Run(sql);
}

// Answers a begin request that comes without SQL text. As with the statement, a begin inside an
// open transaction is answered by a done marker alone, with no environment change.
std::vector<Output> Engine::BeginTransaction() {
    std::vector<Parameter> none;
    Executor x(*this, none, false);
    std::lock_guard lock(catalog_.Mutex());
    x.BeginTran();
    x.Done(0, 0, 0, false);
    return x.TakeOutput();
}

std::vector<Output> Engine::CommitTransaction(bool beginAnother) {
    std::vector<Parameter> none;
    Executor x(*this, none, false);
    std::lock_guard lock(catalog_.Mutex());
    try {
        // A transaction manager commit ends the whole transaction, whatever the nesting.
        if (session_.TranCount > 1) session_.TranCount = 1;
        // With a count of 3 the count has just been set to 1, so this commit reaches 0 and is
        // announced. With a count of 0 it throws 3902, and no new transaction is begun even if one
        // was asked for.
        x.CommitTran();
        // The client sees the end of the old transaction, then the start of the new one, then a
        // single done marker. Both happen under one lock, so no other session's statement comes
        // between them.
        if (beginAnother) x.BeginTran();
        x.Done(0, 0, 0, false);
    } catch (const ServerError& error) {
        x.Error(error);
        x.Done(DoneStatus::Error, 0, 0, false);
    }
    return x.TakeOutput();
}

// Needs no adjustment of the nesting count, since a rollback ends the transaction from any depth.
// Without an open transaction it answers with error 3903 and begins nothing.
std::vector<Output> Engine::RollbackTransaction(bool beginAnother) {
    std::vector<Parameter> none;
    Executor x(*this, none, false);
    std::lock_guard lock(catalog_.Mutex());
    try {
        x.RollbackTran();
        if (beginAnother) x.BeginTran();
        x.Done(0, 0, 0, false);
    } catch (const ServerError& error) {
        x.Error(error);
        x.Done(DoneStatus::Error, 0, 0, false);
    }
    return x.TakeOutput();
}

// The second half of a bulk load: takes the rows of the data stream and puts them into the table
// that INSERT BULK named. The columns are matched by the names given here, in the order of the
// stream.
std::vector<Output> Engine::BulkLoad(const std::vector<QString>& columnNames, std::vector<Row> rows) {
    std::vector<Parameter> none;
    Executor x(*this, none, false);
    if (!pending_) {
        x.Error(ServerError(4804, 21, 1,
                            QStringLiteral("While reading current row from host, a premature end-of-message was "
                                           "encountered--an incoming data stream was interrupted when the server expected "
                                           "to see more data. The host program may have terminated. Ensure that you are "
                                           "using a supported client application programming interface (API).")));
        x.Done(DoneStatus::Error, 0, 0, false);
        return x.TakeOutput();
    }
    // The pending load is used up before any work that can fail, so after an error the client has
    // to send INSERT BULK again.
    PendingBulk bulk = std::move(*pending_);
    pending_.reset();
    try {
        if (hooks_.Fault) {
            // A bulk load has no statement text, so the hook gets this made-up one, with the
            // table's name in it, to decide by. As in Run, it is asked before the mutex is taken.
            if (auto fault = hooks_.Fault(QStringLiteral("BULK LOAD ") + bulk.Target->ObjectName())) throw *fault;
        }
        std::lock_guard lock(catalog_.Mutex());
        Table& t = *bulk.Target;
        // SET IDENTITY_INSERT ... ON keeps identity values of a bulk load as KEEP_IDENTITY does.
        bool keepIdentity = bulk.Options.contains(QStringLiteral("KEEP_IDENTITY")) || session_.IdentityInsert == &t;
        bool fire = bulk.Options.contains(QStringLiteral("FIRE_TRIGGERS"));
        // map[k] is the position in the table of the stream's column k. For a table (Id, Name,
        // Age) and a stream of Name, Id it holds 1, 0.
        std::vector<int> map;
        for (const auto& name : columnNames) {
            int index = t.ColumnIndex(name);
            if (index < 0) throw ServerError(207, 16, 1, QStringLiteral("Invalid column name '%1'.").arg(name));
            map.push_back(index);
        }
        // Rows that have every column in the table's order are converted where they are.
        const std::size_t width = t.Def.Columns.size();
        bool inOrder = map.size() == width;
        for (std::size_t k = 0; k < map.size() && inOrder; ++k) inOrder = map[k] == static_cast<int>(k);
        for (auto& row : rows) {
            // In the example above a new row is built and Age stays NULL. If the stream brings Id,
            // Name, Age, the cells are converted inside the incoming row and no second row is
            // allocated. A row of another width also takes the slower way, and cells beyond the
            // named columns are dropped.
            const bool inPlace = inOrder && row.size() == width;
            Row r(inPlace ? 0 : width);
            for (std::size_t k = 0; k < map.size() && k < row.size(); ++k) {
                const auto& col = t.Def.Columns[map[k]];
                CellValue v = ConvertTo(std::move(row[k]), col.Type);
                // Checked after the conversion, on the value as it would be stored. A column
                // length of 0 or less sets no limit here. The error counts columns from 1, so
                // table position 2 is reported as colid 3.
                if ((col.Type.IsText() || col.Type.IsBinary()) && col.Type.Length > 0 && ValueLength(v, col.Type) > col.Type.Length)
                    throw ServerError(4815, 16, 1,
                                      QStringLiteral("Received an invalid column length from the bcp client for colid %1.")
                                          .arg(map[k] + 1));
                (inPlace ? row[k] : r[map[k]]) = std::move(v);
            }
            if (!inPlace) row = std::move(r);
        }
        auto count = rows.size();
        // Reached only when all rows have been converted, so a value that is too long in the last
        // row means that none is inserted.
        catalog_.Insert(session_, t, std::move(rows), keepIdentity, fire);
        session_.RowCount = static_cast<std::int64_t>(count);
        // Told of the load after the rows are in, while the catalog mutex is still held.
        if (hooks_.Bulk) {
            QStringList cols;
            for (const auto& name : columnNames) cols << name;
            hooks_.Bulk({t.ObjectName(), cols, bulk.Options, static_cast<int>(count)});
        }
        // The marker is built by hand so that it carries the row count even when NOCOUNT is on,
        // where the executor's Done would leave it out.
        DoneOutput d;
        d.Status = DoneStatus::Count;
        d.Count = count;
        return {d};
    } catch (const ServerError& error) {
        x.Error(error);
        // Under XACT_ABORT any error of a bulk load rolls the transaction back, an unknown column
        // included, whereas Run spares the transaction for errors of that kind. The mutex can be
        // taken again because the try block's lock has already been released.
        if (session_.XactAbort && session_.TranCount > 0) {
            std::lock_guard lock(catalog_.Mutex());
            std::uint64_t id = session_.TransactionId;
            catalog_.Rollback(session_);
            x.EnvTransaction(10, id, 0);
        }
        x.Done(DoneStatus::Error, 0, 0, false);
        return x.TakeOutput();
    }
}

}  // namespace Tarvelin::StandIn
