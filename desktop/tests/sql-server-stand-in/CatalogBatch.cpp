/*
 * Answers two known SQL texts, a server properties query and a batch over the catalog views, with
 * result sets built in memory instead of running the SQL. AnswerCatalogQueries picks the builder
 * by looking for fragments in the text and, for the batch, holds the catalog's lock while the
 * tables are read. Each result starts from Shape, which declares its columns, then gets rows whose
 * cells match those columns by position alone. Add puts it in the output with its done record, so
 * the order of the Add calls is the order in which the client receives the results.
 */
#include "sql-server-stand-in/CatalogBatch.h"

#include <algorithm>

namespace Tarvelin::StandIn {

namespace {

// Column kinds as the catalog views give them.
enum Kind { Text,
            Int,
            Short,
            Byte,
            Bit,
            Date,
            Big };

// Text has no case of its own and takes the default, so each text column is declared
// nvarchar(4000), however short its values. A kind added to the enum without a case here would
// become text too.
SqlType TypeOf(Kind k) {
    switch (k) {
        case Int: return SqlType::Of(SqlTypeKind::Int);
        case Short: return SqlType::Of(SqlTypeKind::SmallInt);
        case Byte: return SqlType::Of(SqlTypeKind::TinyInt);
        case Bit: return SqlType::Of(SqlTypeKind::Bit);
        case Date: return SqlType::Of(SqlTypeKind::DateTime);
        case Big: return SqlType::Of(SqlTypeKind::BigInt);
        default: return SqlType::Of(SqlTypeKind::NVarChar, 4000);
    }
}

ResultSet Shape(std::initializer_list<std::pair<const char*, Kind>> columns) {
    ResultSet rs;
    for (const auto& [name, kind] : columns) rs.Columns.push_back({QString::fromLatin1(name), TypeOf(kind), true, false});
    return rs;
}

CellValue T(const QString& s) { return s; }
CellValue I(int v) { return std::int32_t(v); }
CellValue F(bool v) { return v; }
CellValue Null() { return {}; }

// One fixed moment serves as each creation and modification date, so the answers do not change
// from run to run.
DateTime Created() { return DateTime::FromParts(2024, 1, 15, 9, 30, 0); }

// The length 1 is only there to build a type and is cut off again: a text such as nvarchar(1)
// becomes nvarchar. A text without a parenthesis is returned whole.
QString TypeName(SqlTypeKind k) {
    QString full = SqlType::Of(k, 1).ToString();
    return full.section(QLatin1Char('('), 0, 0);
}

// sys.columns' max_length, precision and scale of a type.
struct Size {
    // In bytes, not characters; -1 for the max types and xml.
    int MaxLength;
    int Precision;
    int Scale;
};
// The values follow SQL Server's own rules, so a client that works a declared length back from
// them gets the declared type again.
Size SizeOf(const SqlType& t) {
    switch (t.Kind) {
        case SqlTypeKind::TinyInt: return {1, 3, 0};
        case SqlTypeKind::SmallInt: return {2, 5, 0};
        case SqlTypeKind::Int: return {4, 10, 0};
        case SqlTypeKind::BigInt: return {8, 19, 0};
        case SqlTypeKind::Bit: return {1, 1, 0};
        // Storage grows in steps with the precision: decimal(18, 2) is over 9 digits but not over
        // 19, so it gives 9 bytes, precision 18 and scale 2.
        case SqlTypeKind::Decimal:
        case SqlTypeKind::Numeric:
            return {t.Precision <= 9 ? 5 : t.Precision <= 19 ? 9
                                       : t.Precision <= 28   ? 13
                                                             : 17,
                    t.Precision, t.Scale};
        case SqlTypeKind::Money: return {8, 19, 4};
        case SqlTypeKind::SmallMoney: return {4, 10, 4};
        case SqlTypeKind::Real: return {4, 24, 0};
        case SqlTypeKind::Float: return {8, 53, 0};
        case SqlTypeKind::Char:
        case SqlTypeKind::VarChar:
        case SqlTypeKind::Binary:
        case SqlTypeKind::VarBinary: return {t.IsMax() ? -1 : t.Length, 0, 0};
        // Two bytes per character, so nvarchar(50) gives 100. The max form is tested first, so
        // that -1 is never the result of doubling a length.
        case SqlTypeKind::NChar:
        case SqlTypeKind::NVarChar: return {t.IsMax() ? -1 : t.Length * 2, 0, 0};
        // 16 is the size of the pointer kept in the row, not a limit on the data.
        case SqlTypeKind::Text:
        case SqlTypeKind::NText:
        case SqlTypeKind::Image: return {16, 0, 0};
        case SqlTypeKind::Xml: return {-1, 0, 0};
        case SqlTypeKind::Date: return {3, 10, 0};
        // The precision is the width of the printed value: 8 for hh:mm:ss, then the fraction
        // digits and, only if there are some, the point. So time(3) gives 4 bytes and 8 + 3 + 1 =
        // 12, while time(0) gives 3 bytes and 8.
        case SqlTypeKind::Time: return {t.Scale <= 2 ? 3 : t.Scale <= 4 ? 4
                                                                        : 5,
                                        8 + t.Scale + (t.Scale > 0), t.Scale};
        case SqlTypeKind::DateTime: return {8, 23, 3};
        case SqlTypeKind::SmallDateTime: return {4, 16, 0};
        // The same sum with 19 characters for the date and time: datetime2(7) gives 8 bytes and 19
        // + 7 + 1 = 27.
        case SqlTypeKind::DateTime2: return {t.Scale <= 2 ? 6 : t.Scale <= 4 ? 7
                                                                             : 8,
                                             19 + t.Scale + (t.Scale > 0), t.Scale};
        // The base is 26 because a space and an offset such as +02:00 add 7 characters to the 19:
        // datetimeoffset(7) gives 10 bytes and 34.
        case SqlTypeKind::DateTimeOffset: return {t.Scale <= 2 ? 8 : t.Scale <= 4 ? 9
                                                                                  : 10,
                                                  26 + t.Scale + (t.Scale > 0), t.Scale};
        case SqlTypeKind::UniqueIdentifier: return {16, 0, 0};
    }
    // Reached by a kind without a case above, which then reports zero for all three values.
    return {0, 0, 0};
}

// Call with the catalog's lock held. A database that is not found gives an empty list, not an
// error, and the session's temporary tables are not included. The shared pointers keep the tables
// alive for as long as the caller holds the list.
std::vector<std::shared_ptr<Table>> UserTables(Catalog& catalog, const QString& database) {
    std::vector<std::shared_ptr<Table>> tables;
    if (auto* db = catalog.FindDatabase(database))
        for (const auto& [key, t] : db->Tables) tables.push_back(t);
    // The map's order will not do, since its keys join schema and name with a dot that takes part
    // in the comparison: a-b.x sorts before a.x there, although schema a belongs before a-b.
    std::sort(tables.begin(), tables.end(), [](const auto& a, const auto& b) {
        int c = a->Def.Schema.compare(b->Def.Schema, Qt::CaseInsensitive);
        if (c != 0) return c < 0;
        return a->Def.Name.compare(b->Def.Name, Qt::CaseInsensitive) < 0;
    });
    return tables;
}

// With NOCOUNT on, the record still marks the end of the result, but its status and count keep
// their defaults.
void Done(std::vector<Output>& out, std::size_t rows, const SessionData& s) {
    DoneOutput d;
    d.Command = 0xC1;
    if (!s.NoCount) {
        d.Status = DoneStatus::Count;
        d.Count = rows;
    }
    out.push_back(d);
}

void Add(std::vector<Output>& out, ResultSet rs, const SessionData& s) {
    // Taken before the move below, after which the rows of rs can no longer be counted.
    auto n = rs.Rows.size();
    out.push_back(std::move(rs));
    Done(out, n, s);
}

std::vector<Output> ServerQuery(const ServerProperties& p, const SessionData& s) {
    std::vector<Output> out;
    ResultSet server = Shape({{"", Text}, {"", Text}, {"", Text}, {"", Text}, {"", Text}, {"", Int}, {"", Text}});
    server.Rows.push_back({T(p.ServerName), T(p.ProductVersion), T(p.ProductLevel), T(p.ProductUpdateLevel), T(p.Edition),
                           I(p.EngineEdition), T(p.Collation)});
    Add(out, std::move(server), s);
    ResultSet settings = Shape({{"name", Text}, {"", Text}});
    // With EngineEdition 5 the settings stay empty, but the result is still sent, so the query
    // gives two results either way.
    if (p.EngineEdition != 5) {
        // The properties are const, so a copy is sorted.
        auto sorted = p.Settings;
        std::sort(sorted.begin(), sorted.end(),
                  [](const auto& a, const auto& b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });
        for (const auto& [name, value] : sorted) settings.Rows.push_back({T(name), T(value)});
    }
    Add(out, std::move(settings), s);
    return out;
}

// Call with the catalog's lock held. The numbered results have fixed places, so one without rows
// is still added: leaving it out would shift all later ones for a client that reads them by
// position.
std::vector<Output> CatalogBatch(Catalog& catalog, SessionData& s, const ServerProperties& p) {
    std::vector<Output> out;
    // This list must live until the end of the function: the plain pointers to tables, keys and
    // triggers collected below all point into the tables it keeps alive.
    const auto tables = UserTables(catalog, s.Database);
    const QString collation = p.Collation;

    // 1. Database
    ResultSet database = Shape({{"", Text}, {"collation_name", Text}, {"compatibility_level", Byte}, {"recovery_model_desc", Text}, {"create_date", Date}, {"", Text}, {"", Text}, {"is_auto_close_on", Bit}, {"is_auto_shrink_on", Bit}, {"is_auto_create_stats_on", Bit}, {"is_auto_update_stats_on", Bit}, {"is_auto_update_stats_async_on", Bit}, {"is_read_committed_snapshot_on", Bit}, {"snapshot_isolation_state_desc", Text}, {"page_verify_option_desc", Text}, {"is_ansi_nulls_on", Bit}, {"is_ansi_padding_on", Bit}, {"is_ansi_warnings_on", Bit}, {"is_arithabort_on", Bit}, {"is_quoted_identifier_on", Bit}, {"is_concat_null_yields_null_on", Bit}, {"is_numeric_roundabort_on", Bit}, {"is_recursive_triggers_on", Bit}, {"is_parameterization_forced", Bit}, {"is_read_only", Bit}, {"user_access_desc", Text}, {"containment_desc", Text}, {"delayed_durability_desc", Text}, {"is_query_store_on", Bit}, {"is_encrypted", Bit}, {"target_recovery_time_in_seconds", Int}, {"is_trustworthy_on", Bit}, {"is_db_chaining_on", Bit}, {"is_broker_enabled", Bit}});
    // Only the name, the collation and the two cells that depend on EngineEdition vary; the rest
    // is the same for each database. The compiler does not check the cells against the column list
    // above, so a column added there needs its cell at the same place here.
    database.Rows.push_back({T(s.Database), T(collation), std::uint8_t(160), T(QStringLiteral("FULL")), Created(),
                             p.EngineEdition == 5 ? T(QStringLiteral("GeneralPurpose")) : Null(),
                             p.EngineEdition == 5 ? T(QStringLiteral("GP_Gen5_2")) : Null(), F(false), F(false), F(true),
                             F(true), F(false), F(false), T(QStringLiteral("OFF")), T(QStringLiteral("CHECKSUM")), F(false),
                             F(false), F(false), F(false), F(false), F(false), F(false), F(false), F(false), F(false),
                             T(QStringLiteral("MULTI_USER")), T(QStringLiteral("NONE")), T(QStringLiteral("DISABLED")),
                             F(true), F(false), I(60), F(false), F(false), F(false)});
    Add(out, std::move(database), s);

    // 2. Database files
    ResultSet files = Shape({{"name", Text}, {"type_desc", Text}, {"name", Text}, {"", Big}, {"", Big}, {"", Big}, {"is_percent_growth", Bit}});
    files.Rows.push_back({T(s.Database), T(QStringLiteral("ROWS")), T(QStringLiteral("PRIMARY")), std::int64_t(1024),
                          std::int64_t(-1), std::int64_t(8192), F(false)});
    // A log file belongs to no filegroup, hence the null where the data file has PRIMARY.
    files.Rows.push_back({T(s.Database + QStringLiteral("_log")), T(QStringLiteral("LOG")), Null(), std::int64_t(1024),
                          std::int64_t(268435456), std::int64_t(8192), F(false)});
    Add(out, std::move(files), s);

    // 3. Schemas: dbo and every schema a table uses
    ResultSet schemas = Shape({{"schema_id", Int}, {"name", Text}, {"name", Text}});
    // Starting with dbo lists it even when the database has no tables. Names differing only in
    // case, such as Sales and SALES, count as one schema and keep the spelling met first.
    QStringList names{QStringLiteral("dbo")};
    for (const auto& t : tables)
        if (!names.contains(t->Def.Schema, Qt::CaseInsensitive)) names << t->Def.Schema;
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // The counter moves only for schemas other than dbo, which has the fixed id 1: app, dbo and
    // sales get 5, 1 and 6. The ids follow the sorted names, so a new schema can change those of
    // others.
    int nextSchema = 5;
    for (const auto& n : names)
        schemas.Rows.push_back({I(n == QLatin1String("dbo") ? 1 : nextSchema++), T(n), T(QStringLiteral("dbo"))});
    Add(out, std::move(schemas), s);

    // 4. Tables
    ResultSet tableRows = Shape({{"object_id", Int}, {"", Text}, {"name", Text}, {"create_date", Date}, {"modify_date", Date}, {"name", Text}, {"is_memory_optimized", Bit}, {"temporal_type_desc", Text}, {"", Text}, {"is_node", Bit}, {"is_edge", Bit}, {"is_external", Bit}, {"is_filetable", Bit}, {"name", Text}, {"location", Text}, {"name", Text}, {"remote_schema_name", Text}, {"remote_object_name", Text}});
    // These rows keep the schema and name order of UserTables, whereas the columns, indexes and
    // space results go by object id.
    for (const auto& t : tables)
        tableRows.Rows.push_back({I(t->ObjectId), T(t->Def.Schema), T(t->Def.Name), Created(), Created(),
                                  T(QStringLiteral("PRIMARY")), F(false), T(QStringLiteral("NON_TEMPORAL_TABLE")), Null(),
                                  F(false), F(false), F(false), F(false), Null(), Null(), Null(), Null(), Null()});
    Add(out, std::move(tableRows), s);

    // 5. Table columns
    ResultSet columns = Shape({{"object_id", Int}, {"column_id", Int}, {"name", Text}, {"name", Text}, {"", Text}, {"is_user_defined", Bit}, {"max_length", Short}, {"precision", Byte}, {"scale", Byte}, {"is_nullable", Bit}, {"is_identity", Bit}, {"", Text}, {"", Text}, {"definition", Text}, {"", Bit}, {"name", Text}, {"definition", Text}, {"collation_name", Text}, {"is_rowguidcol", Bit}, {"is_sparse", Bit}, {"masking_function", Text}, {"encryption_type_desc", Text}, {"encryption_algorithm_name", Text}, {"name", Text}, {"", Text}, {"", Text}});
    // A second order over the same tables, used for the remaining results that are built table by
    // table.
    std::vector<const Table*> byId;
    for (const auto& t : tables) byId.push_back(t.get());
    std::sort(byId.begin(), byId.end(), [](const Table* a, const Table* b) { return a->ObjectId < b->ObjectId; });
    for (const Table* t : byId) {
        for (std::size_t i = 0; i < t->Def.Columns.size(); ++i) {
            const auto& c = t->Def.Columns[i];
            Size size = SizeOf(c.Type);
            // Column ids count from 1. The casts give the exact cell types of the Short and Byte
            // columns; -1 for a max type survives, and nvarchar(4000) gives 8000, which fits. Seed
            // and increment go out as text, null without an identity. Xml is ruled out by name
            // because it has no collation, though IsText alone would not settle that.
            columns.Rows.push_back(
                {I(t->ObjectId), I(static_cast<int>(i) + 1), T(c.Name), T(TypeName(c.Type.Kind)), T(QStringLiteral("sys")),
                 F(false), std::int16_t(size.MaxLength), std::uint8_t(size.Precision), std::uint8_t(size.Scale),
                 F(c.Nullable), F(c.Identity), c.Identity ? T(QString::number(c.IdentitySeed)) : Null(),
                 c.Identity ? T(QString::number(c.IdentityIncrement)) : Null(), Null(), F(false), Null(), Null(),
                 c.Type.IsText() && c.Type.Kind != SqlTypeKind::Xml ? T(collation) : Null(), F(false), F(false), Null(),
                 Null(), Null(), Null(), Null(), Null()});
        }
    }
    Add(out, std::move(columns), s);

    // 6. Indexes and 7. index columns: each key is a unique index; the primary key is clustered.
    ResultSet indexes = Shape({{"object_id", Int}, {"index_id", Int}, {"name", Text}, {"type_desc", Text}, {"is_unique", Bit}, {"is_primary_key", Bit}, {"is_unique_constraint", Bit}, {"is_disabled", Bit}, {"filter_definition", Text}});
    ResultSet indexColumns = Shape({{"object_id", Int}, {"index_id", Int}, {"", Text}, {"is_descending_key", Bit}, {"is_included_column", Bit}});
    for (const Table* t : byId) {
        std::vector<std::pair<const KeyDef*, int>> keys;
        // The primary key takes id 1 wherever it stands, and the others count from 2 in the order
        // of the definition: UQ_B, PK_T, UQ_A get 2, 1 and 3.
        int next = 2;
        for (const auto& k : t->Def.Keys) keys.push_back({&k, k.Kind == KeyKind::PrimaryKey ? 1 : next++});
        // Index rows go primary key first, then by name, so the example gives PK_T, UQ_A, UQ_B
        // with ids 1, 3, 2. The ids are already fixed and travel with their keys.
        std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
            bool pa = a.first->Kind == KeyKind::PrimaryKey, pb = b.first->Kind == KeyKind::PrimaryKey;
            if (pa != pb) return pa;
            return a.first->Name.compare(b.first->Name, Qt::CaseInsensitive) < 0;
        });
        for (const auto& [k, id] : keys) {
            bool primary = k->Kind == KeyKind::PrimaryKey;
            // A unique constraint and a unique index are told apart only by is_unique_constraint;
            // both are unique and nonclustered.
            indexes.Rows.push_back({I(t->ObjectId), I(id), T(k->Name),
                                    T(primary ? QStringLiteral("CLUSTERED") : QStringLiteral("NONCLUSTERED")), F(true),
                                    F(primary), F(k->Kind == KeyKind::UniqueConstraint), F(false), Null()});
        }
        // Index columns go by index id instead, hence the second sort. No cell gives a column's
        // place in its key, so the order of the rows alone carries it.
        std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        for (const auto& [k, id] : keys)
            for (const auto& c : k->Columns) indexColumns.Rows.push_back({I(t->ObjectId), I(id), T(c), F(false), F(false)});
    }
    Add(out, std::move(indexes), s);
    Add(out, std::move(indexColumns), s);

