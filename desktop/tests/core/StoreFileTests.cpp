#include "core/StoreFile.h"

#include "base/Error.h"
#include "common/FailingFileCalls.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <stop_token>

#include <unistd.h>

namespace {

using Tarvelin::IoError;
using Tarvelin::Core::StoreFile;

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList Leftovers(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
}

TEST(StoreFile, WriteReplacesTheFileAsUtf8AndCreatesMissingFolders) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a/b/state.json"));
    StoreFile::Write(path, QStringLiteral("first"));
    StoreFile::Write(path, QStringLiteral("zweite \u00e9"));
    EXPECT_EQ(ReadAll(path), QByteArray("zweite \xc3\xa9"));  // no byte-order mark
    EXPECT_TRUE(Leftovers(dir.filePath(QStringLiteral("a/b"))).isEmpty());
}

TEST(StoreFile, TemporaryNameIsThePathWithA128BitHexIdAndTmp) {
    const QString name = StoreFile::TemporaryPath(QStringLiteral("/x/desktop.json"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^/x/desktop\\.json\\.[0-9a-f]{32}\\.tmp$")).match(name).hasMatch())
        << name.toStdString();
    EXPECT_NE(name, StoreFile::TemporaryPath(QStringLiteral("/x/desktop.json")));
}

TEST(StoreFile, AFailedMoveKeepsTheOldContentAndLeavesNoTemporaryFile) {
    QTemporaryDir dir;
    // A folder in the target's place cannot be replaced by a file, even for root.
    const QString path = dir.filePath(QStringLiteral("state.json"));
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
    EXPECT_THROW(StoreFile::Write(path, QStringLiteral("new")), IoError);
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_TRUE(Leftovers(dir.path()).isEmpty());
}

TEST(StoreFile, AFlushOrCloseThatFailsThrowsTheSystemsReasonAndKeepsTheOldContent) {
    using TestSupport::FailingFileCalls;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.json"));
    for (const auto call : {FailingFileCalls::Call::Sync, FailingFileCalls::Call::Close}) {
        for (const int error : {EIO, ENOSPC}) {
            StoreFile::Write(path, QStringLiteral("old"));
            QString message = QStringLiteral("no failure");
            QString reason;
            int failures = 0;
            {
                FailingFileCalls fault(dir.path(), call, error);
                try {
                    StoreFile::Write(path, QStringLiteral("new"));
                } catch (const Tarvelin::Core::StoreFileError& e) {
                    message = e.Message();
                    reason = e.Reason();
                }
                failures = fault.Failures();
            }
            const char* what = TestSupport::NameOf(call);
            const QString system = QString::fromLocal8Bit(std::strerror(error));
            EXPECT_GE(failures, 1) << what;
            EXPECT_EQ(message, QStringLiteral("The file ") + path + QStringLiteral(" could not be written: ") + system +
                                   QLatin1Char('.'))
                << what;
            EXPECT_EQ(reason, system) << what;
            EXPECT_EQ(ReadAll(path), QByteArray("old")) << what;
            EXPECT_TRUE(Leftovers(dir.path()).isEmpty()) << what;
        }
    }
}

TEST(StoreFile, AReplacedFileKeepsItsPermissionsAndALinkStaysALink) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.json"));
    StoreFile::Write(path, QStringLiteral("old"));
    const auto privateOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    ASSERT_TRUE(QFile::setPermissions(path, privateOnly));
    StoreFile::Write(path, QStringLiteral("new"));
    EXPECT_EQ(ReadAll(path), QByteArray("new"));
    // Owner, group and others (the user's bits repeat the owner's here).
    const auto kept = QFile::permissions(path) & QFileDevice::Permissions(0x7000 | 0x0077);
    EXPECT_EQ(kept, privateOnly);

    const QString link = dir.filePath(QStringLiteral("link.json"));
    ASSERT_TRUE(QFile::link(path, link));
    StoreFile::Write(link, QStringLiteral("through the link"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadAll(path), QByteArray("through the link"));
    EXPECT_TRUE(Leftovers(dir.path()).isEmpty());
}

TEST(StoreFile, AStopBeforeTheRenameKeepsTheOldContent) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.json"));
    StoreFile::Write(path, QStringLiteral("old"));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(StoreFile::Write(path, QByteArray(200000, 'x'), stop.get_token()), Tarvelin::OperationCancelledError);
    EXPECT_EQ(ReadAll(path), QByteArray("old"));
    EXPECT_TRUE(Leftovers(dir.path()).isEmpty());
}

TEST(StoreFile, AWriteIntoAReadOnlyFolderFailsAndChangesNothing) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.json"));
    StoreFile::Write(path, QStringLiteral("old"));
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_THROW(StoreFile::Write(path, QStringLiteral("new")), IoError);
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(ReadAll(path), QByteArray("old"));
    EXPECT_TRUE(Leftovers(dir.path()).isEmpty());
}

TEST(StoreFile, KeepDamagedCopiesTheBytesAndReplacesAnOlderCopy) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("desktop.json"));
    StoreFile::Write(path, QByteArray("{broken"));
    StoreFile::KeepDamaged(path);
    StoreFile::Write(path, QByteArray("\xef\xbb\xbf{also broken"));
    StoreFile::KeepDamaged(path);
    EXPECT_EQ(ReadAll(path + QStringLiteral(".damaged")), QByteArray("\xef\xbb\xbf{also broken"));
    EXPECT_EQ(ReadAll(path), QByteArray("\xef\xbb\xbf{also broken"));

    StoreFile::KeepDamaged(dir.filePath(QStringLiteral("missing.json")));  // nothing happens
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing.json.damaged"))));
}

}  // namespace
