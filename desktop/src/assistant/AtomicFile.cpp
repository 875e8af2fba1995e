#include "assistant/AtomicFile.h"

#include "base/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace Tarvelin::Assistant {
namespace {

[[noreturn]] void Fail(const QString& path, const QString& reason) {
    throw IoError(QStringLiteral("Could not write %1: %2.").arg(QDir::toNativeSeparators(path), reason));
}

// Removes the temporary file on every way out of Write.
struct TemporaryFile {
    QString path;
    ~TemporaryFile() { QFile::remove(path); }
};

}  // namespace

void AtomicFile::Write(const QString& path, const QByteArray& bytes) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) Fail(path, QStringLiteral("its folder could not be made"));

    const TemporaryFile temporary{path + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::Id128) +
                                  QStringLiteral(".tmp")};
    QFile file(temporary.path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) Fail(path, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush()) Fail(path, file.errorString());
    // The data must be on disk before the rename makes it the file, or a crash could leave an
    // empty file where the old one was.
    if (::fsync(file.handle()) != 0) Fail(path, QString::fromLocal8Bit(std::strerror(errno)));
    file.close();
    if (std::rename(QFile::encodeName(temporary.path).constData(), QFile::encodeName(path).constData()) != 0) {
        Fail(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
}

}  // namespace Tarvelin::Assistant
