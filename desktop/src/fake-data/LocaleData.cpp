/*
 * Parses a locale's embedded JSON into a tree of DataNode and answers dotted-path lookups in it.
 * LocaleData::Get reads a dataset on the first request and keeps it in a static map, so the node
 * pointers that Find hands out stay valid as long as that map does. A value of a shape that Build
 * does not accept fails the whole dataset; nothing is kept in part.
 */
#include "fake-data/LocaleData.h"

#include "base/Error.h"

#include <QFile>

#include <rapidjson/document.h>

#include <map>
#include <mutex>

namespace Tarvelin::FakeData {

// A linear scan in file order, so of two equal keys the first wins. A list has no members and
// gives nullptr, which also ends a path that runs on past a list.
const DataNode* DataNode::Member(QStringView name) const {
    for (const auto& [key, node] : Members) {
        if (key == name) return &node;
    }
    return nullptr;
}

namespace {

[[noreturn]] void Damaged(const QString& name) {
    throw InvalidOperationError(QStringLiteral("The fake data for %1 is damaged.").arg(name));
}

QString Text(const rapidjson::Value& v) {
    return QString::fromUtf8(v.GetString(), static_cast<qsizetype>(v.GetStringLength()));
}

DataNode Build(const rapidjson::Value& v, const QString& name) {
    DataNode node;
    if (v.IsArray()) {
        node.IsList = true;
        // A list may mix plain texts and weighted objects, so weights are gathered for both: ["a",
        // {"value": "b", "weight": 3}] gives 1 and 3.
        bool weighted = false;
        for (const auto& item : v.GetArray()) {
            if (item.IsString()) {
                node.Items.push_back(Text(item));
                node.Weights.push_back(1);
            } else if (item.IsObject() && item.HasMember("value") && item["value"].IsString() &&
                       item.HasMember("weight") && item["weight"].IsInt() && item["weight"].GetInt() > 0) {
                node.Items.push_back(Text(item["value"]));
                node.Weights.push_back(item["weight"].GetInt());
                weighted = true;
            } else {
                Damaged(name);
            }
        }
        // Empty weights mark a list without weights.
        if (!weighted) node.Weights.clear();
    } else if (v.IsObject()) {
        for (const auto& m : v.GetObject()) {
            node.Members.emplace_back(Text(m.name), Build(m.value, name));
        }
    } else if (v.IsString()) {
        // A single text counts as a list of one.
        node.IsList = true;
        node.Items.push_back(Text(v));
    } else {
        Damaged(name);
    }
    return node;
}

}  // namespace

std::shared_ptr<const LocaleData> LocaleData::Get(const QString& name) {
    static std::mutex mutex;
    static std::map<QString, std::shared_ptr<const LocaleData>> loaded;
    // Held during the load as well, so two threads do not parse one dataset twice. A failure
    // throws before the insertion, so the next call tries again.
    std::lock_guard lock(mutex);
    if (auto it = loaded.find(name); it != loaded.end()) return it->second;

    QFile file(QStringLiteral(":/fake-data/%1.json").arg(name));
    if (!file.open(QIODevice::ReadOnly)) {
        throw InvalidOperationError(QStringLiteral("There is no fake data for %1.").arg(name));
    }
    const QByteArray bytes = file.readAll();
    rapidjson::Document doc;
    doc.Parse(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (doc.HasParseError() || !doc.IsObject()) Damaged(name);
    auto data = std::shared_ptr<const LocaleData>(new LocaleData(name, Build(doc, name)));
    loaded.emplace(name, data);
    return data;
}

const DataNode* LocaleData::Find(QStringView path) const {
    const DataNode* node = &root_;
    for (QStringView part : path.tokenize(u'.')) {
        node = node->Member(part);
        if (node == nullptr) return nullptr;
    }
    return node == &root_ ? nullptr : node;
}

}  // namespace Tarvelin::FakeData
