/*
 * Turns a database schema into plain text blocks and ranks them around a selected object. Listing
 * renders tables, views and routines once; Order sorts those texts by how near they are to the
 * selection, and Describe takes them from the front until its budget is spent. Find works apart
 * from the texts: it walks Names and returns the first full name that Matches accepts. Nothing is
 * kept between calls.
 */
#include "assistant/SchemaObjects.h"

#include "base/Text.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace Tarvelin::Assistant {
namespace {

using namespace Sql::Schema;

const QString kNewLine = QStringLiteral("\n");

// Names compared ordinally ignoring case: kept upper-cased, code unit by code unit.
class NameSet {
public:
    // Adding and looking up must fold the case in the same way, or equal names would miss each
    // other.
    void Add(const QString& name) { names_.insert(Text::ToUpperInvariant(name)); }
    bool Contains(const QString& name) const { return names_.contains(Text::ToUpperInvariant(name)); }

private:
    QSet<QString> names_;
};

QString KindWord(TableKind kind) {
    // A plain table is named by a fixed word; the other kinds use their own text in lower case.
    return kind == TableKind::Table ? QStringLiteral("table") : Text::ToLowerInvariant(ToString(kind));
}

struct Listed {
    QString fullName;
    QString description;
};

// The order built here, tables then views then routines, is the schema order that Order keeps
// within each rank.
std::vector<Listed> Listing(const DatabaseSchema& schema) {
    std::vector<Listed> listed;
    for (const TableInfo& t : schema.Tables) listed.push_back({t.FullName(), SchemaObjects::Table(t)});
    for (const ViewInfo& v : schema.Views) listed.push_back({v.FullName(), SchemaObjects::View(v)});
    for (const RoutineInfo& r : schema.Routines) listed.push_back({r.FullName(), SchemaObjects::Routine(r)});
    return listed;
}

QString Joined(const SharedList<QString>& names) { return QStringList(names.begin(), names.end()).join(u", "); }

}  // namespace

QString SchemaObjects::Describe(const std::optional<QString>& description) {
    if (!description || Text::IsNullOrWhiteSpace(*description)) return QString();
    return QStringLiteral(": \"") + Text::Trim(*description) + u'"';
}

// Gives one line without indent or line end, which the callers add: "Id int not null, identity".
QString SchemaObjects::Column(const ColumnInfo& c) {
    QString text = c.Name + u' ' + c.Type + (c.Nullable ? QStringLiteral(" null") : QStringLiteral(" not null"));
    if (c.IsIdentity) text += QStringLiteral(", identity");
    if (c.Computed) text += QStringLiteral(", computed as ") + *c.Computed;
    if (c.Default) text += QStringLiteral(", default ") + *c.Default;
    return text + Describe(c.Description);
}

// Builds one block: a heading line, then indented lines for columns, keys, foreign keys and
// checks. Each line ends with a line feed, so blocks can be joined as they are.
QString SchemaObjects::Table(const TableInfo& t) {
    QString text = t.FullName() + QStringLiteral(" (") + KindWord(t.Kind) + u')' + Describe(t.Description) + kNewLine;
    for (const ColumnInfo& c : t.Columns) text += QStringLiteral("  ") + Column(c) + kNewLine;
    for (const IndexInfo& i : t.Indexes) {
        // Indexes that are neither the primary key nor unique say nothing about the data's rules
        // and are left out.
        if (!i.IsPrimaryKey && !i.IsUnique) continue;
        QStringList keys;
        for (const IndexColumn& k : i.KeyColumns()) keys << k.Name;
        text += (i.IsPrimaryKey ? QStringLiteral("  PK ") : QStringLiteral("  unique ")) + i.Name +
                QStringLiteral(" (") + keys.join(u", ") + u')' + kNewLine;
    }
    for (const ForeignKeyInfo& f : t.ForeignKeys) {
        text += QStringLiteral("  FK ") + f.Name + QStringLiteral(" (") + Joined(f.Columns) + QStringLiteral(") -> ") +
                f.ReferencedFullName() + QStringLiteral(" (") + Joined(f.ReferencedColumns) + u')' + kNewLine;
    }
    for (const CheckConstraintInfo& k : t.CheckConstraints) {
        text += QStringLiteral("  check ") + k.Name + QStringLiteral(": ") + k.Definition + kNewLine;
    }
    return text;
}

