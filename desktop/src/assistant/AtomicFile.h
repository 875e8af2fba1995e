#pragma once

#include <QByteArray>
#include <QString>

namespace Tarvelin::Assistant {

// Replaces a small state file in one step, so a reader or a crash meets the old file or the new
// one, never half of either.
class AtomicFile {
public:
    // Creates the folder when needed, writes the bytes to path + "." + 32 hex digits + ".tmp",
    // flushes them to disk, renames that over the path and removes the temporary file whatever
    // happens. Throws IoError with a sentence when any step fails; the old file stays as it was.
    static void Write(const QString& path, const QByteArray& bytes);
};

}  // namespace Tarvelin::Assistant