    // 8. to 11.: no foreign keys, check or edge constraints in the stand-in
    Add(out, Shape({{"object_id", Int}, {"parent_object_id", Int}, {"name", Text}, {"", Text}, {"", Text}, {"delete_referential_action_desc", Text}, {"update_referential_action_desc", Text}, {"is_disabled", Bit}, {"is_not_trusted", Bit}}),
        s);
    Add(out, Shape({{"constraint_object_id", Int}, {"name", Text}, {"name", Text}}), s);
    Add(out, Shape({{"parent_object_id", Int}, {"name", Text}, {"", Text}, {"definition", Text}, {"is_disabled", Bit}}), s);
    Add(out, Shape({{"", Int}, {"", Int}, {"", Text}, {"", Text}, {"", Bit}, {"", Text}, {"", Text}, {"", Text}, {"", Text}}), s);
    // 12. to 14.: no views, procedures or functions
    Add(out, Shape({{"object_id", Int}, {"", Text}, {"name", Text}, {"type_desc", Text}, {"create_date", Date}, {"modify_date", Date}, {"definition", Text}, {"", Bit}, {"", Bit}, {"", Bit}, {"", Text}}),
        s);
    Add(out, Shape({{"object_id", Int}, {"column_id", Int}, {"name", Text}, {"name", Text}, {"", Text}, {"is_user_defined", Bit}, {"max_length", Short}, {"precision", Byte}, {"scale", Byte}, {"is_nullable", Bit}, {"is_identity", Bit}, {"collation_name", Text}}),
        s);
    Add(out, Shape({{"object_id", Int}, {"parameter_id", Int}, {"name", Text}, {"name", Text}, {"", Text}, {"is_user_defined", Bit}, {"max_length", Short}, {"precision", Byte}, {"scale", Byte}, {"is_output", Bit}, {"is_readonly", Bit}}),
        s);

