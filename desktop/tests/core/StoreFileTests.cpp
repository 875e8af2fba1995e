#include "core/StoreFile.h"

#include "base/Error.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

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
