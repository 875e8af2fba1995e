/*
 * Turns the settings file into DesktopSettings and back, and shares the result between threads.
 * The constructor runs Load, which hands the bytes to Parse and sets an unparsable file aside.
 * Save goes the other way through Serialize and StoreFile::Write, and only then replaces the copy
 * that Current hands out under the lock. Parse takes the whole file or nothing, so one key of the
 * wrong type discards the others too.
 */
#include "desktop-shell/SettingsStore.h"

#include "base/Error.h"
#include "core/Http/JsonQuote.h"
#include "core/StoreFile.h"

#include <QDir>
#include <QFile>

#include <rapidjson/document.h>

namespace Tarvelin::Desktop {
namespace {

using Core::StoreFile;
using Core::Http::JsonQuote;

// A key of the file: absent keys keep the default; a present key must have its JSON type.
bool ReadText(const rapidjson::Value& object, const char* key, std::optional<QString>& field) {
    const auto it = object.FindMember(key);
    if (it == object.MemberEnd()) return true;
    // Null clears the text, unlike in ReadFlag, where null is a wrong type and fails the whole
    // parse.
    if (it->value.IsNull()) {
        field.reset();
        return true;
    }
    if (!it->value.IsString()) return false;
    // The length is passed along, so a text with an escaped zero character is not cut short there.
    field = QString::fromUtf8(it->value.GetString(), static_cast<qsizetype>(it->value.GetStringLength()));
    return true;
}

bool ReadFlag(const rapidjson::Value& object, const char* key, bool& field) {
    const auto it = object.FindMember(key);
    if (it == object.MemberEnd()) return true;
    if (!it->value.IsBool()) return false;
    field = it->value.GetBool();
    return true;
}

// A member name (any case) or the enumeration's whole number.
bool ReadTheme(const rapidjson::Value& object, ThemeChoice& field) {
    const auto it = object.FindMember("theme");
    if (it == object.MemberEnd()) return true;
    // The number is not checked against the members: 7 stays 7, and Serialize writes 7 again if
    // ThemeName has no name for it.
    if (it->value.IsInt()) {
        field = static_cast<ThemeChoice>(it->value.GetInt());
        return true;
    }
    if (!it->value.IsString()) return false;
    const QString name = QString::fromUtf8(it->value.GetString(), static_cast<qsizetype>(it->value.GetStringLength()));
    for (ThemeChoice theme : {ThemeChoice::System, ThemeChoice::Light, ThemeChoice::Dark}) {
        if (name.compare(*ThemeName(theme), Qt::CaseInsensitive) == 0) {
            field = theme;
            return true;
        }
    }
    return false;
}

QByteArray TextOrNull(const std::optional<QString>& text) { return text ? JsonQuote(*text) : QByteArray("null"); }

QByteArray Flag(bool value) { return value ? QByteArray("true") : QByteArray("false"); }

}  // namespace

SettingsStore::SettingsStore(QString path, QObject* parent) : QObject(parent), path_(std::move(path)) {
    current_ = Load();
}

DesktopSettings SettingsStore::Current() const {
    std::lock_guard lock(sync_);
    return current_;
}

// Leaves current_ alone, so calling this again does not change what Current returns.
DesktopSettings SettingsStore::Load() const {
    QFile file(path_);
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly)) {
        throw IoError(QStringLiteral("The settings file ") + QDir::toNativeSeparators(path_) +
                      QStringLiteral(" could not be read: ") + file.errorString() + u'.');
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw IoError(QStringLiteral("The settings file ") + QDir::toNativeSeparators(path_) +
                      QStringLiteral(" could not be read: ") + file.errorString() + u'.');
    }
    if (std::optional<DesktopSettings> settings = Parse(bytes)) return *settings;
    // Kept aside before the defaults are returned, because the next Save writes to the same path.
    StoreFile::KeepDamaged(path_);
    return {};
}

void SettingsStore::Save(const DesktopSettings& settings) {
    // The file comes first: if the write throws, current_ still holds the old settings and no
    // listener is told.
    StoreFile::Write(path_, Serialize(settings));
    {
        std::lock_guard lock(sync_);
        current_ = settings;
    }
    // Emitted after the lock is released, because a directly connected listener that calls Current
    // would otherwise wait for a mutex its own thread holds.
    emit Changed();
}

QByteArray SettingsStore::Serialize(const DesktopSettings& settings) {
    const std::optional<QString> theme = ThemeName(settings.Theme);
    QByteArray out("{\n");
    out += "  \"tenantId\": " + TextOrNull(settings.TenantId) + ",\n";
    out += "  \"rulesFile\": " + TextOrNull(settings.RulesFile) + ",\n";
    out += "  \"useAzureCli\": " + Flag(settings.UseAzureCli) + ",\n";
    // A number that is no member is written as the number, so it reads back the same.
    out += "  \"theme\": " + (theme ? JsonQuote(*theme) : QByteArray::number(static_cast<int>(settings.Theme))) + ",\n";
    out += "  \"diagnostics\": " + Flag(settings.Diagnostics) + "\n";
    out += "}";
    return out;
}

std::optional<DesktopSettings> SettingsStore::Parse(const QByteArray& utf8) {
    QByteArray text = utf8;
    if (text.startsWith("\xef\xbb\xbf")) text.remove(0, 3);
    rapidjson::Document doc;
    // The iterative parser keeps deeply nested input from using up the call stack, and the
    // encoding flag makes invalid UTF-8 a parse error.
    doc.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(text.constData(),
                                                                                      static_cast<size_t>(text.size()));
    if (doc.HasParseError()) return std::nullopt;
    DesktopSettings settings;
    if (doc.IsNull()) return settings;
    if (!doc.IsObject()) return std::nullopt;
    if (!ReadText(doc, "tenantId", settings.TenantId) || !ReadText(doc, "rulesFile", settings.RulesFile) ||
        !ReadFlag(doc, "useAzureCli", settings.UseAzureCli) || !ReadTheme(doc, settings.Theme) ||
        !ReadFlag(doc, "diagnostics", settings.Diagnostics)) {
        return std::nullopt;
    }
    return settings;
}

}  // namespace Tarvelin::Desktop
