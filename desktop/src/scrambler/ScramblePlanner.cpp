#include "scrambler/ScramblePlanner.h"

#include "base/Text.h"
#include "base/Wording.h"
#include "fill-rules/FillValues.h"
#include "fill-rules/Generators.h"
#include "fill-rules/NameRules.h"
#include "fill-rules/VellicorException.h"
#include "scrambler/ScrambleRules.h"
#include "scrambler/ScrambleValues.h"

#include <QHashFunctions>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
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

constexpr std::int32_t kDefaultKeep = MaskKeepRange.Default;
constexpr std::int32_t kDefaultPercent = NoisePercentRange.Default;
constexpr std::int32_t kDefaultDays = DateShiftDaysRange.Default;

const QString kUnusable = QStringLiteral("Kept, as what you chose can not be used");

bool OnlyNullOrValue(FillFamily f) {
    return f == FillFamily::Xml || f == FillFamily::Variant || f == FillFamily::Unsupported;
}
bool IsNumber(FillFamily f) { return f == FillFamily::Integer || f == FillFamily::Decimal || f == FillFamily::Float; }
bool IsDate(FillFamily f) { return f == FillFamily::Date || f == FillFamily::DateTime || f == FillFamily::DateTimeOffset; }

std::optional<QString> Skip(const TableInfo& table) {
    if (table.Kind == TableKind::External) return Wording::Fill(Wording::kSkipExternal, {});
    if (table.Kind == TableKind::FileTable) return Wording::Fill(Wording::kSkipFileTable, {});
    if (table.IsMemoryOptimized) return Wording::Fill(Wording::kSkipMemoryOptimized, {});
    if (table.TemporalType == QStringLiteral("HISTORY_TABLE")) return Wording::Fill(Wording::kSkipHistory, {});
    return std::nullopt;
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

// The table's primary key, or null. Read in place: the schema's own accessor copies it.
const Sql::Schema::IndexInfo* PrimaryKeyOf(const TableInfo& table) {
    for (const auto& index : table.Indexes)
        if (index.IsPrimaryKey) return &index;
    return nullptr;
}

// Calls `f` with each key (not included) column name of `index`, in key order, without making a list.
template <class F>
void ForEachKeyColumn(const Sql::Schema::IndexInfo* index, F f) {
    if (!index) return;
    for (const auto& c : index->Columns)
        if (!c.IsIncluded) f(c.Name);
}

NameList Keys(const TableInfo& table, const Sql::Schema::IndexInfo* primaryKey, const QString& fullName,
              const Referenced& referenced) {
    NameList keys;
    ForEachKeyColumn(primaryKey, [&](const QString& name) { keys.Add(name); });
    for (const auto& fk : table.ForeignKeys)
        for (const auto& c : fk.Columns) keys.Add(c);
    if (!referenced.empty())
        if (auto it = referenced.find(fullName); it != referenced.end())
            for (const auto& c : it->second) keys.Add(c);
    return keys;
}

const ColumnInfo* FindColumn(const TableInfo& table, const QString& name) {
    for (const auto& c : table.Columns)
        if (Text::EqualsOrdinalIgnoreCase(c.Name, name)) return &c;
    return nullptr;
}

// Why a column can never change, and the reason its plan gives; made once, as every table has one.
struct LockReason {
    QString Reason;
    QString Why;
};

const LockReason* Locked(const ColumnInfo& column, const FillType& type, bool isKey) {
    enum { Computed,
           Generated,
           RowVersion,
           Identity,
           Key,
           Encrypted };
    static const std::array<LockReason, 6> reasons = [] {
        const auto make = [](const Wording::Sentence& reason) {
            const QString text = Wording::Fill(reason, {});
            return LockReason{text, QStringLiteral("Kept: ") + text};
        };
        return std::array<LockReason, 6>{make(Wording::kLockComputed), make(Wording::kLockGenerated),
                                         make(Wording::kLockRowVersion), make(Wording::kLockIdentity),
                                         make(Wording::kLockKey), make(Wording::kLockEncrypted)};
    }();
    if (column.Computed) return &reasons[Computed];
    if (column.GeneratedAlways) return &reasons[Generated];
    if (type.Family == FillFamily::RowVersion) return &reasons[RowVersion];
    if (column.IsIdentity) return &reasons[Identity];
    if (isKey) return &reasons[Key];
    if (column.Encryption) return &reasons[Encrypted];
    return nullptr;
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

// What the planner works out from a column's name and type alone: a schema repeats a handful of
// columns across thousands of tables, and the workflow plans again after every edit. Types are
// parsed once per type text; answers are made once per column name and type, and per table only
// for the columns whose rules read the table's name.
class ColumnCache {
public:
    struct Entry {
        const FillType* Type = nullptr;  // held by the cache
        bool Made = false;               // DependsOnTable and Answer are worked out
        bool DependsOnTable = false;
        Automatic Answer;  // when it does not depend on the table
    };

    Entry& Of(const ColumnInfo& column) {
        auto it = columns_.find(column);
        if (it == columns_.end())
            it = columns_.emplace(Key{column.Name, column.Type, column.BaseType}, Entry{.Type = &TypeOf(column)}).first;
        return it->second;
    }

    const Automatic& AutomaticOf(Entry& entry, const TableInfo& table, const ColumnInfo& column, const DateTime& today) {
        if (!entry.Made) {
            entry.DependsOnTable = Vellicor::NameRules::DependsOnTable(Vellicor::NameRules::Normalize(column.Name), *entry.Type);
            if (!entry.DependsOnTable) entry.Answer = AutomaticUncached(table, column, *entry.Type, today);
            entry.Made = true;
        }
        if (!entry.DependsOnTable) return entry.Answer;
        TableKey key{&entry, table.Name};
        auto it = byTable_.find(key);
        if (it == byTable_.end()) it = byTable_.emplace(std::move(key), AutomaticUncached(table, column, *entry.Type, today)).first;
        return it->second;
    }

private:
    const FillType& TypeOf(const ColumnInfo& column) {
        const QString& text = column.BaseType ? *column.BaseType : column.Type;
        auto it = types_.find(text);
        if (it == types_.end()) it = types_.emplace(text, FillType::Parse(text)).first;
        return it->second;
    }

    struct Key {
        QString Name, Type;
        std::optional<QString> BaseType;
    };
    // Looks a column up by its texts without copying them into a key.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(const Key& k) const { return Hash(k.Name, k.Type, k.BaseType); }
        std::size_t operator()(const ColumnInfo& c) const { return Hash(c.Name, c.Type, c.BaseType); }
        static std::size_t Hash(QStringView name, QStringView type, const std::optional<QString>& base) {
            // Four characters a step over the few short texts; each length is mixed in, which keeps
            // "ab"+"c" apart from "a"+"bc".
            std::uint64_t h = 1469598103934665603ULL;
            const auto mix = [&h](std::uint64_t word) {
                h = (h ^ word) * 0x9E3779B97F4A7C15ULL;
                h ^= h >> 32;
            };
            const auto add = [&mix](QStringView text) {
                const char* bytes = reinterpret_cast<const char*>(text.utf16());
                std::size_t left = static_cast<std::size_t>(text.size()) * sizeof(char16_t);
                for (; left >= 8; left -= 8, bytes += 8) {
                    std::uint64_t word;
                    std::memcpy(&word, bytes, 8);
                    mix(word);
                }
                std::uint64_t tail = 0;
                if (left) std::memcpy(&tail, bytes, left);
                mix(tail ^ (static_cast<std::uint64_t>(text.size()) << 48));
            };
            add(name);
            add(type);
            if (base) add(*base);
            return static_cast<std::size_t>(h);
        }
    };
    struct KeyEqual {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            return Same(a.Name, b.Name) && Same(a.Type, b.Type) && a.BaseType.has_value() == b.BaseType.has_value() &&
                   (!a.BaseType || Same(*a.BaseType, *b.BaseType));
        }
        // Ordinal equality inline: the library's comparison is a call that weighs more than these short texts.
        static bool Same(QStringView a, QStringView b) {
            return a.size() == b.size() &&
                   (a.isEmpty() || std::memcmp(a.data(), b.data(), sizeof(QChar) * a.size()) == 0);
        }
    };
    struct TableKey {
        const Entry* Column;
        QString Table;
        bool operator==(const TableKey&) const = default;
    };
    struct TableKeyHash {
        std::size_t operator()(const TableKey& k) const { return qHash(k.Table, reinterpret_cast<std::uintptr_t>(k.Column)); }
    };

    std::unordered_map<QString, FillType> types_;
    std::unordered_map<Key, Entry, KeyHash, KeyEqual> columns_;
    std::unordered_map<TableKey, Automatic, TableKeyHash> byTable_;
};