    // 15. Triggers, by schema and name
    ResultSet triggers = Shape({{"object_id", Int}, {"", Text}, {"name", Text}, {"", Text}, {"is_instead_of_trigger", Bit}, {"is_disabled", Bit}, {"create_date", Date}, {"modify_date", Date}, {"definition", Text}, {"", Text}});
    // A trigger's definition does not name its table, so the two are kept together for sorting and
    // output. The member T hides the cell maker T only inside this struct.
    struct TriggerRow {
        const Table* T;
        const TriggerDef* D;
        // The table's object id plus 100 plus the trigger's position: the second trigger of table
        // 1000 gets 1101. It is set before the sort, so it does not depend on the output order.
        int Id;
    };
    std::vector<TriggerRow> allTriggers;
    for (const Table* t : byId)
        for (std::size_t i = 0; i < t->Def.Triggers.size(); ++i)
            allTriggers.push_back({t, &t->Def.Triggers[i], t->ObjectId + 100 + static_cast<int>(i)});
    // The table's name plays no part, so triggers of different tables in one schema are mixed by
    // trigger name.
    std::sort(allTriggers.begin(), allTriggers.end(), [](const TriggerRow& a, const TriggerRow& b) {
        int c = a.T->Def.Schema.compare(b.T->Def.Schema, Qt::CaseInsensitive);
        if (c != 0) return c < 0;
        return a.D->Name.compare(b.D->Name, Qt::CaseInsensitive) < 0;
    });
    for (const auto& tr : allTriggers) {
        QString parent = tr.T->Def.Schema + QLatin1Char('.') + tr.T->Def.Name;
        // The three names go in with a single arg call, which replaces all markers in one pass;
        // with chained calls, a name containing %1 would itself be filled in.
        QString definition = QStringLiteral("CREATE TRIGGER [%1].[%2] ON [%1].[%3] AFTER INSERT, UPDATE, DELETE AS SET NOCOUNT ON;")
                                 .arg(tr.T->Def.Schema, tr.D->Name, tr.T->Def.Name);
        // The event list and the false for is_instead_of_trigger must agree with the definition
        // text above, which says AFTER and names the same three events. is_disabled is the reverse
        // of Enabled.
        triggers.Rows.push_back({I(tr.Id), T(tr.T->Def.Schema), T(tr.D->Name), T(parent), F(false), F(!tr.D->Enabled), Created(),
                                 Created(), T(definition), T(QStringLiteral("DELETE,INSERT,UPDATE"))});
    }
    Add(out, std::move(triggers), s);

