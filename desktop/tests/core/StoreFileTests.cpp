/*
 * Checks that saving a file replaces it whole or leaves it as it was, and that temporary files are
 * cleaned up. Most tests save a first text, provoke something during a second save, then read the
 * target back and list what remains in the folder. The failures come from injected system errors,
 * a child process killed while writing, a stop request and folder permissions. For links and
 * leftovers, Make builds a folder from short text pictures and Pictures turns the result back into
 * such text for comparison. Leftovers are made an hour old with Age, because a young temporary
 * file is left alone.
 */
#include "core/StoreFile.h"

#include "base/Error.h"
#include "common/FailingFileCalls.h"
#include "common/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <stop_token>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Tarvelin::IoError;
using Tarvelin::Core::StoreFile;

// A file that cannot be opened reads as empty, the same as an empty file, so the tests compare
// with content that is not empty.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Looks in this one folder and not below it. Hidden adds names that begin with a dot.
QStringList Leftovers(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
}

TEST(StoreFile, WriteReplacesTheFileAsUtf8AndCreatesMissingFolders) {
    QTemporaryDir dir;
    // Neither a nor a/b exists yet, so the first write has to create both.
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
    // Two calls for one path give different names, so two saves of the same file do not share a
    // temporary file.
    EXPECT_NE(name, StoreFile::TemporaryPath(QStringLiteral("/x/desktop.json")));
}

TEST(StoreFile, AFailedMoveKeepsTheOldContentAndLeavesNoTemporaryFile) {
    QTemporaryDir dir;
    // A folder in the target's place cannot be replaced by a file, even for root.
    const QString path = dir.filePath(QStringLiteral("state.json"));
    // The inner folder gives the target content, so even a plain rmdir could not clear it out of
    // the way.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
    EXPECT_THROW(StoreFile::Write(path, QStringLiteral("new")), IoError);
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_TRUE(Leftovers(dir.path()).isEmpty());
}

