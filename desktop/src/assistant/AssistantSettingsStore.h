#pragma once

#include "assistant/AssistantSettings.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace Tarvelin::Assistant {

// The file form of the settings: the three members as stored, none when missing or null.
struct AssistantSettingsFile {
    std::optional<QString> Provider;
    std::optional<QString> Endpoint;
    std::optional<QString> Model;

    friend bool operator==(const AssistantSettingsFile&, const AssistantSettingsFile&) = default;
};

// The fixed JSON form of assistant.json.
class AssistantJsonContext {
public:
    // A JSON object (or the literal null) whose "provider", "endpoint" and "model" members, matched
    // exactly, are strings or null; other members are ignored. A byte-order mark is skipped. None
    // for anything else.
    static std::optional<AssistantSettingsFile> Parse(const QByteArray& utf8);
    // Indented with CR LF, members in the order provider, endpoint, model, the absent ones left
    // out, and a CR LF after the closing brace; UTF-8 without a byte-order mark.
    static QByteArray Write(const AssistantSettingsFile& file);
};

// The settings file assistant.json. Nothing is cached: every Load reads the file.
class AssistantSettingsStore {
public:
    explicit AssistantSettingsStore(QString path) : path_(std::move(path)) {}

    // None when the file is missing, is not the file's JSON, or names no known provider. The
    // settings are not checked. A read failure other than a missing file throws IoError.
    std::optional<AssistantSettings> Load() const;
    // Checks the settings (their sentence is thrown before anything is written), then replaces
    // the file in one step. Returns what was saved. A write failure throws IoError.
    AssistantSettings Save(const AssistantSettings& settings) const;

    const QString& Path() const { return path_; }

private:
    QString path_;
};

}  // namespace Tarvelin::Assistant
