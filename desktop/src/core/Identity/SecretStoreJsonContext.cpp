/*
 * Converts the map of secrets to and from its JSON bytes. Parse checks the whole text and its
 * shape before returning, so a caller gets either a complete map or an exception. Write emits
 * entries in map order, and a null value survives the trip both ways.
 */
#include "core/Identity/SecretStoreJsonContext.h"

#include "base/Error.h"
#include "core/Http/JsonQuote.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <rapidjson/error/en.h>

namespace Tarvelin::Core::Identity {
namespace {

QString FromJson(const rapidjson::Value& v) {
    // The explicit length keeps a zero character inside a string, which would otherwise end it
    // early.
    return QString::fromUtf8(v.GetString(), static_cast<qsizetype>(v.GetStringLength()));
}

}  // namespace

SecretMap SecretStoreJsonContext::Parse(const QByteArray& utf8) {
    rapidjson::Document doc;
    // Invalid UTF-8 becomes a parse error instead of being quietly replaced in a secret. The
    // iterative parser keeps deeply nested input from exhausting the call stack.
    doc.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(utf8.constData(),
                                                                                      static_cast<size_t>(utf8.size()));
    if (doc.HasParseError()) {
        throw FormatError(QStringLiteral("The saved secrets are not valid JSON: %1 (at byte %2).")
                              .arg(QString::fromUtf8(rapidjson::GetParseError_En(doc.GetParseError())))
                              .arg(doc.GetErrorOffset()));
    }
    SecretMap map;
    if (doc.IsNull()) return map;
    if (!doc.IsObject()) throw FormatError(QStringLiteral("The saved secrets are not a JSON object."));
    for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) {
        // Stays empty for a null member. One member of another type, as in {"a":1}, fails the
        // whole parse.
        std::optional<QString> value;
        if (it->value.IsString()) value = FromJson(it->value);
        else if (!it->value.IsNull()) throw FormatError(QStringLiteral("A saved secret is not a JSON string."));
        const QString key = FromJson(it->name);
        // A repeated name keeps its first place and its last value.
        auto found = std::find_if(map.begin(), map.end(), [&](const auto& entry) { return entry.first == key; });
        // For example {"a":"1","b":"2","a":"3"} gives a=3, then b=2.
        if (found != map.end()) found->second = std::move(value);
        else map.emplace_back(key, std::move(value));
    }
    return map;
}

QByteArray SecretStoreJsonContext::Write(const SecretMap& map) {
    QByteArray out;
    out += '{';
    bool first = true;
    for (const auto& [key, value] : map) {
        if (!first) out += ',';
        first = false;
        out += Http::JsonQuote(key);
        out += ':';
        if (value) out += Http::JsonQuote(*value);
        else out += "null";
    }
    out += '}';
    return out;
}

}  // namespace Tarvelin::Core::Identity
