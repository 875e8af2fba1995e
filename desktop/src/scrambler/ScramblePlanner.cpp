#include "scrambler/ScramblePlanner.h"

#include "base/Text.h"
#include "fill-rules/FillValues.h"
#include "fill-rules/Generators.h"
#include "fill-rules/NameRules.h"
#include "fill-rules/VellicorException.h"
#include "scrambler/ScrambleRules.h"
#include "scrambler/ScrambleValues.h"

#include <QHashFunctions>

#include <map>
#include <unordered_map>
#include <set>

namespace Tarvelin::Obscuron {

using Sql::Schema::ColumnInfo;
using SharedColumn = Sql::Schema::SharedValue<ColumnInfo>;
using Sql::Schema::DatabaseSchema;
using Sql::Schema::TableInfo;
using Sql::Schema::TableKind;
using Vellicor::FillFamily;
using Vellicor::FillType;

namespace {

using NameSet = std::set<QString, Text::OrdinalIgnoreCaseLess>;
using Referenced = std::map<QString, NameSet, Text::OrdinalIgnoreCaseLess>;

constexpr std::int32_t kDefaultKeep = 4;
constexpr std::int32_t kDefaultPercent = 10;
constexpr std::int32_t kDefaultDays = 365;

const QString kUnusable = QStringLiteral("Kept, as what you chose can not be used");

bool OnlyNullOrValue(FillFamily f) {
    return f == FillFamily::Xml || f == FillFamily::Variant || f == FillFamily::Unsupported;
}
bool IsNumber(FillFamily f) { return f == FillFamily::Integer || f == FillFamily::Decimal || f == FillFamily::Float; }
bool IsDate(FillFamily f) { return f == FillFamily::Date || f == FillFamily::DateTime || f == FillFamily::DateTimeOffset; }

// Parsed column types by type text: a schema repeats a handful of types across thousands of
// columns, and the workflow plans again after every edit.
class TypeCache {
public:
    const FillType& Of(const ColumnInfo& column) {
        const QString& text = column.BaseType ? *column.BaseType : column.Type;
        auto it = types_.find(text);
        if (it == types_.end()) it = types_.emplace(text, FillType::Parse(text)).first;
        return it->second;
    }

private:
    std::unordered_map<QString, FillType> types_;
};

std::optional<QString> Skip(const TableInfo& table) {
    if (table.Kind == TableKind::External) return QStringLiteral("An external table: its rows live outside the database");
    if (table.Kind == TableKind::FileTable) return QStringLiteral("A FileTable, which holds files");
    if (table.IsMemoryOptimized) return QStringLiteral("A memory-optimized table, which Obscuron does not change");
    if (table.TemporalType == QStringLiteral("HISTORY_TABLE"))
        return QStringLiteral("The history of a system-versioned table, which SQL Server keeps");
    return std::nullopt;
}

Referenced BuildReferenced(const DatabaseSchema& schema) {
    Referenced referenced;
    for (const auto& table : schema.Tables)
        for (const auto& fk : table.ForeignKeys)
            for (const auto& column : fk.ReferencedColumns) referenced[fk.ReferencedFullName()].insert(column);
    return referenced;
}

// A table's few key or unique column names; a flat list searched in order beats a tree here.
class NameList {
public:
    void Add(const QString& name) { names_.push_back(name); }
    bool Contains(const QString& name) const {
        for (const auto& n : names_)
            if (Text::EqualsOrdinalIgnoreCase(n, name)) return true;
        return false;
    }

private:
    std::vector<QString> names_;
};

NameList Keys(const TableInfo& table, const Referenced& referenced) {
    NameList keys;
    if (auto pk = table.PrimaryKey())
        for (const auto& c : pk->KeyColumns()) keys.Add(c.Name);
    for (const auto& fk : table.ForeignKeys)
        for (const auto& c : fk.Columns) keys.Add(c);
    if (!referenced.empty())
        if (auto it = referenced.find(table.FullName()); it != referenced.end())
            for (const auto& c : it->second) keys.Add(c);
    return keys;
}

const ColumnInfo* FindColumn(const TableInfo& table, const QString& name) {
    for (const auto& c : table.Columns)
        if (Text::EqualsOrdinalIgnoreCase(c.Name, name)) return &c;
    return nullptr;
}

std::vector<QString> Key(const TableInfo& table, TypeCache& types) {
    auto pk = table.PrimaryKey();
    if (!pk) return {};
    std::vector<QString> key;
    for (const auto& c : pk->KeyColumns()) {
        const ColumnInfo* column = FindColumn(table, c.Name);
        if (!column || OnlyNullOrValue(types.Of(*column).Family)) return {};
        key.push_back(c.Name);
    }
    return key;
}

std::optional<QString> Locked(const ColumnInfo& column, const FillType& type, bool isKey) {
    if (column.Computed) return QStringLiteral("computed by SQL Server");
    if (column.GeneratedAlways) return QStringLiteral("set by SQL Server on every write");
    if (type.Family == FillFamily::RowVersion) return QStringLiteral("a rowversion, set by SQL Server");
    if (column.IsIdentity) return QStringLiteral("an identity column");
    if (isKey) return QStringLiteral("part of a key");
    if (column.Encryption) return QStringLiteral("Always Encrypted");
    return std::nullopt;
}

ColumnPlan Base(SharedColumn column, const FillType& type) {
    // Made in place: default-making the column first and assigning it costs twice.
    return ColumnPlan{.Column = std::move(column), .Type = type};
}

// The rule the planner picks for a column nobody chose a rule for.
struct Automatic {
    ScrambleRule Rule = ScrambleRule::Keep;
    std::optional<QString> Generator;
    QString Why;
};

Automatic AutomaticUncached(const TableInfo& table, const ColumnInfo& column, const FillType& type, const DateTime& today) {
    if (OnlyNullOrValue(type.Family))
        return Automatic{.Why = QStringLiteral("Kept: a ") + column.Type +
                                QStringLiteral(" column is only set to NULL or one value, when you choose")};
    ScrambleChoice choice = ScrambleRules::Choose(table, column, type, today);
    return Automatic{choice.Rule, std::move(choice.Generator), std::move(choice.Why)};
}

// The column's full name for a problem text, made only when a problem is found.
QString FullColumn(const TableInfo& table, const ColumnInfo& column) { return table.FullName() + u'.' + column.Name; }

// Automatic answers by column name and type (and table name where the rules read it): large
// schemas repeat the same columns in table after table.
class AutomaticCache {
public:
    const Automatic& Of(const TableInfo& table, const ColumnInfo& column, const FillType& type, const DateTime& today) {
        Key key{column.Name, column.Type, column.BaseType.value_or(QString()), QString()};
        auto it = byColumn_.find(key);
        if (it == byColumn_.end()) {
            Entry entry;
            entry.DependsOnTable = Vellicor::NameRules::DependsOnTable(Vellicor::NameRules::Normalize(column.Name), type);
            if (!entry.DependsOnTable) entry.Made = AutomaticUncached(table, column, type, today);
            it = byColumn_.emplace(key, std::move(entry)).first;
        }
        if (!it->second.DependsOnTable) return it->second.Made;
        key.Table = table.Name;
        auto t = byTable_.find(key);
        if (t == byTable_.end()) t = byTable_.emplace(std::move(key), AutomaticUncached(table, column, type, today)).first;
        return t->second;
    }

private:
    struct Key {
        QString Column, Type, BaseType, Table;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const { return qHashMulti(0, k.Column, k.Type, k.BaseType, k.Table); }
    };
    struct Entry {
        bool DependsOnTable = false;
        Automatic Made;
    };
    std::unordered_map<Key, Entry, KeyHash> byColumn_;
    std::unordered_map<Key, Automatic, KeyHash> byTable_;
};

void Fixed(ColumnPlan& plan, const TableInfo& table, const ColumnInfo& column, const FillType& type,
           const std::optional<QString>& value, std::vector<QString>& problems) {
    const auto fullColumn = [&] { return FullColumn(table, column); };
    if (!value) {
        problems.push_back(fullColumn() + QStringLiteral(": Fixed needs the value to set."));
        return;
    }
    if (OnlyNullOrValue(type.Family)) {
        plan.Value = CellValue(*value);
        return;
    }
    try {
        plan.Value = Vellicor::FillValues::Convert(CellValue(*value), type, column.Name);
    } catch (const Vellicor::VellicorException&) {
        problems.push_back(fullColumn() + QStringLiteral(": the fixed value is not a ") + type.Name + u'.');
    }
}

ColumnPlan Choose(const TableInfo& table, const SharedColumn& shared, const FillType& type, const ColumnScramble& chosen,
                  const DateTime& today, std::vector<QString>& problems) {
    const ColumnInfo& column = *shared;
    const auto fullColumn = [&] { return FullColumn(table, column); };
    const std::size_t before = problems.size();
    ColumnPlan plan = Base(shared, type);
    plan.Rule = chosen.Rule;
    plan.Why = ScramblePlanner::Rule(chosen.Rule) + QStringLiteral(", as you chose");
    plan.Keep = chosen.Keep.value_or(kDefaultKeep);
    plan.Percent = chosen.Percent.value_or(kDefaultPercent);
    plan.Days = chosen.Days.value_or(kDefaultDays);
    plan.Chosen = true;
    if (chosen.Rule == ScrambleRule::Keep) {
        plan.Why = QStringLiteral("Kept, as you chose");
        return plan;
    }
    const FillFamily family = type.Family;
    if (OnlyNullOrValue(family) && chosen.Rule != ScrambleRule::Null && chosen.Rule != ScrambleRule::Fixed) {
        problems.push_back(fullColumn() + QStringLiteral(" is ") + column.Type +
                           QStringLiteral(", so it can only be set to NULL or one value."));
    } else {
        switch (chosen.Rule) {
            case ScrambleRule::Fake: {
                std::optional<QString> generator;
                const QString given = chosen.Generator ? Text::Trim(*chosen.Generator) : QString();
                if (!given.isEmpty()) {
                    if (const auto* info = Vellicor::Generators::Find(given)) generator = info->Key;
                } else {
                    generator = Vellicor::NameRules::Choose(table, column, type, today).Generator;
                }
                if (generator && ScrambleValues::IsFakeable(*generator)) {
                    const auto* info = Vellicor::Generators::Find(*generator);
                    if (Vellicor::Generators::Fits(*generator, type)) {
                        plan.Generator = *generator;
                        plan.Why = QStringLiteral("A fake ") + Text::ToLowerInvariant(info->Label) + QStringLiteral(", as you chose");
                    } else {
                        problems.push_back(fullColumn() + QStringLiteral(": ") + info->Label + QStringLiteral(" can not go in a ") +
                                           type.Name + QStringLiteral(" column."));
                    }
                } else {
                    problems.push_back(fullColumn() + QStringLiteral(": there is no generator called ") +
                                       chosen.Generator.value_or(QString()) + QStringLiteral(" that fakes values on its own."));
                }
                break;
            }
            case ScrambleRule::Mask:
                if (family == FillFamily::Text) {
                    if (chosen.Keep && *chosen.Keep < 0)
                        problems.push_back(fullColumn() + QStringLiteral(": the characters Mask keeps can not be less than 0."));
                } else {
                    problems.push_back(fullColumn() + QStringLiteral(": Mask changes text, and the column is ") + column.Type + u'.');
                }
                break;
            case ScrambleRule::Noise:
                if (!IsNumber(family))
                    problems.push_back(fullColumn() + QStringLiteral(": Noise moves numbers, and the column is ") + column.Type + u'.');
                else if (chosen.Percent && (*chosen.Percent <= 0 || *chosen.Percent > 100))
                    problems.push_back(fullColumn() + QStringLiteral(": Noise moves a number by 1 to 100 in a hundred."));
                break;
            case ScrambleRule::DateShift:
                if (IsDate(family)) {
                    if (chosen.Days && *chosen.Days <= 0)
                        problems.push_back(fullColumn() + QStringLiteral(": Date shift moves a date by 1 day or more."));
                } else {
                    problems.push_back(fullColumn() + QStringLiteral(": Date shift moves dates, and the column is ") + column.Type + u'.');
                }
                break;
            case ScrambleRule::Null:
                if (!column.Nullable) problems.push_back(fullColumn() + QStringLiteral(" can not be NULL."));
                break;
            case ScrambleRule::Fixed:
                Fixed(plan, table, column, type, chosen.Value, problems);
                break;
            case ScrambleRule::Shuffle:
            case ScrambleRule::Keep:
                break;
        }
    }
    if (problems.size() != before) {
        ColumnPlan kept = Base(shared, type);
        kept.Why = kUnusable;
        kept.Chosen = true;
        return kept;
    }
    return plan;
}

ColumnPlan PlanColumn(const TableInfo& table, SharedColumn shared, const FillType& type, bool isKey,
                      const ColumnScramble* chosen, const DateTime& today, AutomaticCache& automatic,
                      std::vector<QString>& problems) {
    const ColumnInfo& column = *shared;
    const auto fullColumn = [&] { return FullColumn(table, column); };
    if (auto reason = Locked(column, type, isKey)) {
        if (chosen && chosen->Rule != ScrambleRule::Keep)
            problems.push_back(fullColumn() + QStringLiteral(" is ") + *reason + QStringLiteral(", so it can not be scrambled."));
        ColumnPlan plan = Base(std::move(shared), type);
        plan.Why = QStringLiteral("Kept: ") + *reason;
        plan.Locked = true;
        return plan;
    }
    if (chosen) return Choose(table, shared, type, *chosen, today, problems);
    const Automatic& answer = automatic.Of(table, column, type, today);
    ColumnPlan plan = Base(std::move(shared), type);
    plan.Rule = answer.Rule;
    plan.Generator = answer.Generator;
    plan.Why = answer.Why;
    return plan;
}

TablePlan PlanTable(const TableInfo& table, const TableScramble& scramble, const Referenced& referenced,
                    const DateTime& today, TypeCache& types, AutomaticCache& automatic, std::vector<QString>& problems) {
    const NameList keys = Keys(table, referenced);
    const std::vector<QString> key = Key(table, types);
    NameList unique;
    for (const auto& index : table.Indexes)
        if (index.IsUnique && !index.IsPrimaryKey)
            for (const auto& c : index.KeyColumns()) unique.Add(c.Name);

    const QString fullName = table.FullName();
    for (const auto& [name, _] : *scramble.Columns)
        if (!FindColumn(table, name)) problems.push_back(fullName + QStringLiteral(" has no column ") + name + u'.');

    bool marked = false;
    std::vector<ColumnPlan> columns;
    columns.reserve(table.Columns.size());
    for (std::size_t i = 0; i < table.Columns.size(); ++i) {
        const ColumnInfo& column = table.Columns[i];
        const ColumnScramble* chosen = nullptr;
        if (!scramble.Columns->empty())
            if (auto it = scramble.Columns->find(column.Name); it != scramble.Columns->end()) chosen = &it->second;
        ColumnPlan plan = PlanColumn(table, table.Columns.Share(i), types.Of(column), keys.Contains(column.Name), chosen,
                                     today, automatic, problems);
        plan.Unique = unique.Contains(column.Name);
        const auto fullColumn = [&] { return fullName + u'.' + column.Name; };
        if (plan.Unique && plan.Rule == ScrambleRule::Fixed) {
            problems.push_back(fullColumn() + QStringLiteral(" is unique, so Fixed would give every row the same value. Use Fake, Mask or Null."));
            plan.Rule = ScrambleRule::Keep;
            plan.Why = kUnusable;
            plan.Value.reset();
        }
        // A unique index lets one row hold NULL, so Null fails as soon as two rows exist.
        if (plan.Unique && plan.Rule == ScrambleRule::Null) {
            problems.push_back(fullColumn() + QStringLiteral(" is unique, and a unique index lets only one row be NULL. Use Fake or Mask."));
            plan.Rule = ScrambleRule::Keep;
            plan.Why = kUnusable;
        }
        if (plan.ByRow() && key.empty()) {
            const QString word = ScramblePlanner::Rule(plan.Rule);
            if (plan.Chosen)
                problems.push_back(fullColumn() + QStringLiteral(": ") + word +
                                   QStringLiteral(" changes each row on its own, which needs a primary key, and ") + fullName +
                                   QStringLiteral(" has none. Use Null or Fixed."));
            plan.Rule = ScrambleRule::Keep;
            plan.Why = QStringLiteral("Kept: ") + word + QStringLiteral(" needs a primary key, and the table has none");
            plan.Generator.reset();
            marked = true;
        }
        columns.push_back(std::move(plan));
    }

    std::vector<QString> notes;
    if (marked) notes.push_back(fullName + QStringLiteral(" has no primary key, so only Null and Fixed can change it."));
    if (table.TemporalType == QStringLiteral("SYSTEM_VERSIONED_TEMPORAL_TABLE")) {
        bool changes = false;
        for (const auto& c : columns) changes = changes || c.Rule != ScrambleRule::Keep;
        if (changes)
            notes.push_back(fullName + QStringLiteral(" keeps its history in ") + table.HistoryTable.value_or(QString()) +
                            QStringLiteral(", which still holds the real values. Clear or drop the history too."));
    }
    return TablePlan{table, SharedList<QString>(key), SharedList<ColumnPlan>(std::move(columns)),
                     SharedList<QString>(std::move(notes))};
}

bool LooksPersonal(const TableInfo& table, const Referenced& referenced, const DateTime& today, TypeCache& types,
                   AutomaticCache& automatic) {
    const NameList keys = Keys(table, referenced);
    for (const auto& column : table.Columns) {
        const FillType& type = types.Of(column);
        if (Locked(column, type, keys.Contains(column.Name))) continue;
        if (automatic.Of(table, column, type, today).Rule != ScrambleRule::Keep) return true;
    }
    return false;
}

}  // namespace

QString ScramblePlanner::Rule(ScrambleRule rule) {
    switch (rule) {
        case ScrambleRule::Keep: return QStringLiteral("Keep");
        case ScrambleRule::Fake: return QStringLiteral("Fake");
        case ScrambleRule::Shuffle: return QStringLiteral("Shuffle");
        case ScrambleRule::Mask: return QStringLiteral("Mask");
        case ScrambleRule::Null: return QStringLiteral("Null");
        case ScrambleRule::Fixed: return QStringLiteral("Fixed");
        case ScrambleRule::Noise: return QStringLiteral("Noise");
        default: return QStringLiteral("Date shift");
    }
}

ScramblePlan ScramblePlanner::Plan(const DatabaseSchema& schema, const ScrambleOptions& options, const DateTime& today) {
    std::vector<QString> problems;
    std::vector<SkippedTable> skipped;
    std::vector<TablePlan> tables;
    if (options.BatchSize < 1) problems.push_back(QStringLiteral("The rows changed at a time must be 1 or more."));
    const Referenced referenced = BuildReferenced(schema);
    TypeCache types;
    AutomaticCache automatic;

    // One lookup by full name instead of a scan per ticked table keeps large schemas fast.
    std::unordered_map<QString, const TableInfo*, Text::OrdinalIgnoreCaseHash, Text::OrdinalIgnoreCaseEqual> byName;
    for (const auto& table : schema.Tables) byName.emplace(table.FullName(), &table);

    for (const auto& [name, scramble] : *options.Tables) {
        auto it = byName.find(name);
        if (it == byName.end()) {
            problems.push_back(name + QStringLiteral(" is not in the database."));
            continue;
        }
        const TableInfo& table = *it->second;
        if (auto why = Skip(table)) {
            skipped.push_back(SkippedTable{table.FullName(), *why});
            continue;
        }
        tables.push_back(PlanTable(table, scramble, referenced, today, types, automatic, problems));
    }

    std::vector<QString> suggested;
    for (const auto& table : schema.Tables) {
        if (Skip(table) || options.Tables->count(table.FullName()) > 0) continue;
        if (LooksPersonal(table, referenced, today, types, automatic)) suggested.push_back(table.FullName());
    }
    std::sort(suggested.begin(), suggested.end(),
              [](const QString& a, const QString& b) { return Text::CompareOrdinalIgnoreCase(a, b) < 0; });

    return ScramblePlan{SharedList<TablePlan>(std::move(tables)), SharedList<SkippedTable>(std::move(skipped)),
                        SharedList<QString>(std::move(suggested)), SharedList<QString>(std::move(problems))};
}

std::vector<ScrambleRule> ScramblePlanner::Choices(const TablePlan& table, const ColumnPlan& column) {
    if (column.Locked) return {ScrambleRule::Keep};
    std::vector<ScrambleRule> rules{ScrambleRule::Keep};
    const FillFamily family = column.Type.Family;
    if (!table.Key.empty() && !OnlyNullOrValue(family)) {
        bool anyFits = false;
        for (const auto& key : ScrambleValues::Fakeable()) {
            if (Vellicor::Generators::Fits(key, column.Type)) {
                anyFits = true;
                break;
            }
        }
        if (anyFits) rules.push_back(ScrambleRule::Fake);
        rules.push_back(ScrambleRule::Shuffle);
        if (family == FillFamily::Text) rules.push_back(ScrambleRule::Mask);
        if (IsNumber(family)) rules.push_back(ScrambleRule::Noise);
        if (IsDate(family)) rules.push_back(ScrambleRule::DateShift);
    }
    // A unique index lets only one row be NULL, so neither Null nor one fixed value fits it.
    if (column.Column->Nullable && !column.Unique) rules.push_back(ScrambleRule::Null);
    if (!column.Unique) rules.push_back(ScrambleRule::Fixed);
    return rules;
}

}  // namespace Tarvelin::Obscuron