QString SchemaObjects::View(const ViewInfo& v) {
    QString text = v.FullName() + QStringLiteral(" (view)") + Describe(v.Description) + kNewLine;
    for (const ColumnInfo& c : v.Columns) text += QStringLiteral("  ") + Column(c) + kNewLine;
    return text;
}

// Fits on one line, such as "dbo.Total (function): @id int returns money"; without parameters the
// colon and list are left out.
QString SchemaObjects::Routine(const RoutineInfo& r) {
    QString text = r.FullName() + (r.IsProcedure() ? QStringLiteral(" (procedure)") : QStringLiteral(" (function)"));
    if (!r.Parameters.empty()) {
        QStringList parameters;
        for (const ParameterInfo& p : r.Parameters) {
            parameters << p.Name + u' ' + p.Type + (p.IsOutput ? QStringLiteral(" output") : QString());
        }
        text += QStringLiteral(": ") + parameters.join(u", ");
    }
    if (r.ReturnType && !r.ReturnType->isEmpty()) text += QStringLiteral(" returns ") + *r.ReturnType;
    return text + Describe(r.Description) + kNewLine;
}

// For "dbo.Orders" and "Orders", the sizes 10 and 6 put the character before the tail at index 3,
// which is the point, so the tail is compared. Requiring the point keeps "Orders" from matching
// "dbo.OldOrders".
bool SchemaObjects::Matches(const QString& fullName, const QString& name) {
    if (Text::EqualsOrdinalIgnoreCase(fullName, name)) return true;
    if (fullName.size() > name.size() && fullName[fullName.size() - name.size() - 1] == u'.' &&
        Text::EqualsOrdinalIgnoreCase(QStringView(fullName).right(name.size()), name)) {
        return true;
    }
    // Brackets are removed for a comparison with the whole name only: "[dbo].[Orders]" becomes
    // "dbo.Orders".
    QString bare = name;
    bare.remove(u'[').remove(u']');
    return Text::EqualsOrdinalIgnoreCase(fullName, bare);
}

std::vector<QString> SchemaObjects::Order(const DatabaseSchema& schema, const std::optional<QString>& selection) {
    const std::vector<Listed> listed = Listing(schema);
    const QString selected = Text::Trim(selection.value_or(QString()));
    std::vector<QString> descriptions;
    descriptions.reserve(listed.size());
    // Without a selection there is nothing to rank by, so schema order stands.
    if (selected.isEmpty()) {
        for (const Listed& l : listed) descriptions.push_back(l.description);
        return descriptions;
    }

    NameSet chosen;
    // A bare name can match objects in several schemas; all of them are chosen.
    for (const Listed& l : listed) {
        if (Matches(l.fullName, selected)) chosen.Add(l.fullName);
    }
    NameSet linked;
    for (const TableInfo& t : schema.Tables) {
        // Links count in both directions: the tables a chosen table refers to, and those that
        // refer to it. Testing against the chosen set, never the linked one, is what stops the
        // search after one level.
        for (const ForeignKeyInfo& f : t.ForeignKeys) {
            if (chosen.Contains(t.FullName())) linked.Add(f.ReferencedFullName());
            if (chosen.Contains(f.ReferencedFullName())) linked.Add(t.FullName());
        }
    }
    for (const DependencyInfo& d : schema.Dependencies) {
        // A dependency may lack the schema of what it refers to; "dbo" is then assumed, so that
        // the name has the same form as the full names in the chosen set.
        const QString referenced =
            (d.ReferencedSchema && !d.ReferencedSchema->isEmpty() ? *d.ReferencedSchema : QStringLiteral("dbo")) +
            u'.' + d.ReferencedName;
        if (chosen.Contains(d.Referencing)) linked.Add(referenced);
        if (chosen.Contains(referenced)) linked.Add(d.Referencing);
    }

    std::vector<std::pair<int, const Listed*>> ranked;
    // The chosen set is tested first, so an object that is both chosen and linked gets rank 0. The
    // pointers stay valid because the listing is not changed after this.
    for (const Listed& l : listed) {
        ranked.emplace_back(chosen.Contains(l.fullName) ? 0 : linked.Contains(l.fullName) ? 1
                                                                                          : 2,
                            &l);
    }
    // The sort must be stable, or objects of equal rank would lose their schema order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [rank, l] : ranked) descriptions.push_back(l->description);
    return descriptions;
}

