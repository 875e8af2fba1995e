/*
 * Reads and writes the assistant's settings as a small JSON file. Load turns the bytes into text
 * members and those into settings with the default model filled in; Save checks the settings and
 * sends them the other way. A damaged file or an unknown provider counts as no settings, while a
 * file that cannot be read throws, so a disk fault is not taken for a first start.
 */
#include "assistant/AssistantSettingsStore.h"

#include "core/StoreFile.h"
#include "base/Error.h"
#include "base/Text.h"
#include "core/Http/JsonQuote.h"

#include <QDir>
#include <QFile>

#include <rapidjson/document.h>

namespace Tarvelin::Assistant {
namespace {

// A string member gives its text, null or absence none; any other kind makes the file unreadable.
// A repeated name counts with its last value.
bool ReadMember(const rapidjson::Value& object, const char* name, std::optional<QString>& out) {
    // Names are compared over their full length, so one with a zero byte inside does not pass for
    // a shorter one.
    const QByteArray wanted(name);
    for (auto m = object.MemberBegin(); m != object.MemberEnd(); ++m) {
        if (QByteArray(m->name.GetString(), m->name.GetStringLength()) != wanted) continue;
        // A later null clears an earlier string: "model" given as "a" and then as null ends as
        // none.
        if (m->value.IsNull()) out.reset();
        else if (m->value.IsString())
            out = QString::fromUtf8(m->value.GetString(), static_cast<qsizetype>(m->value.GetStringLength()));
        else return false;
    }
    return true;
}

}  // namespace

std::optional<AssistantSettingsFile> AssistantJsonContext::Parse(const QByteArray& utf8) {
    QByteArray text = utf8;
    // RapidJSON would report the mark as a parse error here.
    if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
    rapidjson::Document doc;
    // Broken UTF-8 becomes a parse error, and the iterative parser keeps deep nesting off the call
    // stack.
    doc.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(
        text.constData(), static_cast<size_t>(text.size()));
    if (doc.HasParseError()) return std::nullopt;
    if (doc.IsNull()) return AssistantSettingsFile{};
    if (!doc.IsObject()) return std::nullopt;
    AssistantSettingsFile file;
    if (!ReadMember(doc, "provider", file.Provider) || !ReadMember(doc, "endpoint", file.Endpoint) ||
        !ReadMember(doc, "model", file.Model)) {
        return std::nullopt;
    }
    return file;
}

QByteArray AssistantJsonContext::Write(const AssistantSettingsFile& file) {
    QByteArray out = "{";
    bool first = true;
    const auto member = [&](const char* name, const std::optional<QString>& value) {
        if (!value) return;
        // The separator comes before each member, with a comma on all but the first, so no comma
        // trails whichever members are absent. With none at all the result is {} and a line end.
        out += first ? "\r\n  \"" : ",\r\n  \"";
        first = false;
        out += name;
        out += "\": ";
        out += Core::Http::JsonQuote(*value);
    };
    member("provider", file.Provider);
    member("endpoint", file.Endpoint);
    member("model", file.Model);
    out += first ? "}\r\n" : "\r\n}\r\n";
    return out;
}

std::optional<AssistantSettings> AssistantSettingsStore::Load() const {
    QFile f(path_);
    if (!f.exists()) return std::nullopt;
    if (!f.open(QIODevice::ReadOnly)) {
        throw IoError(QStringLiteral("Could not read %1: %2.").arg(QDir::toNativeSeparators(path_), f.errorString()));
    }
    const QByteArray bytes = f.readAll();
    // readAll gives back what it got before a fault, so without this test half a file could be
    // parsed.
    if (f.error() != QFileDevice::NoError) {
        throw IoError(QStringLiteral("Could not read %1: %2.").arg(QDir::toNativeSeparators(path_), f.errorString()));
    }
    const std::optional<AssistantSettingsFile> file = AssistantJsonContext::Parse(bytes);
    if (!file) return std::nullopt;
    const std::optional<AssistantProvider> provider = AssistantSettings::Parse(file->Provider);
    if (!provider) return std::nullopt;
    AssistantSettings settings;
    settings.Provider = *provider;
    if (file->Endpoint && !Text::IsNullOrWhiteSpace(*file->Endpoint)) settings.Endpoint = file->Endpoint;
    // Only a missing or null model gets the default; an empty one is kept for Checked to judge.
    settings.Model = file->Model ? *file->Model : AssistantSettings::DefaultModelOf(*provider);
    return settings;
}

AssistantSettings AssistantSettingsStore::Save(const AssistantSettings& settings) const {
    const AssistantSettings checked = settings.Checked();
    Core::StoreFile::Write(path_, AssistantJsonContext::Write(
                                      {AssistantSettings::LowerNameOf(checked.Provider), checked.Endpoint, checked.Model}));
    return checked;
}

}  // namespace Tarvelin::Assistant
