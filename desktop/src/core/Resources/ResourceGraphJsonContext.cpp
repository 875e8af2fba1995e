/*
 * Turns a query request into JSON text and a response body into one page of rows. Write assembles
 * the text by hand, with JsonQuote handling the strings, while ReadResponse parses the body and
 * picks out the rows and the skip token. Any mismatch ends in a FormatError, so a caller never
 * gets a half-read page.
 */
#include "core/Resources/ResourceGraphModels.h"

#include "base/Error.h"
#include "core/Http/JsonQuote.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace Tarvelin::Core::Resources {

namespace {

[[noreturn]] void NotTheShape(const char* path) {
    throw FormatError(QStringLiteral("The JSON value could not be converted to the Resource Graph response. Path: $.%1")
                          .arg(QString::fromLatin1(path)));
}

}  // namespace

QByteArray ResourceGraphJsonContext::Write(const ResourceGraphRequest& request) {
    QByteArray out;
    out.append("{\"query\":");
    out.append(Http::JsonQuote(request.Query));
    out.append(",\"options\":{");
    // The comma belongs to this optional member, as "$top" always follows; the first page's
    // options therefore start directly with "$top".
    if (request.Options.SkipToken) {
        out.append("\"$skipToken\":");
        out.append(Http::JsonQuote(*request.Options.SkipToken));
        out.append(',');
    }
    out.append("\"$top\":");
    out.append(QByteArray::number(request.Options.Top));
    out.append(",\"resultFormat\":");
    out.append(Http::JsonQuote(request.Options.ResultFormat));
    out.append("}}");
    return out;
}

std::optional<ResourceGraphResponse> ResourceGraphJsonContext::ReadResponse(const QByteArray& utf8) {
    rapidjson::Document document;
    // Rows are parsed and written out again, so numbers need full precision here; RapidJSON's
    // faster default may alter the last digit of a double.
    document.Parse<rapidjson::kParseFullPrecisionFlag>(utf8.constData(), static_cast<size_t>(utf8.size()));
    if (document.HasParseError())
        throw FormatError(QStringLiteral("The Resource Graph response is not valid JSON: %1 (at byte %2).")
                              .arg(QString::fromUtf8(rapidjson::GetParseError_En(document.GetParseError())))
                              .arg(document.GetErrorOffset()));
    if (document.IsNull()) return std::nullopt;
    if (!document.IsObject()) NotTheShape("");

    ResourceGraphResponse response;
    // Walks the members in the order received, so if a name occurs twice the later one wins; that
    // is why "data" empties the list before filling it.
    for (auto member = document.MemberBegin(); member != document.MemberEnd(); ++member) {
        const std::string name(member->name.GetString(), member->name.GetStringLength());
        const rapidjson::Value& value = member->value;
        if (name == "data") {
            response.Data.clear();
            // A null "data" counts as a page without rows, not as an error.
            if (value.IsNull()) continue;
            if (!value.IsArray()) NotTheShape("data");
            for (const auto& row : value.GetArray()) {
                rapidjson::StringBuffer buffer;
                rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
                row.Accept(writer);
                response.Data.emplace_back(buffer.GetString(), static_cast<qsizetype>(buffer.GetSize()));
            }
        } else if (name == "$skipToken") {
            if (value.IsNull())
                response.SkipToken.reset();
            else if (value.IsString())
                response.SkipToken = QString::fromUtf8(value.GetString(), static_cast<qsizetype>(value.GetStringLength()));
            else
                NotTheShape("$skipToken");
        }
    }
    return response;
}

}  // namespace Tarvelin::Core::Resources
