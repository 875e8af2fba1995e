/*
 * Flattens a DatabaseSchema into lines of text, so that two reads can be compared with each other
 * or with a golden list. Dump walks the schema in a fixed order, and the helpers indent what
 * belongs to an object two spaces deeper than the object. The text comes mostly from the ToString
 * methods, so a field left out there is compared only if Dump writes it itself. Nothing is sorted,
 * so a change of order in the schema shows as a difference.
 */
#include "SqlStandIn.h"

namespace Tarvelin::Sql::Testing {

using namespace Schema;

namespace {

// An empty list adds no line, so its absence is seen only by the next line moving up.
template <class T>
void Each(QStringList& out, const QString& indent, const SharedList<T>& list) {
    for (const T& item : list) out << indent + item.ToString();
}

// Gives "Id | Region" for two names and an empty string for an empty list.
QString Joined(const SharedList<QString>& list) {
    return QStringList(list.begin(), list.end()).join(QStringLiteral(" | "));
}

// With an indent of two spaces, a column's extended properties land at four.
void Columns(QStringList& out, const QString& indent, const SharedList<ColumnInfo>& columns) {
    for (const ColumnInfo& c : columns) {
        out << indent + c.ToString();
        Each(out, indent + QStringLiteral("  "), c.ExtendedProperties);
    }
}

}  // namespace

QStringList Dump(const DatabaseSchema& schema) {
    QStringList out;
    out << schema.ToString();
    // ServerInfo is optional; the fixed text keeps a line in its place, so the later lines do not
    // shift.
    out << (schema.ServerInfo ? schema.ServerInfo->ToString() : QStringLiteral("no server information"));
    if (schema.ServerInfo) Each(out, QStringLiteral("  "), schema.ServerInfo->Settings);
    out << schema.Properties.ToString();
    Each(out, QStringLiteral("  "), schema.Properties.Files);
    Each(out, QStringLiteral("  "), schema.Properties.ExtendedProperties);
    Each(out, QStringLiteral("  "), schema.Properties.Options);
    for (const SchemaInfo& s : schema.Schemas) {
        out << s.ToString();
        Each(out, QStringLiteral("  "), s.ExtendedProperties);
    }
    for (const TableInfo& t : schema.Tables) {
        out << t.ToString();
        Columns(out, QStringLiteral("  "), t.Columns);
        for (const IndexInfo& i : t.Indexes) {
            out << QStringLiteral("  ") + i.ToString();
            Each(out, QStringLiteral("    "), i.Columns);
        }
        for (const ForeignKeyInfo& fk : t.ForeignKeys) {
            out << QStringLiteral("  ") + fk.ToString();
            out << QStringLiteral("    ") + Joined(fk.Columns) + QStringLiteral(" -> ") + Joined(fk.ReferencedColumns);
        }
        Each(out, QStringLiteral("  "), t.CheckConstraints);
        for (const EdgeConstraintInfo& e : t.EdgeConstraints) {
            out << QStringLiteral("  ") + e.ToString();
            Each(out, QStringLiteral("    "), e.Connections);
        }
        Each(out, QStringLiteral("  "), t.ExtendedProperties);
    }
    for (const ViewInfo& v : schema.Views) {
        out << v.ToString();
        Columns(out, QStringLiteral("  "), v.Columns);
        Each(out, QStringLiteral("  "), v.ExtendedProperties);
    }
    for (const RoutineInfo& r : schema.Routines) {
        out << r.ToString();
        Each(out, QStringLiteral("  "), r.Parameters);
        Columns(out, QStringLiteral("  "), r.Columns);
        Each(out, QStringLiteral("  "), r.ExtendedProperties);
    }
    // Adds two lines per trigger: + binds tighter than <<, so the indented events become an
    // element of their own.
    for (const TriggerInfo& t : schema.Triggers) out << t.ToString() << QStringLiteral("  ") + Joined(t.Events);
    for (const UserTypeInfo& u : schema.UserTypes) {
        out << u.ToString();
        Columns(out, QStringLiteral("  "), u.Columns);
    }
    Each(out, QString(), schema.Sequences);
    Each(out, QString(), schema.Synonyms);
    for (const PrincipalInfo& p : schema.Principals) {
        out << p.ToString();
        // Written even when both lists are empty, so a principal takes two lines.
        out << QStringLiteral("  member of: ") + Joined(p.MemberOf) + QStringLiteral("; members: ") + Joined(p.Members);
    }
    Each(out, QString(), schema.Permissions);
    Each(out, QString(), schema.Dependencies);
    return out;
}

}  // namespace Tarvelin::Sql::Testing
