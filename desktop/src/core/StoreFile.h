#pragma once

#include <QByteArray>
#include <QString>

namespace Tarvelin::Core {

// The two helpers every small state file of the program uses.
class StoreFile {
public:
    // Replaces the file at the path with the text (UTF-8, no byte-order mark) atomically: the
    // text goes to path + "." + 32 hex digits + ".tmp", is flushed to the disk, and is renamed
    // over the path; the folder is flushed after that. The target holds either the old or the
    // whole new content, even after a power loss. Creates missing folders. The temporary file
    // is gone afterwards in every case. Throws IoError (a sentence naming the file) on failure.
    static void Write(const QString& path, const QString& text);
    static void Write(const QString& path, const QByteArray& bytes);

    // Copies the file to path + ".damaged", replacing an older copy. Nothing happens when the
    // file is missing or cannot be read or copied.
    static void KeepDamaged(const QString& path);

    // The temporary name of one write: path + "." + a new random 128-bit id in lower-case hex + ".tmp".
    static QString TemporaryPath(const QString& path);
};

}  // namespace Tarvelin::Core
