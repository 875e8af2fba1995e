#include "core/StoreFile.h"

#include "base/Error.h"
#include "base/Guid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <cerrno>
#include <climits>
#include <ctime>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

// Links followed before the chain counts as a loop, as the kernel counts them.
constexpr int MostLinks = 40;

// The file a path names once every link on its last part is followed, also when the last link
// names a file that does not exist yet (that file is then the one to create).
QString FollowLinks(const QString& path) {
    QString at = path;
    for (int followed = 0;; ++followed) {
        const QByteArray native = QFile::encodeName(at);
        struct stat entry {};
        if (::lstat(native.constData(), &entry) != 0 || !S_ISLNK(entry.st_mode)) return at;
        if (followed == MostLinks) Fail(path, SystemReason(ELOOP));
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t n = ::readlink(native.constData(), target.data(), static_cast<size_t>(target.size()));
        if (n < 0) Fail(path, SystemReason(errno));
        target.truncate(n);
        const QString next = QFile::decodeName(target);
        // Joined, not cleaned: ".." after a linked folder means what the kernel makes of it.
        at = QDir::isAbsolutePath(next) ? next : QFileInfo(at).path() + u'/' + next;
    }
}

// Hex digits of a write's id, and what follows them, in a temporary name.
constexpr qsizetype IdDigits = 32;
const QByteArray& TemporarySuffix() {
    static const QByteArray suffix = QByteArrayLiteral(".tmp");
    return suffix;
}

// The longest entry name the folder takes; 255 where the file system does not say.
qsizetype LongestName(const QByteArray& folder) {
    const long longest = ::pathconf(folder.isEmpty() ? "." : folder.constData(), _PC_NAME_MAX);
    return longest > 0 ? longest : 255;
}

// The part of a temporary name before ".<id>.tmp": the file's own name, or, where that would
// make the temporary name too long for the folder, the name cut at a character and marked with
// a hash of the whole name, so that a file whose name is as long as the folder allows can still
// be saved and the clean-up still tells its leftovers from those of a file that begins alike.
QByteArray TemporaryStem(const QByteArray& base, qsizetype longestName) {
    const qsizetype added = 1 + IdDigits + TemporarySuffix().size();
    if (base.size() + added <= longestName) return base;
    constexpr qsizetype HashMark = 1 + 8;  // "~" and 32 bits in hex
    qsizetype keep = std::max<qsizetype>(0, longestName - added - HashMark);
    // Cut before a UTF-8 continuation byte's lead, never inside a character.
    while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
    quint32 hash = 2166136261u;  // FNV-1a: the same in every process, unlike qHash
    for (const char c : base) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return base.left(keep) + '~' + QByteArray::number(hash, 16).rightJustified(8, '0');
}

QByteArray NewId() { return Guid::NewGuid().ToString().remove(u'-').toLower().toLatin1(); }

// Whether an entry name is one of the temporary names of writes of the file whose temporary
// names begin with `stem`.
bool IsTemporaryOf(const QByteArray& name, const QByteArray& stem) {
    const QByteArray& suffix = TemporarySuffix();
    if (name.size() != stem.size() + 1 + IdDigits + suffix.size()) return false;
    if (!name.startsWith(stem) || name[stem.size()] != '.' || !name.endsWith(suffix)) return false;
    const QByteArray id = name.mid(stem.size() + 1, IdDigits);
    return std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A temporary file younger than this is left alone even when no lock is held on it: its writer
// may have made it a moment ago and not have locked it yet.
constexpr time_t YoungSeconds = 10;

// Removes the temporary file at `name` in the open folder when it is a leftover of a write that
// ended without cleaning up (a killed process): a regular file of ours, not changed for a while,
// on which no writer holds its lock. Anything in doubt stays.
void RemoveIfLeftover(int folder, const char* name) {
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat entry {};
    const bool ours = ::fstat(fd, &entry) == 0 && S_ISREG(entry.st_mode) && entry.st_uid == ::geteuid() &&
                      entry.st_mtime + YoungSeconds < std::time(nullptr);
    // A live writer holds the lock until its rename is done; a killed one held it no longer.
    if (ours && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlinkat(folder, name, 0);
    ::close(fd);
}

// Removes what earlier writes of the file at `real` left behind when they were killed: only
// names of the temporary pattern of that very file, in its folder. Best effort.
void RemoveLeftovers(const QString& real) {
    const QFileInfo info(real);
    const QByteArray folderName = QFile::encodeName(info.path());
    const QByteArray stem = TemporaryStem(QFile::encodeName(info.fileName()), LongestName(folderName));
    DIR* folder = ::opendir(folderName.constData());
    if (!folder) return;
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (IsTemporaryOf(name, stem)) names.append(name);
    }
    for (const QByteArray& name : names) RemoveIfLeftover(::dirfd(folder), name.constData());
    ::closedir(folder);
}

}  // namespace

StoreFileError::StoreFileError(const QString& path, QString reason)
    : IoError(QStringLiteral("The file ") + QDir::toNativeSeparators(path) + QStringLiteral(" could not be written: ") +
              reason + u'.'),
      reason_(std::move(reason)) {}

QString StoreFile::TemporaryPath(const QString& path) {
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.path());
    const QByteArray stem = TemporaryStem(QFile::encodeName(info.fileName()), LongestName(folder));
    const QString name = QFile::decodeName(stem + '.' + NewId() + TemporarySuffix());
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? name : path.left(slash + 1) + name;
}

void StoreFile::Write(const QString& path, const QString& text) { Write(path, text.toUtf8()); }

void StoreFile::Write(const QString& path, const QByteArray& bytes) { Write(path, bytes, std::stop_token()); }

void StoreFile::Write(const QString& path, const QByteArray& bytes, const std::stop_token& stop) {
    // A link is followed: the file it names is replaced, or made when it is not there yet, and
    // the link stays a link.
    const QString real = FollowLinks(path);
    const QString folder = QFileInfo(real).absolutePath();
    if (!QDir().mkpath(folder)) Fail(path, QStringLiteral("its folder could not be made"));
    RemoveLeftovers(real);

    const QString temporary = TemporaryPath(real);
    const QByteArray nativeTemporary = QFile::encodeName(temporary);
    struct RemoveTemporary {
        const QByteArray& name;
        int lock = -1;
        ~RemoveTemporary() {
            ::unlink(name.constData());
            if (lock >= 0) ::close(lock);
        }
    } cleanup{nativeTemporary};

    const int fd = ::open(nativeTemporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) Fail(path, SystemReason(errno));
    // The lock tells a write of the same file in another process that this one is alive. It is
    // held on a description of its own, since the written one is closed before the rename.
    cleanup.lock = ::open(nativeTemporary.constData(), O_RDONLY | O_CLOEXEC);
    if (cleanup.lock >= 0) ::flock(cleanup.lock, LOCK_EX | LOCK_NB);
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