std::vector<QString> Key(const TableInfo& table, const Sql::Schema::IndexInfo* primaryKey, ColumnCache& cache) {
    std::vector<QString> key;
    bool usable = true;
    ForEachKeyColumn(primaryKey, [&](const QString& name) {
        if (!usable) return;
        const ColumnInfo* column = FindColumn(table, name);
        if (!column || OnlyNullOrValue(cache.Of(*column).Type->Family)) usable = false;
        else key.push_back(name);
    });
    if (!usable) key.clear();
    return key;
}

void Fixed(ColumnPlan& plan, const TableInfo& table, const ColumnInfo& column, const FillType& type,
           const std::optional<QString>& value, std::vector<QString>& problems) {
    const auto fullColumn = [&] { return FullColumn(table, column); };
    if (!value) {
        problems.push_back(Wording::Fill(Wording::kFixedNeedsValue, {fullColumn()}));
        return;
    }
    if (OnlyNullOrValue(type.Family)) {
        plan.Value = CellValue(*value);
        return;
    }
    try {
        plan.Value = Vellicor::FillValues::Convert(CellValue(*value), type, column.Name);
    } catch (const Vellicor::VellicorException&) {
        problems.push_back(Wording::Fill(Wording::kFixedValueDoesNotConvert, {fullColumn(), type.Name}));
    }
}