TEST(StoreFile, AFlushOrCloseThatFailsThrowsTheSystemsReasonAndKeepsTheOldContent) {
    using TestSupport::FailingFileCalls;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.json"));
    // Two calls with two errors each make four rounds, and each starts from a fresh "old".
    for (const auto call : {FailingFileCalls::Call::Sync, FailingFileCalls::Call::Close}) {
        for (const int error : {EIO, ENOSPC}) {
            StoreFile::Write(path, QStringLiteral("old"));
            // Stays as it is if the write does not throw, so the comparison of messages below then
            // fails.
            QString message = QStringLiteral("no failure");
            QString reason;
            int failures = 0;
            {
                // Lives just for this block, so the setup before it and the checks after it run
                // without the fault.
                FailingFileCalls fault(dir.path(), call, error);
                try {
                    StoreFile::Write(path, QStringLiteral("new"));
                } catch (const Tarvelin::Core::StoreFileError& e) {
                    message = e.Message();
                    reason = e.Reason();
                }
                // Taken before the block ends, as the counter goes with the object.
                failures = fault.Failures();
            }
            const char* what = TestSupport::NameOf(call);
            const QString system = QString::fromLocal8Bit(std::strerror(error));
            // Shows that the fault was really hit; a save that did not make the call would prove
            // nothing.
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

TEST(StoreFile, AReplacedFileKeepsItsPermissions) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.json"));
    StoreFile::Write(path, QStringLiteral("old"));
    const auto privateOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Owner read and write alone is narrower than what a new file usually gets, so a replacement
    // that did not carry the permissions over would show.
    ASSERT_TRUE(QFile::setPermissions(path, privateOnly));
    StoreFile::Write(path, QStringLiteral("new"));
    EXPECT_EQ(ReadAll(path), QByteArray("new"));
    // Owner, group and others (the user's bits repeat the owner's here).
    const auto kept = QFile::permissions(path) & QFileDevice::Permissions(0x7000 | 0x0077);
    EXPECT_EQ(kept, privateOnly);
}

// Names for the folder pictures below: an id of a write, and look-alikes of it.
const QString Id = QStringLiteral("0123456789abcdef0123456789abcdef");
// The same form as Id with other digits, so that two temporary files of one target can stand side
// by side.
const QString OtherId = QStringLiteral("fedcba9876543210fedcba9876543210");

// For state.json this gives state.json.0123456789abcdef0123456789abcdef.tmp, the form
// TemporaryPath gives for a short name.
QString Temporary(const QString& file, const QString& id = Id) { return file + u'.' + id + QStringLiteral(".tmp"); }

// Sets a file's time of change an hour back, so it no longer looks like a write in progress.
void Age(const QString& path) {
    // The first entry is the access time and the second the time of change. With the no-follow
    // flag a link itself would be changed, not its target.
    const timespec times[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0) << path.toStdString();
}

// Makes an entry from its picture: "name/" a folder, "name -> target" a link, "name (locked)" a
// file a live write holds its lock on (the descriptor goes to `held`), "name" a file holding
// "old". Files are an hour old.
void Make(const QDir& dir, const QString& picture, std::vector<int>& held) {
    // A failed ASSERT in here leaves this function alone; the calling test records the failure and
    // goes on.
    if (picture.endsWith(u'/')) {
        ASSERT_TRUE(dir.mkpath(picture));
        return;
    }
    if (const qsizetype arrow = picture.indexOf(QStringLiteral(" -> ")); arrow >= 0) {
        const QByteArray link = QFile::encodeName(dir.filePath(picture.left(arrow)));
        // The text after the four characters of the arrow becomes the target unchanged. It is
        // resolved from the link's own folder and need not exist.
        ASSERT_EQ(::symlink(QFile::encodeName(picture.mid(arrow + 4)).constData(), link.constData()), 0);
        return;
    }
    const bool locked = picture.endsWith(QStringLiteral(" (locked)"));
    // The suffix " (locked)" is nine characters long, with its leading space.
    const QString path = dir.filePath(locked ? picture.chopped(9) : picture);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old");
    file.close();
    // Has to follow the close, because data written later would set the time of change to now
    // again.
    Age(path);
    if (!locked) return;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to the opened file, not to the process, so another open of this file in
    // the same process is also refused the lock. It lasts until the caller closes the descriptor.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    held.push_back(fd);
}

// Every entry below the folder in the pictures of Make, sorted (a link by its own text).
QStringList Pictures(const QDir& dir) {
    QStringList pictures;
    // System makes the iterator list links whose target is missing. Links to folders are listed
    // but not entered.
    QDirIterator it(dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = dir.relativeFilePath(path);
        const QFileInfo info(path);
        // Asked before isDir, which follows a link and would show a link to a folder as the
        // folder.
        if (info.isSymLink()) {
            char target[4096];
            // readlink gives the link's text as stored, without a closing zero, so the length
            // comes from n. A failure returns -1 and leaves the target empty.
            const ssize_t n = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
            pictures.append(name + QStringLiteral(" -> ") + QFile::decodeName(QByteArray(target, n > 0 ? n : 0)));
        } else {
            pictures.append(info.isDir() ? name + u'/' : name);
        }
    }
    // The iterator promises no order, so both sides of the comparison are sorted.
    pictures.sort();
    return pictures;
}

TEST(StoreFile, ASaveReplacesTheFileALinkNamesAndRemovesOnlyWhatKilledSavesOfThatFileLeft) {
    const QString state = QStringLiteral("state.json");
    // Names a cleanup has to leave alone: an id in capitals, of 31 or 33 digits or with a g,
    // another ending, or another file's name. The last two have a fitting name but are a folder
    // and a link; the link takes OtherId because the folder already uses Id.
    const QStringList lookAlikes = {
        Temporary(state, Id.toUpper()),
        Temporary(state, Id.chopped(1)),
        Temporary(state, Id + u'0'),
        Temporary(state, Id.chopped(1) + u'g'),
        Temporary(state) + QStringLiteral(".bak"),
        state + u'.' + Id + QStringLiteral(".TMP"),
        Temporary(QStringLiteral("xstate.json")),
        Temporary(QStringLiteral("other.json")),
        Temporary(state + QStringLiteral(".damaged")),
        Temporary(state) + u'/',
        Temporary(state, OtherId) + QStringLiteral(" -> ") + state,
    };
    struct Case {
        const char* what;
        QStringList before;
        QString save;    // the name written to
        QString holder;  // the file that holds the text afterwards
        QStringList after;
    };
    // A save through a link writes the file at the end of the chain and keeps the links. Cleanup
    // goes by that file's name: with state.json -> real.json, the leftover of real.json goes and
    // that of state.json stays. The locked file appears without its suffix afterwards because
    // Pictures does not show locks.
    const QList<Case> cases = {
        {"a new file", {}, state, state, {state}},
        {"a regular file", {state}, state, state, {state}},
        {"a link to a file", {"real.json", "state.json -> real.json"}, state, "real.json", {"real.json", "state.json -> real.json"}},
        {"a link whose file is not there yet", {"state.json -> real.json"}, state, "real.json", {"real.json", "state.json -> real.json"}},
        {"links to a file not there yet, in a folder not there yet",
         {"state.json -> hop.json", "hop.json -> sub/real.json"},
         state,
         "sub/real.json",
         {"hop.json -> sub/real.json", "state.json -> hop.json", "sub/", "sub/real.json"}},
        {"leftovers of killed saves", {state, Temporary(state), Temporary(state, OtherId)}, state, state, {state}},
        {"a leftover beside the file a link names",
         {"real.json", "state.json -> real.json", Temporary("real.json"), Temporary(state)},
         state,
         "real.json",
         {"real.json", "state.json -> real.json", Temporary(state)}},
        {"look-alike names", QStringList{state} + lookAlikes, state, state, QStringList{state} + lookAlikes},
        {"the temporary file of a live save", {state, Temporary(state) + " (locked)"}, state, state, {state, Temporary(state)}},
    };
    for (const Case& c : cases) {
        QTemporaryDir folder;
        const QDir dir(folder.path());
        std::vector<int> held;
        for (const QString& picture : c.before) Make(dir, picture, held);
        EXPECT_NO_THROW(StoreFile::Write(dir.filePath(c.save), QStringLiteral("new"))) << c.what;
        EXPECT_EQ(ReadAll(dir.filePath(c.holder)), QByteArray("new")) << c.what;
        QStringList expected = c.after;
        expected.sort();
        EXPECT_EQ(Pictures(dir), expected) << c.what;
        // Closed after the folder was compared, so the lock holds during the whole save.
        for (const int fd : held) ::close(fd);
    }
}

TEST(StoreFile, ASaveKilledMidwayKeepsTheOldFileAndALaterSaveRemovesWhatItLeft) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.json"));
    StoreFile::Write(path, QStringLiteral("old"));
    // The child takes the limit and the signal handler with it, so the parent's later saves are
    // not affected.
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // Killed the moment a write passes the limit, half-way through its temporary file.
        std::signal(SIGXFSZ, [](int) { ::raise(SIGKILL); });
        // The child writes 1 << 20 bytes, 256 times this limit, so it cannot finish. SIGKILL
        // cannot be caught, so no cleanup code runs and the temporary file stays.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        StoreFile::Write(path, QByteArray(1 << 20, 'n'));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    // If the save had come through, the child would have exited with 0 and stopped the test here.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(ReadAll(path), QByteArray("old"));
    const QStringList left = Leftovers(dir.path());
    // Exactly one leftover is needed, as its name is used below to age it.
    ASSERT_EQ(left.size(), 1);

    // Young, it might be a live write that has not taken its lock yet.
    StoreFile::Write(path, QStringLiteral("next"));
    EXPECT_EQ(Leftovers(dir.path()), left);
    Age(dir.filePath(left[0]));
    StoreFile::Write(path, QStringLiteral("last"));
    EXPECT_EQ(ReadAll(path), QByteArray("last"));
    EXPECT_TRUE(Leftovers(dir.path()).isEmpty());
}

// A name of `bytes` bytes in UTF-8, of "ü" (two bytes) after a lead of one byte when `wide`, so
// that a cut at a fixed byte count lands inside a character.
QString NameOfBytes(qsizetype bytes, bool wide, QChar lead = u'a') {
    // The 5 is the length of ".json". For 13 bytes, wide, the stem has 8: the lead and three "ü"
    // make 7, a fourth would make 9, so one "c" fills the gap. Without wide the "b"s fill the stem
    // alone.
    QString name(1, lead);
    while (QFile::encodeName(name).size() + (wide ? 2 : 1) <= bytes - 5) name += wide ? u'\u00fc' : u'b';
    while (QFile::encodeName(name).size() < bytes - 5) name += u'c';
    return name + QStringLiteral(".json");
}

TEST(StoreFile, NamesAsLongAsTheFolderAllowsAreSavedAndTheirLeftoversStillFound) {
    QTemporaryDir dir;
    const long longest = ::pathconf(QFile::encodeName(dir.path()).constData(), _PC_NAME_MAX);
    // Also rules out the -1 that pathconf returns when it fails or knows no limit.
    ASSERT_GT(longest, 60);
    // A temporary name adds 37 bytes: a dot, 32 digits and ".tmp". With a limit of 255, a name of
    // 218 bytes just fits with them and one of 219 is a byte too long, so from there on the
    // temporary name has to be shortened.
    for (const qsizetype bytes : {qsizetype(longest - 37), qsizetype(longest - 36), qsizetype(230), qsizetype(longest)}) {
        for (const bool wide : {false, true}) {
            const QString name = NameOfBytes(bytes, wide);
            ASSERT_EQ(QFile::encodeName(name).size(), bytes);
            const QString path = dir.filePath(name);
            const std::string what = std::to_string(bytes) + (wide ? " bytes, wide" : " bytes");
            const QString temporary = QFileInfo(StoreFile::TemporaryPath(path)).fileName();
            EXPECT_LE(QFile::encodeName(temporary).size(), longest) << what;
            EXPECT_TRUE(temporary.endsWith(QStringLiteral(".tmp"))) << what;
            // A cut through the middle of a "ü" would leave half a character and fail here.
            EXPECT_TRUE(QFile::encodeName(temporary).isValidUtf8()) << what;

            // A killed save of this file and one of a file whose name begins alike.
            const QString leftover = dir.filePath(temporary);
            // Drops the last character before ".json" and puts a "z" there, so the two names
            // differ at the very end, the part a shortened name is likely to lose.
            const QString twin = dir.filePath(NameOfBytes(bytes, wide, u'a').chopped(6) + QStringLiteral("z.json"));
            const QString twinLeftover = dir.filePath(QFileInfo(StoreFile::TemporaryPath(twin)).fileName());
            std::vector<int> held;
            // Make sets the file an hour back, so the save takes it for a leftover and not for a
            // write in progress.
            Make(QDir(dir.path()), temporary, held);
            if (twinLeftover != leftover) Make(QDir(dir.path()), QFileInfo(twinLeftover).fileName(), held);

            EXPECT_NO_THROW(StoreFile::Write(path, QStringLiteral("new"))) << what;
            EXPECT_EQ(ReadAll(path), QByteArray("new")) << what;
            EXPECT_FALSE(QFile::exists(leftover)) << what;
            // The twin's leftover has to survive unless both temporary names came out the same, in
            // which case it is the file just removed.
            EXPECT_EQ(QFile::exists(twinLeftover), twinLeftover != leftover) << what;
            // The save leaves the twin's file in place, so it is removed here before the next
            // round.
            QFile::remove(twinLeftover);
            QFile::remove(path);
        }
    }
}

TEST(StoreFile, AStopBeforeTheRenameKeepsTheOldContent) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.json"));
    StoreFile::Write(path, QStringLiteral("old"));
    std::stop_source stop;
    // Requested before the save starts, so the result does not depend on timing.
    stop.request_stop();
    EXPECT_THROW(StoreFile::Write(path, QByteArray(200000, 'x'), stop.get_token()), Tarvelin::OperationCancelledError);
    EXPECT_EQ(ReadAll(path), QByteArray("old"));
    EXPECT_TRUE(Leftovers(dir.path()).isEmpty());
}

