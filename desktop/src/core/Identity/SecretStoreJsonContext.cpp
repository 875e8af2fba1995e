#include "core/Identity/SecretStoreJsonContext.h"

#include "base/Error.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <rapidjson/error/en.h>

namespace Tarvelin::Core::Identity {
namespace {

QString FromJson(const rapidjson::Value& v) {
    return QString::fromUtf8(v.GetString(), static_cast<qsizetype>(v.GetStringLength()));
}

void AppendHex4(QByteArray& out, char16_t unit) {
    static const char digits[] = "0123456789ABCDEF";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[(unit >> shift) & 0xF];
}

// Quotation mark, backslash, control characters, everything outside ASCII and the characters
// that matter in HTML are escaped, as the default encoder of the .NET writer does.
void AppendString(QByteArray& out, const QString& text) {
    out += '"';
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        switch (c) {
            case u'\\': out += "\\\\"; continue;
            case u'\n': out += "\\n"; continue;
            case u'\r': out += "\\r"; continue;
            case u'\t': out += "\\t"; continue;
            case u'\b': out += "\\b"; continue;
            case u'\f': out += "\\f"; continue;
            case u'"':
            case u'&':
            case u'\'':
            case u'+':
            case u'<':
            case u'>':
            case u'`': AppendHex4(out, c); continue;
            default: break;
        }
        if (c < 0x20 || c >= 0x7F) AppendHex4(out, c);
        else out += static_cast<char>(c);
    }
    out += '"';
}

}  // namespace

SecretMap SecretStoreJsonContext::Parse(const QByteArray& utf8) {
    rapidjson::Document doc;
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
        std::optional<QString> value;
        if (it->value.IsString()) value = FromJson(it->value);
        else if (!it->value.IsNull()) throw FormatError(QStringLiteral("A saved secret is not a JSON string."));
        const QString key = FromJson(it->name);
        // A repeated name keeps its first place and its last value.
        auto found = std::find_if(map.begin(), map.end(), [&](const auto& entry) { return entry.first == key; });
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
        AppendString(out, key);
        out += ':';
        if (value) AppendString(out, *value);
        else out += "null";
    }
    out += '}';
    return out;
}

}  // namespace Tarvelin::Core::Identity