ColumnPlan Choose(const TableInfo& table, const SharedColumn& shared, const FillType& type, const ColumnScramble& chosen,
                  const DateTime& today, std::vector<QString>& problems) {
    const ColumnInfo& column = *shared;
    const auto fullColumn = [&] { return FullColumn(table, column); };
    const std::size_t before = problems.size();
    ColumnPlan plan = Base(shared, type);
    plan.Rule = chosen.Rule;
    plan.Why = Traits(chosen.Rule).Label.toString() + QStringLiteral(", as you chose");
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
        problems.push_back(Wording::Fill(Wording::kOnlyNullOrValue, {fullColumn(), column.Type}));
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
                        problems.push_back(Wording::Fill(Wording::kGeneratorDoesNotFit, {fullColumn(), info->Label, type.Name}));
                    }
                } else {
                    problems.push_back(
                        Wording::Fill(Wording::kNoSuchGenerator, {fullColumn(), chosen.Generator.value_or(QString())}));
                }
                break;
            }
            case ScrambleRule::Mask:
                if (family == FillFamily::Text) {
                    if (chosen.Keep && *chosen.Keep < 0)
                        problems.push_back(Wording::Fill(Wording::kMaskKeepsNegative, {fullColumn()}));
                } else {
                    problems.push_back(Wording::Fill(Wording::kMaskNeedsText, {fullColumn(), column.Type}));
                }
                break;
            case ScrambleRule::Noise:
                if (!IsNumber(family))
                    problems.push_back(Wording::Fill(Wording::kNoiseNeedsNumbers, {fullColumn(), column.Type}));
                else if (chosen.Percent && (*chosen.Percent <= 0 || *chosen.Percent > 100))
                    problems.push_back(Wording::Fill(Wording::kNoisePercentOutOfRange, {fullColumn()}));
                break;
            case ScrambleRule::DateShift:
                if (IsDate(family)) {
                    if (chosen.Days && *chosen.Days <= 0)
                        problems.push_back(Wording::Fill(Wording::kDateShiftDaysTooFew, {fullColumn()}));
                } else {
                    problems.push_back(Wording::Fill(Wording::kDateShiftNeedsDates, {fullColumn(), column.Type}));
                }
                break;
            case ScrambleRule::Null:
                if (!column.Nullable) problems.push_back(Wording::Fill(Wording::kNotNullable, {fullColumn()}));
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

