#pragma once

// Reads the embedded locale files directly, so that tests can check the generator's values
// against the lists without going through the generator's own lookups.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace Tarvelin::FakeData::Testing {

inline QJsonObject FileOf(const QString& locale) {
    QFile file(QStringLiteral(":/fake-data/%1.json").arg(locale));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

inline void Collect(const QJsonValue& value, QStringList& out) {
    if (value.isString()) {
        out.push_back(value.toString());
    } else if (value.isArray()) {
        for (const auto& item : value.toArray()) {
            if (item.isObject()) out.push_back(item.toObject().value(u"value").toString());
            else out.push_back(item.toString());
        }
    } else if (value.isObject()) {
        for (const auto& member : value.toObject()) Collect(member, out);
    }
}

// Every text of the entry at `path` in one locale's own file (all sub-lists of a map), or nothing.
inline QStringList ListOf(const QString& locale, const QString& path) {
    QJsonValue value = FileOf(locale);
    for (const QString& part : path.split(u'.')) value = value.toObject().value(part);
    QStringList out;
    Collect(value, out);
    return out;
}

}  // namespace Tarvelin::FakeData::Testing
