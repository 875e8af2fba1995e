/*
 * Writes the account record as a JSON object by hand and reads it back with RapidJSON. Both
 * directions keep an absent value apart from an empty one. The member names appear in Serialize
 * and again in Deserialize, so a new field has to be added to both.
 */
#include "core/Identity/AuthenticationRecord.h"

#include "base/Error.h"
#include "core/Http/JsonQuote.h"

#include <rapidjson/document.h>

namespace Tarvelin::Core::Identity {

namespace {

void AppendMember(QByteArray& out, const char* name, const std::optional<QString>& value) {
    // The buffer holds just "{" before the first member, so a size above 1 means a comma is due.
    if (out.size() > 1) out.append(',');
    out.append('"').append(name).append("\":");
    out.append(value ? Http::JsonQuote(*value) : QByteArray("null"));
}

}  // namespace

QByteArray AuthenticationRecord::Serialize() const {
    QByteArray out("{");
    AppendMember(out, "username", Username);
    AppendMember(out, "authority", Authority);
    AppendMember(out, "homeAccountId", HomeAccountId);
    AppendMember(out, "tenantId", TenantId);
    AppendMember(out, "clientId", ClientId);
    AppendMember(out, "version", Version);
    out.append('}');
    return out;
}

AuthenticationRecord AuthenticationRecord::Deserialize(const QByteArray& utf8) {
    rapidjson::Document document;
    document.Parse(utf8.constData(), static_cast<size_t>(utf8.size()));
    if (document.HasParseError()) throw FormatError(QStringLiteral("The sign-in record is not valid JSON."));
    if (!document.IsObject()) throw InvalidOperationError(QStringLiteral("The sign-in record is not a JSON object."));
    AuthenticationRecord record;
    // Drops the default "1.0", so a record without a version reads as empty instead of claiming
    // one.
    record.Version.clear();
    // Pairs each name with the field it fills; the type check and the assignment below both use
    // this table. Version is handled apart because it is not optional.
    const std::pair<const char*, std::optional<QString>*> fields[] = {
        {"username", &record.Username},
        {"authority", &record.Authority},
        {"homeAccountId", &record.HomeAccountId},
        {"tenantId", &record.TenantId},
        {"clientId", &record.ClientId},
    };
    for (auto member = document.MemberBegin(); member != document.MemberEnd(); ++member) {
        const std::string name(member->name.GetString(), member->name.GetStringLength());
        const rapidjson::Value& value = member->value;
        // An unknown member of another type, such as "extra": 5, is skipped, so records with
        // additional members still load. The same value under a known name is an error.
        if (!value.IsString() && !value.IsNull()) {
            bool known = name == "version";
            for (const auto& field : fields) known = known || name == field.first;
            if (known)
                throw InvalidOperationError(QStringLiteral("The sign-in record's member %1 is not text.")
                                                .arg(QString::fromStdString(name)));
            continue;
        }
        std::optional<QString> text;
        if (value.IsString()) text = QString::fromUtf8(value.GetString(), static_cast<qsizetype>(value.GetStringLength()));
        if (name == "version") record.Version = text.value_or(QString());
        // A repeated member overwrites the earlier one, and null clears it: "tenantId" given as
        // "a" and then as null ends up absent.
        for (const auto& field : fields)
            if (name == field.first) *field.second = text;
    }
    return record;
}

}  // namespace Tarvelin::Core::Identity
