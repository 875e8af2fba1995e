#pragma once

#include "base/Error.h"

#include <QByteArray>
#include <QString>

#include <stop_token>

namespace Tarvelin::Core {

// A file StoreFile could not write: the message names the file; the reason is the system's.
class StoreFileError : public IoError {
public:
    StoreFileError(const QString& path, QString reason);
    QString TypeName() const override { return QStringLiteral("StoreFileError"); }
    // The system's reason alone ("No space left on device"), for callers that word their own sentence.
    const QString& Reason() const noexcept { return reason_; }

private:
    QString reason_;
};

// The two helpers every small state file of the program uses.
class StoreFile {
public:
    // Replaces the file at the path with the text (UTF-8, no byte-order mark) atomically: the
    // text goes to the temporary file of TemporaryPath, is flushed to the disk, and is renamed
    // over the path; the folder is flushed after that. The target holds either the old or the
    // whole new content, even after a power loss. Creates missing folders. The temporary file
    // is gone afterwards in every case. A link is followed (the file it names is replaced, or
    // made when it is not there yet), and the new file keeps the old one's permissions. Before
    // writing, removes the temporary files of this same file that killed writes left: a name of
    // exactly that pattern, a regular file of this user, unchanged for 10 seconds, whose writer
    // no longer holds the lock every write holds on its temporary file until its rename is done.
    // Throws StoreFileError (a sentence naming the file) on failure, also when only the flush to
    // the disk or the closing of the file fails.
    static void Write(const QString& path, const QString& text);
    static void Write(const QString& path, const QByteArray& bytes);
    // As Write, looking at the stop between pieces of the bytes: a stop before the rename throws
    // OperationCancelledError and leaves the old file as it was.
    static void Write(const QString& path, const QByteArray& bytes, const std::stop_token& stop);

    // Copies the file to path + ".damaged", replacing an older copy. Nothing happens when the
    // file is missing or cannot be read or copied.
    static void KeepDamaged(const QString& path);

    // The temporary name of one write: path + "." + a new random 128-bit id in lower-case hex +
    // ".tmp". Where that name would be longer than the folder allows, the file's name in it is
    // cut at a character and followed by "~" and 8 hex digits of a hash of the whole name, so
    // the longest name the folder takes can still be saved.
    static QString TemporaryPath(const QString& path);
};

}  // namespace Tarvelin::Core