    // 16. to 18.: no user types, sequences or synonyms
    Add(out, Shape({{"user_type_id", Int}, {"", Text}, {"name", Text}, {"is_table_type", Bit}, {"", Text}, {"max_length", Short}, {"precision", Byte}, {"scale", Byte}, {"is_nullable", Bit}, {"type_table_object_id", Int}}),
        s);
    Add(out, Shape({{"object_id", Int}, {"", Text}, {"name", Text}, {"", Text}, {"", Text}, {"", Text}, {"", Text}, {"", Text}, {"is_cycling", Bit}, {"is_cached", Bit}, {"cache_size", Int}}),
        s);
    Add(out, Shape({{"object_id", Int}, {"", Text}, {"name", Text}, {"base_object_name", Text}}), s);

    // 19. Principals: dbo
    ResultSet principals = Shape({{"principal_id", Int}, {"name", Text}, {"type_desc", Text}, {"default_schema_name", Text}, {"authentication_type_desc", Text}, {"create_date", Date}, {"", Text}});
    // Only the last cell depends on the server: null with EngineEdition 5, otherwise sa.
    principals.Rows.push_back({I(1), T(QStringLiteral("dbo")), T(QStringLiteral("SQL_USER")), T(QStringLiteral("dbo")),
                               T(QStringLiteral("INSTANCE")), Created(),
                               p.EngineEdition == 5 ? Null() : T(QStringLiteral("sa"))});
    Add(out, std::move(principals), s);