// Fills `plan`, made from the column and its type, with the rule for the column.
void PlanColumn(ColumnPlan& plan, const TableInfo& table, const ColumnInfo& column, ColumnCache::Entry& entry, bool isKey,
                const ColumnScramble* chosen, const DateTime& today, ColumnCache& cache, std::vector<QString>& problems) {
    const FillType& type = *entry.Type;
    if (const LockReason* lock = Locked(column, type, isKey)) {
        if (chosen && chosen->Rule != ScrambleRule::Keep)
            problems.push_back(Wording::Fill(Wording::kLockedChosen, {FullColumn(table, column), lock->Reason}));
        plan.Why = lock->Why;
        plan.Locked = true;
        return;
    }
    if (chosen) {
        plan = Choose(table, plan.Column, type, *chosen, today, problems);
        return;
    }
    const Automatic& answer = cache.AutomaticOf(entry, table, column, today);
    plan.Rule = answer.Rule;
    plan.Generator = answer.Generator;
    plan.Why = answer.Why;
}

TablePlan PlanTable(const TableInfo& table, const QString& fullName, const TableScramble& scramble,
                    const Referenced& referenced, const DateTime& today, ColumnCache& cache, std::vector<QString>& problems) {
    const auto* primaryKey = PrimaryKeyOf(table);
    const NameList keys = Keys(table, primaryKey, fullName, referenced);
    const std::vector<QString> key = Key(table, primaryKey, cache);
    NameList unique;
    for (const auto& index : table.Indexes)
        if (index.IsUnique && !index.IsPrimaryKey) ForEachKeyColumn(&index, [&](const QString& name) { unique.Add(name); });

    for (const auto& [name, _] : *scramble.Columns)
        if (!FindColumn(table, name)) problems.push_back(Wording::Fill(Wording::kNoSuchColumn, {fullName, name}));

    bool marked = false;
    std::vector<ColumnPlan> columns;
    columns.reserve(table.Columns.size());
    for (std::size_t i = 0; i < table.Columns.size(); ++i) {
        const ColumnInfo& column = table.Columns[i];
        const ColumnScramble* chosen = nullptr;
        if (!scramble.Columns->empty())
            if (auto it = scramble.Columns->find(column.Name); it != scramble.Columns->end()) chosen = &it->second;
        ColumnCache::Entry& entry = cache.Of(column);
        // Made in place in the list: moving a finished plan in costs as much as making it.
        ColumnPlan& plan = columns.emplace_back(table.Columns.Share(i), *entry.Type);
        PlanColumn(plan, table, column, entry, keys.Contains(column.Name), chosen, today, cache, problems);
        plan.Unique = unique.Contains(column.Name);
        const auto fullColumn = [&] { return fullName + u'.' + column.Name; };
        if (plan.Unique && plan.Rule == ScrambleRule::Fixed) {
            problems.push_back(Wording::Fill(Wording::kUniqueFixed, {fullColumn()}));
            plan.Rule = ScrambleRule::Keep;
            plan.Why = kUnusable;
            plan.Value.reset();
        }
        // A unique index lets one row hold NULL, so Null fails as soon as two rows exist.
        if (plan.Unique && plan.Rule == ScrambleRule::Null) {
            problems.push_back(Wording::Fill(Wording::kUniqueNull, {fullColumn()}));
            plan.Rule = ScrambleRule::Keep;
            plan.Why = kUnusable;
        }
        if (plan.ByRow() && key.empty()) {
            const QString word = Traits(plan.Rule).Label.toString();
            if (plan.Chosen)
                problems.push_back(Wording::Fill(Wording::kByRowNeedsKey, {fullColumn(), word, fullName}));
            plan.Rule = ScrambleRule::Keep;
            plan.Why = QStringLiteral("Kept: ") + word + QStringLiteral(" needs a primary key, and the table has none");
            plan.Generator.reset();
            marked = true;
        }
    }

    std::vector<QString> notes;
    if (marked) notes.push_back(Wording::Fill(Wording::kNoPrimaryKey, {fullName}));
    if (table.TemporalType == QStringLiteral("SYSTEM_VERSIONED_TEMPORAL_TABLE")) {
        bool changes = false;
        for (const auto& c : columns) changes = changes || c.Rule != ScrambleRule::Keep;
        if (changes)
            notes.push_back(Wording::Fill(Wording::kKeepsHistory, {fullName, table.HistoryTable.value_or(QString())}));
    }
    return TablePlan{table, SharedList<QString>(key), SharedList<ColumnPlan>(std::move(columns)),
                     SharedList<QString>(std::move(notes))};
}