TEST(StoreFile, AWriteIntoAReadOnlyFolderFailsAndChangesNothing) {
    // Permission bits do not hold root back, so the write would succeed.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.json"));
    StoreFile::Write(path, QStringLiteral("old"));
    // Reading and entering stay allowed, but no file can be created or renamed in the folder.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_THROW(StoreFile::Write(path, QStringLiteral("new")), IoError);
    // Given back so that the temporary folder can be deleted. The EXPECT above does not end the
    // test when it fails, so this line is still reached.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(ReadAll(path), QByteArray("old"));
    EXPECT_TRUE(Leftovers(dir.path()).isEmpty());
}

TEST(StoreFile, KeepDamagedCopiesTheBytesAndReplacesAnOlderCopy) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("desktop.json"));
    StoreFile::Write(path, QByteArray("{broken"));
    StoreFile::KeepDamaged(path);
    // Begins with the three bytes of a UTF-8 byte-order mark, which a copy made through decoded
    // text could drop.
    StoreFile::Write(path, QByteArray("\xef\xbb\xbf{also broken"));
    StoreFile::KeepDamaged(path);
    EXPECT_EQ(ReadAll(path + QStringLiteral(".damaged")), QByteArray("\xef\xbb\xbf{also broken"));
    // The damaged file is copied, not moved, so the original is still in its place.
    EXPECT_EQ(ReadAll(path), QByteArray("\xef\xbb\xbf{also broken"));

    StoreFile::KeepDamaged(dir.filePath(QStringLiteral("missing.json")));  // nothing happens
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing.json.damaged"))));
}

}  // namespace
