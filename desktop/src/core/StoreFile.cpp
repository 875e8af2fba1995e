#include "core/StoreFile.h"

#include "base/Error.h"
#include "base/Guid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tarvelin::Core {
namespace {

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

[[noreturn]] void Fail(const QString& path, const QString& reason) { throw StoreFileError(path, reason); }

// A stop is looked at after each piece this big.
constexpr qsizetype PieceBytes = 64 * 1024;

// Writes every byte and flushes it to the disk; false with errno set on failure. A stop ends
// it with OperationCancelledError.
bool WriteAllAndSync(int fd, const QByteArray& bytes, const std::stop_token& stop) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        ThrowIfCancelled(stop);
        const ssize_t n = ::write(fd, data, static_cast<size_t>(std::min(left, PieceBytes)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        left -= n;
    }
    ThrowIfCancelled(stop);
    return ::fsync(fd) == 0;
}

// Flushes the folder's entry list, so the rename itself survives a power loss. Best effort:
// some file systems refuse fsync on a folder.
void SyncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

StoreFileError::StoreFileError(const QString& path, QString reason)
    : IoError(QStringLiteral("The file ") + QDir::toNativeSeparators(path) + QStringLiteral(" could not be written: ") +
              reason + u'.'),
      reason_(std::move(reason)) {}

QString StoreFile::TemporaryPath(const QString& path) {
    return path + u'.' + Guid::NewGuid().ToString().remove(u'-').toLower() + QStringLiteral(".tmp");
}

void StoreFile::Write(const QString& path, const QString& text) { Write(path, text.toUtf8()); }

void StoreFile::Write(const QString& path, const QByteArray& bytes) { Write(path, bytes, std::stop_token()); }

void StoreFile::Write(const QString& path, const QByteArray& bytes, const std::stop_token& stop) {
    // A link is followed: the file it names is replaced and the link stays a link.
    const QFileInfo given(path);
    const QString real = given.isSymLink() && !given.canonicalFilePath().isEmpty() ? given.canonicalFilePath() : path;
    const QString folder = QFileInfo(real).absolutePath();
    if (!QDir().mkpath(folder)) Fail(path, QStringLiteral("its folder could not be made"));

    const QString temporary = TemporaryPath(real);
    const QByteArray nativeTemporary = QFile::encodeName(temporary);
    struct RemoveTemporary {
        const QByteArray& name;
        ~RemoveTemporary() { ::unlink(name.constData()); }
    } cleanup{nativeTemporary};

    const int fd = ::open(nativeTemporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) Fail(path, SystemReason(errno));
    // The new file keeps the old one's permissions (a file kept private stays private).
    struct stat old {};
    if (::stat(QFile::encodeName(real).constData(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
    bool written = false;
    try {
        written = WriteAllAndSync(fd, bytes, stop);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (!written) {
        const int error = errno;
        ::close(fd);
        Fail(path, SystemReason(error));
    }
    // A file system may report a lost write only here (NFS, a failing disk).
    if (::close(fd) != 0) Fail(path, SystemReason(errno));
    ThrowIfCancelled(stop);
    if (std::rename(nativeTemporary.constData(), QFile::encodeName(real).constData()) != 0)
        Fail(path, SystemReason(errno));
    SyncFolder(folder);
}

void StoreFile::KeepDamaged(const QString& path) {
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError) return;
    source.close();
    try {
        Write(path + QStringLiteral(".damaged"), bytes);
    } catch (const IoError&) {
        // The copy is a courtesy: the caller goes on with defaults either way.
    }
}

}  // namespace Tarvelin::Core