bool LooksPersonal(const TableInfo& table, const QString& fullName, const Referenced& referenced, const DateTime& today,
                   ColumnCache& cache) {
    const NameList keys = Keys(table, PrimaryKeyOf(table), fullName, referenced);
    for (const auto& column : table.Columns) {
        ColumnCache::Entry& entry = cache.Of(column);
        if (Locked(column, *entry.Type, keys.Contains(column.Name))) continue;
        if (cache.AutomaticOf(entry, table, column, today).Rule != ScrambleRule::Keep) return true;
    }
    return false;
}

// What a plan works out from the schema alone, and the plans of its tables: the workflow plans
// again after every edit, an edit changes the choices of one table, and every other table's plan
// is the one it had. Kept for one schema (by identity) and day at a time.
struct Memo {
    Memo(const Sql::Schema::SharedList<TableInfo>& tables, const DateTime& today)
        : Tables(tables), Today(today), First(tables.size()), Personal(tables.size(), -1), Plans(tables.size()) {
        for (const auto& table : tables)
            for (const auto& fk : table.ForeignKeys)
                for (const auto& column : fk.ReferencedColumns) ReferencedColumns[fk.ReferencedFullName()].insert(column);
        // Each full name made once, and one lookup by it instead of a scan per ticked table. A name
        // maps to the first table of that name in any case.
        Names.reserve(tables.size());
        ByName.reserve(tables.size());
        for (std::size_t i = 0; i < tables.size(); ++i)
            First[i] = ByName.emplace(Names.emplace_back(tables[i].FullName()), i).first->second;
    }

    struct Planned {
        std::shared_ptr<const TableScramble::ColumnMap> Choices;  // held, so no other map takes its address
        TablePlan Plan;
        std::vector<QString> Problems;
    };

    Sql::Schema::SharedList<TableInfo> Tables;  // held, so no other schema takes its identity
    DateTime Today;
    Referenced ReferencedColumns;
    ColumnCache Cache;
    std::vector<QString> Names;
    std::unordered_map<QString, std::size_t, Text::OrdinalIgnoreCaseHash, Text::OrdinalIgnoreCaseEqual> ByName;
    std::vector<std::size_t> First;             // the first table of the same name in any case
    std::vector<std::int8_t> Personal;          // LooksPersonal by table: -1 until asked
    std::vector<std::optional<Planned>> Plans;  // by table
};

// The memo of the schema and day being planned, taken for the length of one plan so that plans on
// other threads never share it (one that finds it taken works with a new one), and put back after.
class MemoLease {
public:
    MemoLease(const DatabaseSchema& schema, const DateTime& today) {
        {
            const std::lock_guard lock(mutex_);
            if (kept_ && kept_->Tables == schema.Tables && kept_->Today == today) memo_ = std::move(kept_);
        }
        if (!memo_) memo_ = std::make_unique<Memo>(schema.Tables, today);
    }
    ~MemoLease() {
        // A plan that failed half-way may have left a table's entry half-made: its memo is dropped.
        if (std::uncaught_exceptions() > exceptions_) return;
        const std::lock_guard lock(mutex_);
        kept_ = std::move(memo_);
    }
    MemoLease(const MemoLease&) = delete;
    MemoLease& operator=(const MemoLease&) = delete;

    Memo& Get() { return *memo_; }

private:
    static inline std::mutex mutex_;
    static inline std::unique_ptr<Memo> kept_;
    std::unique_ptr<Memo> memo_;
    int exceptions_ = std::uncaught_exceptions();
};

}  // namespace