    // 20. to 23.: no role members, permissions, dependencies or extended properties
    Add(out, Shape({{"name", Text}, {"name", Text}}), s);
    Add(out, Shape({{"name", Text}, {"permission_name", Text}, {"state_desc", Text}, {"class_desc", Text}, {"", Text}, {"", Text}}), s);
    Add(out, Shape({{"", Text}, {"referenced_server_name", Text}, {"referenced_database_name", Text}, {"", Text}, {"referenced_entity_name", Text}, {"", Text}}),
        s);
    Add(out, Shape({{"class", Byte}, {"major_id", Int}, {"minor_id", Int}, {"name", Text}, {"", Text}}), s);

    // 24. Space: one data page per 50 rows, at least one
    ResultSet space = Shape({{"object_id", Int}, {"", Big}, {"", Big}, {"", Big}, {"", Big}});
    for (const Table* t : byId) {
        std::int64_t rows = static_cast<std::int64_t>(t->Rows.size());
        // Whole-number division, then one more: 0 to 49 rows give 1 page, 50 give 2 and 120 give
        // 3. For 120 rows the page cells are therefore 11, 5 and 3, and the three never fall out
        // of that descending order.
        std::int64_t pages = rows / 50 + 1;
        space.Rows.push_back({I(t->ObjectId), rows, std::int64_t(pages + 8), std::int64_t(pages + 2), pages});
    }
    Add(out, std::move(space), s);
    return out;
}

}  // namespace

