#include "sql-server-stand-in/DataFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace Tarvelin::StandIn {

namespace {

// JSON has a single number type, so whole numbers are found by a round trip through a 64-bit
// integer: 5 and 5.0 both give the integer 5, while 2.5 stays a double. Null and missing values
// give an empty cell.
CellValue FromJson(const QJsonValue& v) {
    if (v.isNull() || v.isUndefined()) return {};
    if (v.isBool()) return v.toBool();
    if (v.isDouble()) {
        double d = v.toDouble();
        if (d == static_cast<double>(static_cast<std::int64_t>(d))) return static_cast<std::int64_t>(d);
        return d;
    }
    return v.toString();
}

}  // namespace

void LoadData(StandInServer& server, const QByteArray& json) {
    QJsonParseError error;
    auto doc = QJsonDocument::fromJson(json, &error);
    // A parse failure leaves a null document, so this one test turns away broken text as well as a
    // document whose top level is an array.
    if (!doc.isObject()) throw std::invalid_argument("the data file is not a JSON object: " + error.errorString().toStdString());
    auto root = doc.object();
    for (const auto& l : root.value(QStringLiteral("logins")).toArray()) {
        auto o = l.toObject();
        server.AddLogin({o.value(QStringLiteral("name")).toString(), o.value(QStringLiteral("password")).toString(),
                         o.value(QStringLiteral("database")).toString(QStringLiteral("master"))});
    }
    for (const auto& d : root.value(QStringLiteral("databases")).toArray()) {
        auto db = d.toObject();
        QString name = db.value(QStringLiteral("name")).toString();
        server.Database().CreateDatabase(name, db.value(QStringLiteral("online")).toBool(true));
        for (const auto& t : db.value(QStringLiteral("tables")).toArray()) {
            auto to = t.toObject();
            TableDef def;
            def.Schema = to.value(QStringLiteral("schema")).toString(QStringLiteral("dbo"));
            def.Name = to.value(QStringLiteral("name")).toString();
            for (const auto& c : to.value(QStringLiteral("columns")).toArray()) {
                auto co = c.toObject();
                auto type = SqlType::Parse(co.value(QStringLiteral("type")).toString());
                if (!type) throw std::invalid_argument("unknown column type in the data file");
                ColumnDef col;
                col.Name = co.value(QStringLiteral("name")).toString();
                col.Type = *type;
                col.Nullable = co.value(QStringLiteral("nullable")).toBool(true);
                col.Identity = co.value(QStringLiteral("identity")).toBool(false);
                def.Columns.push_back(col);
            }
            for (const auto& k : to.value(QStringLiteral("keys")).toArray()) {
                auto ko = k.toObject();
                KeyDef key;
                key.Name = ko.value(QStringLiteral("name")).toString();
                QString kind = ko.value(QStringLiteral("kind")).toString(QStringLiteral("primary"));
                // A key whose kind is absent or is neither of the two words tested here becomes a
                // primary key.
                key.Kind = kind == QLatin1String("unique")  ? KeyKind::UniqueConstraint
                           : kind == QLatin1String("index") ? KeyKind::UniqueIndex
                                                            : KeyKind::PrimaryKey;
                for (const auto& c : ko.value(QStringLiteral("columns")).toArray()) key.Columns << c.toString();
                def.Keys.push_back(key);
            }
            for (const auto& tr : to.value(QStringLiteral("triggers")).toArray()) def.Triggers.push_back({tr.toString(), true});
            server.Database().CreateTable(name, def);
            std::vector<Row> rows;
            for (const auto& r : to.value(QStringLiteral("rows")).toArray()) {
                Row row;
                for (const auto& v : r.toArray()) row.push_back(FromJson(v));
                rows.push_back(std::move(row));
            }
            // FromJson never sees the column's declared type, so a cell meant for a date column,
            // say, arrives here as plain text.
            if (!rows.empty()) server.Database().InsertRows(name, def.Schema, def.Name, rows);
        }
    }
}

}  // namespace Tarvelin::StandIn