ScramblePlan ScramblePlanner::Plan(const DatabaseSchema& schema, const ScrambleOptions& options, const DateTime& today) {
    std::vector<QString> problems;
    std::vector<SkippedTable> skipped;
    std::vector<TablePlan> tables;
    if (options.BatchSize < 1) problems.push_back(Wording::Fill(Wording::kBatchSizeTooSmall, {}));
    MemoLease lease(schema, today);
    Memo& memo = lease.Get();

    const std::size_t count = schema.Tables.size();
    std::vector<bool> ticked(count);  // by the first table of each name
    tables.reserve(options.Tables->size());
    for (const auto& [name, scramble] : *options.Tables) {
        auto it = memo.ByName.find(name);
        if (it == memo.ByName.end()) {
            problems.push_back(Wording::Fill(Wording::kNotInDatabase, {name}));
            continue;
        }
        const std::size_t index = it->second;
        ticked[index] = true;
        const TableInfo& table = schema.Tables[index];
        if (auto why = Skip(table)) {
            skipped.push_back(SkippedTable{memo.Names[index], *why});
            continue;
        }
        std::optional<Memo::Planned>& planned = memo.Plans[index];
        // Choices are compared by identity: an edit makes a new map, so the same map means the same plan.
        if (!planned || planned->Choices != scramble.Columns) {
            const std::size_t before = problems.size();
            TablePlan plan = PlanTable(table, memo.Names[index], scramble, memo.ReferencedColumns, today, memo.Cache, problems);
            planned = Memo::Planned{scramble.Columns, std::move(plan),
                                    std::vector<QString>(problems.begin() + static_cast<std::ptrdiff_t>(before), problems.end())};
        } else {
            problems.insert(problems.end(), planned->Problems.begin(), planned->Problems.end());
        }
        tables.push_back(planned->Plan);
    }

    std::vector<QString> suggested;
    for (std::size_t i = 0; i < count; ++i) {
        const TableInfo& table = schema.Tables[i];
        if (Skip(table) || ticked[memo.First[i]]) continue;
        std::int8_t& personal = memo.Personal[i];
        if (personal < 0) personal = LooksPersonal(table, memo.Names[i], memo.ReferencedColumns, today, memo.Cache) ? 1 : 0;
        if (personal) suggested.push_back(memo.Names[i]);
    }
    std::sort(suggested.begin(), suggested.end(),
              [](const QString& a, const QString& b) { return Text::CompareOrdinalIgnoreCase(a, b) < 0; });

    return ScramblePlan{SharedList<TablePlan>(std::move(tables)), SharedList<SkippedTable>(std::move(skipped)),
                        SharedList<QString>(std::move(suggested)), SharedList<QString>(std::move(problems))};
}

std::vector<ScrambleRule> ScramblePlanner::Choices(const TablePlan& table, const ColumnPlan& column) {
    const FillFamily family = column.Type.Family;
    // Each rule's values need rows read by key and a column they can change.
    const bool byRow = !column.Locked && !table.Key.empty() && !OnlyNullOrValue(family);
    const auto offered = [&](ScrambleRule rule) {
        switch (rule) {
            case ScrambleRule::Keep: return true;
            case ScrambleRule::Fake:
                return byRow && std::any_of(ScrambleValues::Fakeable().begin(), ScrambleValues::Fakeable().end(),
                                            [&](const auto& key) { return Vellicor::Generators::Fits(key, column.Type); });
            case ScrambleRule::Shuffle: return byRow;
            case ScrambleRule::Mask: return byRow && family == FillFamily::Text;
            case ScrambleRule::Noise: return byRow && IsNumber(family);
            case ScrambleRule::DateShift: return byRow && IsDate(family);
            // A unique index lets only one row be NULL, so neither Null nor one fixed value fits it.
            case ScrambleRule::Null: return !column.Locked && column.Column->Nullable && !column.Unique;
            case ScrambleRule::Fixed: return !column.Locked && !column.Unique;
        }
        return false;
    };
    std::vector<ScrambleRule> rules;
    for (ScrambleReach reach : {ScrambleReach::None, ScrambleReach::EachRow, ScrambleReach::WholeSet}) {
        for (ScrambleRule rule : AllScrambleRules())
            if (Traits(rule).Reach == reach && offered(rule)) rules.push_back(rule);
    }
    return rules;
}

}  // namespace Tarvelin::Obscuron