namespace {
// Both fragments must occur, so a query that uses just one of them is not taken over. Case is
// ignored but spacing is not: a space inside the parentheses would prevent the match.
bool IsServerQuery(const QString& sql) {
    return sql.contains(QLatin1String("SERVERPROPERTY('ProductUpdateLevel')"), Qt::CaseInsensitive) &&
           sql.contains(QLatin1String("sys.configurations"), Qt::CaseInsensitive);
}
bool IsCatalogBatch(const QString& sql) {
    return sql.contains(QLatin1String("sys.database_files"), Qt::CaseInsensitive) &&
           sql.contains(QLatin1String("sys.allocation_units"), Qt::CaseInsensitive);
}
}  // namespace

// Uses the same two tests as AnswerCatalogQueries, so true here means that function will return an
// answer. It needs neither the catalog nor its lock.
bool IsCatalogQuery(const QString& sql) { return IsServerQuery(sql) || IsCatalogBatch(sql); }

// No value means that the text is neither of the two queries and the caller has to deal with it. A
// text matching both tests is answered as the server query, which is tried first and needs no lock
// because it does not read the catalog.
std::optional<std::vector<Output>> AnswerCatalogQueries(const QString& sql, Catalog& catalog, SessionData& session,
                                                        const ServerProperties& properties) {
    if (IsServerQuery(sql)) return ServerQuery(properties, session);
    if (IsCatalogBatch(sql)) {
        // Held until the whole batch is built, so that all its results describe the same state of
        // the tables. The mutex is recursive, so a thread that already holds it can call this.
        std::lock_guard lock(catalog.Mutex());
        return CatalogBatch(catalog, session, properties);
    }
    return std::nullopt;
}

}  // namespace Tarvelin::StandIn