QString SchemaObjects::Describe(const DatabaseSchema& schema, const std::optional<QString>& selection, int maximum) {
    const std::vector<QString> descriptions = Order(schema, selection);
    QString text;
    std::size_t taken = 0;
    for (const QString& d : descriptions) {
        // With a maximum of 1000 the texts may take 825 characters; the note below, a little over
        // 100, then fits in the rest. The signed type matters: a maximum under 175 gives a
        // negative limit, so no text is taken and the note stands alone.
        if (text.size() + d.size() > static_cast<qsizetype>(maximum) - 175) break;
        text += d;
        ++taken;
    }
    if (taken < descriptions.size()) {
        text += u'(' + QString::number(descriptions.size() - taken) +
                QStringLiteral(
                    " more objects are not listed, as the list was too long; ask for the ones you need "
                    "rather than guess)") +
                kNewLine;
    }
    return Text::TrimEnd(text);
}

// The order decides ties in Find: a bare name shared by a table and a view in different schemas
// finds the table.
std::vector<std::pair<QString, QString>> SchemaObjects::Names(const DatabaseSchema& schema) {
    std::vector<std::pair<QString, QString>> names;
    for (const TableInfo& t : schema.Tables) names.emplace_back(t.FullName(), QStringLiteral("table"));
    for (const ViewInfo& v : schema.Views) names.emplace_back(v.FullName(), QStringLiteral("view"));
    for (const RoutineInfo& r : schema.Routines) {
        names.emplace_back(r.FullName(), r.IsProcedure() ? QStringLiteral("procedure") : QStringLiteral("function"));
    }
    for (const TriggerInfo& t : schema.Triggers) names.emplace_back(t.FullName(), QStringLiteral("trigger"));
    for (const UserTypeInfo& u : schema.UserTypes) names.emplace_back(u.FullName(), QStringLiteral("type"));
    for (const SequenceInfo& s : schema.Sequences) names.emplace_back(s.FullName(), QStringLiteral("sequence"));
    for (const SynonymInfo& s : schema.Synonyms) names.emplace_back(s.FullName(), QStringLiteral("synonym"));
    return names;
}

// Peeling the outer brackets lets "[Orders]" match by its tail; "[dbo].[Orders]" becomes
// "dbo].[Orders", whose inner brackets Matches removes.
std::optional<QString> SchemaObjects::Find(const DatabaseSchema& schema, const QString& name) {
    QString trimmed = Text::Trim(name);
    while (!trimmed.isEmpty() && (trimmed.front() == u'[' || trimmed.front() == u']')) trimmed.remove(0, 1);
    while (!trimmed.isEmpty() && (trimmed.back() == u'[' || trimmed.back() == u']')) trimmed.chop(1);
    if (trimmed.isEmpty()) return std::nullopt;
    for (const auto& [fullName, kind] : Names(schema)) {
        if (Matches(fullName, trimmed)) return fullName;
    }
    return std::nullopt;
}

}  // namespace Tarvelin::Assistant
