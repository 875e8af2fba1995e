#pragma once

#include "desktop-shell/DesktopSettings.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <mutex>
#include <optional>

namespace Tarvelin::Desktop {

// Loads, saves and announces the shared settings kept in one file (desktop.json). Current may
// be read from any thread (the account's credential reads it on workers); Save runs on the UI
// thread and Changed is emitted there, to listeners in the order they connected.
class SettingsStore : public QObject {
    Q_OBJECT

public:
    // Keeps the path and loads it at once; read failures (locked, access denied) propagate.
    explicit SettingsStore(QString path, QObject* parent = nullptr);

    const QString& Path() const { return path_; }

    // The settings last loaded or saved. Thread-safe.
    DesktopSettings Current() const;

    // Reads the file: a missing file or JSON null gives the defaults; a file that cannot be parsed
    // is kept aside as path + ".damaged" and gives the defaults. Throws IoError when the file
    // exists but cannot be read.
    DesktopSettings Load() const;

    // Writes the settings atomically, makes them current and emits Changed (also when they equal
    // the current ones). A failed write (IoError) changes nothing.
    void Save(const DesktopSettings& settings);

    // The file's text for the settings: indented JSON, keys in their fixed order, absent texts as null.
    static QByteArray Serialize(const DesktopSettings& settings);

    // The settings in the file's text; none when it cannot be parsed (malformed JSON, a wrong JSON
    // type for a key, an unknown theme name). A leading byte-order mark is accepted.
    static std::optional<DesktopSettings> Parse(const QByteArray& utf8);

signals:
    void Changed();

private:
    QString path_;
    mutable std::mutex sync_;
    DesktopSettings current_;  // guarded by sync_
};

}  // namespace Tarvelin::Desktop
