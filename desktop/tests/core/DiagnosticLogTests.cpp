/*
 * Turns the diagnostic log on in a temporary folder, writes records and crash texts, and reads the
 * files back as raw bytes or CR LF lines. The log is shared by the whole process, so the
 * DiagnosticLogTest fixture turns it off around each test, and line counts start from a four-line
 * header. Pruning, exception descriptions and file-name cleaning are also called directly.
 * Behaviour that depends on a fresh process runs in a child through EXPECT_EXIT. Write failures
 * come from a lowered file-size limit or from a folder path that leads through a plain file.
 */
#include "core/Diagnostics/DiagnosticLog.h"

#include "base/Error.h"
#include "core/Diagnostics/DiagnosticLogDetail.h"
#include "core/TarvelinPaths.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

using Tarvelin::Core::Diagnostics::DiagnosticLog;
namespace Detail = Tarvelin::Core::Diagnostics::Detail;
namespace fs = std::filesystem;

// applicationPid is static and needs no QCoreApplication object, so it can run during static
// initialisation. A child process that starts the program again computes its own value.
const QString kPid = QString::number(QCoreApplication::applicationPid());

// A file that cannot be opened reads as empty. ReadLines then reports it, because empty text has
// no closing CR LF.
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// The file's lines, split at CR LF; the text must end with CR LF.
QStringList ReadLines(const QString& path) {
    // The final CR LF is removed before the split, so it adds no empty last element: "a\r\nb\r\n"
    // gives two lines, not three. The EXPECT does not stop the test, so callers still check the
    // line count before they index.
    QString text = QString::fromUtf8(ReadBytes(path));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
    text.chop(2);
    return text.split(QStringLiteral("\r\n"));
}

// Creates or overwrites a one-byte file with a chosen modification time, which the pruning tests
// use as its age. A failed ASSERT here leaves only this helper; the calling test goes on.
void Touch(const QString& path, const QDateTime& written) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    // The file is closed first so that the buffered byte reaches the disk; a later write would
    // replace the chosen time with the current one. It is opened again because setFileTime needs
    // an open file, and ReadWrite keeps the content.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(written, QFileDevice::FileModificationTime));
}

// Lists plain files only, sorted by name, so whole lists can be compared. A folder that does not
// exist gives an empty list.
QStringList Names(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    return names;
}

// Gives each test its own folder and a log that is off at the start. TearDown runs before the
// members are destroyed, so the log is turned off before QTemporaryDir deletes the folder.
class DiagnosticLogTest : public testing::Test {
protected:
    void SetUp() override {
        DiagnosticLog::TurnOff();
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { DiagnosticLog::TurnOff(); }

    QString Folder() const { return dir.path(); }
    QTemporaryDir dir;
};

// Matches the first line of a record: UTC time with milliseconds, the category in capture 1 and
// the message in capture 2. Continuation lines have no stamp and do not match.
const QRegularExpression kRecord(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}Z \[([^\]]*)\] (.*)$)"));

TEST_F(DiagnosticLogTest, TurnOnWritesHeaderAndNamesFile) {
    const std::optional<QString> path = DiagnosticLog::TurnOn(Folder());
    ASSERT_TRUE(path);
    EXPECT_TRUE(DiagnosticLog::IsOn());
    const QFileInfo info(*path);
    EXPECT_EQ(info.absolutePath(), QFileInfo(Folder()).absoluteFilePath());
    // The name is the application name, then date, time and milliseconds as groups of 8, 6 and 3
    // digits, then the process number. The application name is escaped because it may hold a dot,
    // which a pattern would read as any character.
    const QRegularExpression name(QStringLiteral("^") + QRegularExpression::escape(DiagnosticLog::AppName()) +
                                  QStringLiteral(R"(-\d{8}-\d{6}-\d{3}-)") + kPid + QStringLiteral(R"(\.log$)"));
    EXPECT_TRUE(name.match(info.fileName()).hasMatch()) << info.fileName().toStdString();

    const QByteArray bytes = ReadBytes(*path);
    // The file must start with the text itself, without a UTF-8 byte order mark.
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = ReadLines(*path);
    // The header takes indexes 0 to 3, so in the other tests the first record is lines[4]. This
    // must be an ASSERT, as the checks below index into the list.
    ASSERT_EQ(lines.size(), 4);
    // The header keeps the running name as it is; the file name uses the safe form.
    const QString running = QFileInfo(QString::fromStdString(fs::read_symlink("/proc/self/exe").string())).fileName();
    EXPECT_EQ(lines[0], QStringLiteral("Tarvelin diagnostics log for ") + running + QStringLiteral(" unknown"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^Started \d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d\d:\d\d, process )") +
                                   kPid + u'$')
                    .match(lines[1])
                    .hasMatch())
        << lines[1].toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^System: .+ \((X64|Arm64|X86|Arm|\w+)\), Qt 6\.\d+\.\d+$)"))
                    .match(lines[2])
                    .hasMatch())
        << lines[2].toStdString();
    EXPECT_EQ(lines[3],
              QStringLiteral("Passwords, connection strings, tokens and row values are never written here. Times are UTC."));
}

TEST_F(DiagnosticLogTest, TurnOnTwiceKeepsOneFileAndHeader) {
    QTemporaryDir other;
    const auto first = DiagnosticLog::TurnOn(Folder());
    // While the log is on, a second call returns the path already in use and ignores the new
    // folder, so nothing is created in it.
    const auto second = DiagnosticLog::TurnOn(other.path());
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(ReadLines(*first).size(), 4);
    EXPECT_TRUE(Names(other.path()).isEmpty());
}

// Four header lines and four records make nine lines, because the Task message holds a line break
// and takes two.
TEST_F(DiagnosticLogTest, RecordsAreStampedAndScrubbed) {
    const auto path = DiagnosticLog::TurnOn(Folder());
    ASSERT_TRUE(path);
    // One second of slack on each side keeps the comparison with the record's stamp from failing
    // on a small clock difference.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    DiagnosticLog::Write(QStringLiteral("Sql"),
                         QStringLiteral("Opening Data Source=db01;User ID=sa;Password=PLANTED-PW;Encrypt=True"));
    DiagnosticLog::Write(QStringLiteral("Azure"), QStringLiteral("GET with Authorization: Bearer PLANTED-TOKEN"));
    // A null message still gives a record, with nothing after the category and its space.
    DiagnosticLog::Write(QStringLiteral("Log"), QString());
    DiagnosticLog::Write(QStringLiteral("Task"), QStringLiteral("first\r\nsecond"));
    const QStringList lines = ReadLines(*path);
    ASSERT_EQ(lines.size(), 9);

    const auto sql = kRecord.match(lines[4]);
    ASSERT_TRUE(sql.hasMatch()) << lines[4].toStdString();
    EXPECT_EQ(sql.captured(1), QStringLiteral("Sql"));
    // Only the password's value is replaced, up to the semicolon, so the server, the user and the
    // settings after it stay readable.
    EXPECT_EQ(sql.captured(2), QStringLiteral("Opening Data Source=db01;User ID=sa;Password=***;Encrypt=True"));
    const QDateTime stamp =
        QDateTime::fromString(lines[4].left(23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUTC();
    QDateTime utcStamp = QDateTime::fromString(lines[4].left(23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // The text is parsed as local time. Setting the time specification relabels the same clock
    // reading as UTC without shifting it, which is right because the record ends its stamp with Z.
    utcStamp.setTimeSpec(Qt::UTC);
    EXPECT_TRUE(stamp.isValid());
    EXPECT_GE(utcStamp, before);
    EXPECT_LE(utcStamp, QDateTime::currentDateTimeUtc().addSecs(1));

    // The scheme word goes as well as the token: everything after "Authorization: " becomes the
    // mask.
    EXPECT_EQ(kRecord.match(lines[5]).captured(2), QStringLiteral("GET with Authorization: ***"));
    EXPECT_TRUE(lines[6].endsWith(QStringLiteral("Z [Log] ")));
    // A message with a line break spans two lines; only the first has a stamp.
    EXPECT_TRUE(lines[7].endsWith(QStringLiteral("[Task] first")));
    EXPECT_EQ(lines[8], QStringLiteral("second"));
    EXPECT_FALSE(QString::fromUtf8(ReadBytes(*path)).contains(QStringLiteral("PLANTED")));
}

// While the log is off, Write, Error and a repeated TurnOff must neither fail nor create a file.
// The default folder is checked too, because that is where a log goes when no folder is given.
TEST_F(DiagnosticLogTest, OffWritesNothing) {
    EXPECT_FALSE(DiagnosticLog::IsOn());
    DiagnosticLog::Write(QStringLiteral("Sql"), QStringLiteral("nothing"));
    DiagnosticLog::Error(QStringLiteral("Sql"), QStringLiteral("Opening"), std::runtime_error("x"));
    DiagnosticLog::TurnOff();
    EXPECT_TRUE(Names(Folder()).isEmpty());
    EXPECT_TRUE(Names(QDir(Tarvelin::Core::TarvelinPaths::AppDataFolder()).filePath(QStringLiteral("logs"))).isEmpty());
}

TEST_F(DiagnosticLogTest, TurnOffWritesLastRecordAndCloses) {
    const auto path = DiagnosticLog::TurnOn(Folder());
    ASSERT_TRUE(path);
    // Turning off adds a closing record of its own, the fifth line after the header. The Write
    // that follows must be dropped rather than reopen the file.
    DiagnosticLog::TurnOff();
    EXPECT_FALSE(DiagnosticLog::IsOn());
    DiagnosticLog::Write(QStringLiteral("Sql"), QStringLiteral("after"));
    const QStringList lines = ReadLines(*path);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[4].endsWith(QStringLiteral("Z [Log] Diagnostics turned off.")));
    // Turning on again starts a new file.
    QTemporaryDir other;
    // Another folder is used, so the new file cannot be confused with the closed one. Four lines
    // show that it begins with a header of its own.
    const auto again = DiagnosticLog::TurnOn(other.path());
    ASSERT_TRUE(again);
    EXPECT_EQ(ReadLines(*again).size(), 4);
}

// A folder below a plain file can never be created, whatever rights the test runs with. TurnOn
// reports this with an empty result and leaves the log off, without throwing.
TEST_F(DiagnosticLogTest, UnusableFolderLeavesLogOff) {
    const QString file = QDir(Folder()).filePath(QStringLiteral("plain-file"));
    Touch(file, QDateTime::currentDateTime());
    EXPECT_FALSE(DiagnosticLog::TurnOn(QDir(file).filePath(QStringLiteral("logs"))));
    EXPECT_FALSE(DiagnosticLog::IsOn());
}

TEST_F(DiagnosticLogTest, DefaultFolderIsLogsUnderApplicationFolder) {
    const auto path = DiagnosticLog::TurnOn();
    ASSERT_TRUE(path);
    EXPECT_EQ(QFileInfo(*path).absolutePath(),
              QDir(Tarvelin::Core::TarvelinPaths::AppDataFolder()).filePath(QStringLiteral("logs")));
    DiagnosticLog::TurnOff();
    // The default folder is not the fixture's temporary one, so the test must delete its log
    // itself, after TurnOff has closed it.
    QFile::remove(*path);
}

// TurnOn keeps the nine newest older logs, so that with the new one there are ten.
TEST_F(DiagnosticLogTest, TurnOnPrunesToNineOlderLogs) {
    const QString prefix = DiagnosticLog::AppName() + u'-';
    // The old files are dated a day back, one minute apart. With i = 0 the file old-9 gets the
    // earliest time, and with i = 9 the file old-0 gets the latest, nine minutes on.
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    for (int i = 0; i < 10; ++i) {
        // Names in reverse order of age, so the name order cannot stand in for the time order.
        Touch(QDir(Folder()).filePath(prefix + QStringLiteral("old-%1.log").arg(9 - i)), base.addSecs(i * 60));
    }
    // These three are older than all the old logs, so they would be the first to go if pruning
    // matched them. Each fails a different part of the match: the start of the name, the
    // application or the .log ending.
    Touch(QDir(Folder()).filePath(QStringLiteral("crash-") + prefix + QStringLiteral("x.log")), base.addDays(-5));
    Touch(QDir(Folder()).filePath(QStringLiteral("OtherApp-1.log")), base.addDays(-5));
    Touch(QDir(Folder()).filePath(prefix + QStringLiteral("pointer.txt")), base.addDays(-5));

    const auto path = DiagnosticLog::TurnOn(Folder());
    ASSERT_TRUE(path);
    const QStringList names = Names(Folder());
    EXPECT_FALSE(names.contains(prefix + QStringLiteral("old-9.log")));  // the oldest
    for (int i = 0; i < 9; ++i) EXPECT_TRUE(names.contains(prefix + QStringLiteral("old-%1.log").arg(i)));
    EXPECT_TRUE(names.contains(QFileInfo(*path).fileName()));
    EXPECT_TRUE(names.contains(QStringLiteral("crash-") + prefix + QStringLiteral("x.log")));
    EXPECT_TRUE(names.contains(QStringLiteral("OtherApp-1.log")));
    EXPECT_TRUE(names.contains(prefix + QStringLiteral("pointer.txt")));
    // Nine old logs, the new log and the three files that pruning must leave alone.
    EXPECT_EQ(names.size(), 13);
}

// When the times are equal, the name decides which file counts as older. Keeping three of four
// removes app-B.log, and keeping one then leaves app-c.log, the highest name.
TEST(DiagnosticLogPrune, EqualTimesKeepHigherNames) {
    QTemporaryDir dir;
    const QDateTime when = QDateTime::currentDateTime().addDays(-1);
    for (const char* name : {"app-a.log", "app-B.log", "app-b.log", "app-c.log"}) {
        Touch(QDir(dir.path()).filePath(QString::fromLatin1(name)), when);
    }
    // Ordinal order: "B" sorts before "a", so "app-B.log" is the oldest by name.
    Detail::Prune(dir.path(), QStringLiteral("app-"), 3);
    EXPECT_EQ(Names(dir.path()), (QStringList{"app-a.log", "app-b.log", "app-c.log"}));
    Detail::Prune(dir.path(), QStringLiteral("app-"), 1);
    EXPECT_EQ(Names(dir.path()), QStringList{"app-c.log"});
    // A negative count acts like zero and removes every matching file.
    Detail::Prune(dir.path(), QStringLiteral("app-"), -4);
    EXPECT_TRUE(Names(dir.path()).isEmpty());
}

// Prune called directly reports a missing folder by throwing, unlike TurnOn and SaveCrash, which
// return an empty result when their folder cannot be used.
TEST(DiagnosticLogPrune, MissingFolderThrows) {
    QTemporaryDir dir;
    EXPECT_THROW(Detail::Prune(QDir(dir.path()).filePath(QStringLiteral("none")), QStringLiteral("a-"), 9),
                 fs::filesystem_error);
}

// Builds a chain of three errors that uses both ways of linking: the middle error is handed its
// cause as an exception_ptr, and the outer one gets its cause from throw_with_nested. Describe has
// to follow both kinds of link.
void ThrowChain() {
    try {
        try {
            throw Tarvelin::IoError(QStringLiteral("The certificate chain is untrusted; Password=PLANTED."));
        } catch (...) {
            throw Tarvelin::InvalidOperationError(QStringLiteral("The handshake failed."), std::current_exception());
        }
    } catch (...) {
        // This throws an unnamed library type derived from both runtime_error and
        // nested_exception. Its exact name differs between standard libraries, so the tests check
        // only that it starts with "std::".
        std::throw_with_nested(std::runtime_error("Opening the connection broke."));
    }
}

TEST(DiagnosticLogDescribe, NamesTypesAndInnerChain) {
    try {
        ThrowChain();
        FAIL();
    } catch (const std::exception& e) {
        const QString text = DiagnosticLog::Describe(e);
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        // One line for each error, outermost first, with the causes marked "  Inner: ".
        ASSERT_EQ(lines.size(), 3) << text.toStdString();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("std::")));
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral(": Opening the connection broke.")));
        EXPECT_EQ(lines[1], QStringLiteral("  Inner: Tarvelin::InvalidOperationError: The handshake failed."));
        // The mask covers the full stop after the planted value too, since nothing such as a
        // semicolon ends the value before it.
        EXPECT_EQ(lines[2],
                  QStringLiteral("  Inner: Tarvelin::IoError: The certificate chain is untrusted; Password=***"));
        EXPECT_FALSE(text.endsWith(QStringLiteral("\r\n")));
        // The overload that takes an exception_ptr must give the same text as the one that takes a
        // reference.
        EXPECT_EQ(DiagnosticLog::Describe(std::current_exception()), text);
    }
}

TEST(DiagnosticLogDescribe, SingleErrorHasNoLineBreak) {
    const QString text = DiagnosticLog::Describe(Tarvelin::ArgumentError(QStringLiteral("A SQL login needs a user name.")));
    EXPECT_EQ(text, QStringLiteral("Tarvelin::ArgumentError: A SQL login needs a user name."));
}

TEST_F(DiagnosticLogTest, ErrorRecordCarriesDescription) {
    const auto path = DiagnosticLog::TurnOn(Folder());
    ASSERT_TRUE(path);
    try {
        ThrowChain();
    } catch (const std::exception& e) {
        DiagnosticLog::Error(QStringLiteral("Task"), QStringLiteral("A background task"), e);
    }
    const QStringList lines = ReadLines(*path);
    // Four header lines and one record of three lines, one for each error in the chain.
    ASSERT_EQ(lines.size(), 7);
    const auto m = kRecord.match(lines[4]);
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(m.captured(1), QStringLiteral("Task"));
    // Error joins the caller's text and the description with " failed: ", so callers pass a phrase
    // that reads well before those words.
    EXPECT_TRUE(m.captured(2).startsWith(QStringLiteral("A background task failed: std::")));
    EXPECT_TRUE(lines[5].startsWith(QStringLiteral("  Inner: ")));
    EXPECT_TRUE(lines[6].startsWith(QStringLiteral("  Inner: ")));
    EXPECT_FALSE(lines[6].contains(QStringLiteral("PLANTED")));
}

// Lowers the file-size limit so that the next write fails, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored, the write itself fails and the code under test sees an ordinary error.
        old_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor may
        // raise the soft one again without special rights.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // The limit goes back first and the signal handler second, so the default action cannot
        // return while the low limit still holds. Both belong to the whole process, so the object
        // should live only as long as the failing write.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_);
    }

private:
    rlimit saved_{};
    void (*old_)(int) = nullptr;
};

TEST_F(DiagnosticLogTest, FailedWriteTurnsLogOff) {
    const auto path = DiagnosticLog::TurnOn(Folder());
    ASSERT_TRUE(path);
    // With the limit set to the file's present size, the header still fits but not one byte more.
    // The size is read while the log is open, so this relies on the header having reached the file
    // already.
    const auto size = static_cast<rlim_t>(QFileInfo(*path).size());
    {
        FileSizeLimit limit(size);
        // A failed write must not disturb the caller: the record is lost, nothing is thrown and
        // the log turns itself off.
        EXPECT_NO_THROW(DiagnosticLog::Write(QStringLiteral("Sql"), QStringLiteral("lost")));
        EXPECT_FALSE(DiagnosticLog::IsOn());
    }
    // The limit is lifted by now, so a log that was still on would write this record. Four lines
    // show that it stayed off and that no part of the lost record remains.
    DiagnosticLog::Write(QStringLiteral("Sql"), QStringLiteral("after"));
    EXPECT_EQ(ReadLines(*path).size(), 4);
}

TEST_F(DiagnosticLogTest, ConcurrentWritersLoseAndMixNothing) {
    const auto path = DiagnosticLog::TurnOn(Folder());
    ASSERT_TRUE(path);
    constexpr int kThreads = 16;
    constexpr int kEach = 400;
    // Long records make it more likely that two writers would overlap visibly if writes were not
    // kept apart.
    const QString padding(300, u'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop changes it. The padding can be
        // shared by reference because the threads are joined before it goes out of scope.
        threads.emplace_back([t, &padding] {
            for (int i = 0; i < kEach; ++i) {
                DiagnosticLog::Write(QStringLiteral("Task"),
                                     QStringLiteral("thread %1 item %2 pwd=secret%3 %4").arg(t).arg(i).arg(i).arg(padding));
            }
        });
    }
    for (auto& th : threads) th.join();
    const QStringList lines = ReadLines(*path);
    // 16 threads with 400 records each give 6400 lines after the header, 6404 in all.
    ASSERT_EQ(lines.size(), 4 + kThreads * kEach);
    const QRegularExpression body(QStringLiteral(R"(^thread (\d+) item (\d+) pwd=\*\*\* x{300}$)"));
    QSet<QString> seen;
    for (qsizetype i = 4; i < lines.size(); ++i) {
        const auto record = kRecord.match(lines[i]);
        ASSERT_TRUE(record.hasMatch()) << lines[i].toStdString();
        const auto m = body.match(record.captured(2));
        ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
        // Each record adds a thread/item pair and the set drops repeats, so a size of 6400 proves
        // that every pair arrived, not just the right number of lines.
        seen.insert(m.captured(1) + u'/' + m.captured(2));
    }
    EXPECT_EQ(seen.size(), kThreads * kEach);
}

TEST_F(DiagnosticLogTest, SaveCrashWritesScrubbedFilesWithRisingNumbers) {
    const auto logPath = DiagnosticLog::TurnOn(Folder());
    ASSERT_TRUE(logPath);
    // The text already ends with CR LF. The crash file must hold it with only the secrets masked:
    // no header, no stamp and no second line end.
    const QString text = QStringLiteral("Crash in view\r\nPassword=PLANTED; Bearer PLANTED2\r\n");
    const auto first = DiagnosticLog::SaveCrash(text, Folder());
    const auto second = DiagnosticLog::SaveCrash(QStringLiteral("second"), Folder());
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    const QRegularExpression name(QStringLiteral("^crash-") + QRegularExpression::escape(DiagnosticLog::AppName()) +
                                  QStringLiteral(R"(-\d{8}-\d{6}-\d{3}-)") + kPid + QStringLiteral(R"(-(\d+)\.log$)"));
    const auto m1 = name.match(QFileInfo(*first).fileName());
    const auto m2 = name.match(QFileInfo(*second).fileName());
    ASSERT_TRUE(m1.hasMatch()) << first->toStdString();
    ASSERT_TRUE(m2.hasMatch());
    // Earlier tests in the same process may have saved crashes, so only the step from one number
    // to the next is checked, not its start.
    EXPECT_EQ(m2.captured(1).toInt(), m1.captured(1).toInt() + 1);
    EXPECT_EQ(ReadBytes(*first), QByteArray("Crash in view\r\nPassword=***; Bearer ***\r\n"));
    // The record under "Crash" holds the same clean text.
    const QString log = QString::fromUtf8(ReadBytes(*logPath));
    EXPECT_TRUE(log.contains(QStringLiteral("Z [Crash] Crash in view\r\nPassword=***; Bearer ***\r\n")));
    EXPECT_FALSE(log.contains(QStringLiteral("PLANTED")));
}

TEST_F(DiagnosticLogTest, FirstCrashOfProcessIsNumberOne) {
    // A fresh process, so that no earlier test has used a number.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    const QString folder = Folder();
    // The "threadsafe" style starts the program again and runs just this test in the child, so the
    // crash counter is new there. The child also works out kPid afresh, so the expected ending
    // holds its own process number.
    EXPECT_EXIT(
        {
            const auto path = DiagnosticLog::SaveCrash(QStringLiteral("x"), folder);
            const bool first = path && path->endsWith(u'-' + kPid + QStringLiteral("-1.log"));
            dir.remove();  // exit skips the fixture's clean-up
            std::exit(first ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(DiagnosticLogTest, CrashNumberUsedEvenWhenWriteFails) {
    const auto before = DiagnosticLog::SaveCrash(QStringLiteral("a"), Folder());
    ASSERT_TRUE(before);
    {
        // With a limit of zero, not one byte can be written to a file. The attempt still takes a
        // number: if the first crash had 7, the failed one uses 8 and the next gets 9.
        FileSizeLimit limit(0);
        EXPECT_FALSE(DiagnosticLog::SaveCrash(QStringLiteral("does not fit"), Folder()));
    }
    const auto after = DiagnosticLog::SaveCrash(QStringLiteral("c"), Folder());
    ASSERT_TRUE(after);
    const auto number = [](const QString& p) {
        // completeBaseName drops only the last suffix, so dots in the application name do no harm,
        // and the last part between hyphens is the crash number.
        return QFileInfo(p).completeBaseName().section(u'-', -1).toInt();
    };
    EXPECT_EQ(number(*after), number(*before) + 2);
}

TEST_F(DiagnosticLogTest, SaveCrashIntoUnusableFolderGivesNone) {
    const QString file = QDir(Folder()).filePath(QStringLiteral("plain-file"));
    Touch(file, QDateTime::currentDateTime());
    EXPECT_FALSE(DiagnosticLog::SaveCrash(QStringLiteral("x"), QDir(file).filePath(QStringLiteral("logs"))));
}

TEST_F(DiagnosticLogTest, SaveCrashPrunesOnlyCrashFiles) {
    const QString crashPrefix = QStringLiteral("crash-") + DiagnosticLog::AppName() + u'-';
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    // The names run from 0 to 11, each one second newer than the last. Since "10" sorts before "2"
    // as text, pruning by name would remove the wrong files.
    for (int i = 0; i < 12; ++i) Touch(QDir(Folder()).filePath(crashPrefix + QStringLiteral("%1.log").arg(i)), base.addSecs(i));
    // An ordinary log, older than all the crash files. SaveCrash must spare it because its name
    // lacks the "crash-" start.
    Touch(QDir(Folder()).filePath(DiagnosticLog::AppName() + QStringLiteral("-x.log")), base.addDays(-3));
    const auto path = DiagnosticLog::SaveCrash(QStringLiteral("x"), Folder());
    ASSERT_TRUE(path);
    const QStringList names = Names(Folder());
    EXPECT_EQ(names.size(), 11);  // nine old crash files, the new one and the log file
    // Nine of the twelve stay, so the three oldest, 0 to 2, are removed.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(names.contains(crashPrefix + QStringLiteral("%1.log").arg(i)));
    EXPECT_TRUE(names.contains(DiagnosticLog::AppName() + QStringLiteral("-x.log")));
}

// One setting and whether it should turn the log on. A null value leaves the variable unset, which
// differs from setting it to an empty string.
struct AskedCase {
    const char* value;  // nullptr stands for none
    bool asked;
};

class DiagnosticLogAsked : public testing::TestWithParam<AskedCase> {};

TEST_P(DiagnosticLogAsked, ReadsValue) {
    const AskedCase& c = GetParam();
    const QString value = c.value ? QString::fromUtf8(c.value) : QString();
    EXPECT_EQ(DiagnosticLog::IsAskedFor(value), c.asked);
}

// The variable is read on the first use in a process, so each value runs in a process of its own.
TEST_P(DiagnosticLogAsked, SwitchesOnAtFirstUse) {
    const AskedCase& c = GetParam();
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            if (c.value) ::setenv("TARVELIN_DIAGNOSTICS", c.value, 1);
            const bool on = DiagnosticLog::IsOn();
            bool inDefaultFolder = false;
            if (on) {
                // The log is already on here, so this opens no second file; it only returns the
                // path, which shows that the switch chose the default folder.
                const auto path = DiagnosticLog::TurnOn();
                inDefaultFolder = path && QFileInfo(*path).absolutePath() ==
                                              QDir(Tarvelin::Core::TarvelinPaths::AppDataFolder())
                                                  .filePath(QStringLiteral("logs"));
            }
            std::exit(on == c.asked && inDefaultFolder == c.asked ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// The accepted values are yes, on, 1 and true, in either case and with white space around them.
// Near misses such as "y", "2" and "enabled" leave the log off.
INSTANTIATE_TEST_SUITE_P(Values, DiagnosticLogAsked,
                         testing::Values(AskedCase{" yes ", true}, AskedCase{"ON", true}, AskedCase{"1", true},
                                         AskedCase{"True", true}, AskedCase{"\t on\n", true}, AskedCase{"2", false},
                                         AskedCase{"enabled", false}, AskedCase{"", false}, AskedCase{"y", false},
                                         AskedCase{"0", false}, AskedCase{nullptr, false}));

struct NameCase {
    QString name;
    QString safe;
};

// Letters, digits, dots and underscores stay, and other characters become underscores. Letters and
// digits are not limited to ASCII: the accented letters and the Arabic digit stay, but the
// superscript two does not count as a digit. Since hyphens are replaced as well, the prefix "a-"
// of one application cannot match the logs of another called "a-b", which start with "a_b-".
TEST(DiagnosticLogAppName, UnsafeCharactersBecomeUnderscores) {
    const NameCase cases[] = {
        {QStringLiteral("TarvelinSqlObscuron"), QStringLiteral("TarvelinSqlObscuron")},
        {QStringLiteral("My App+Tool"), QStringLiteral("My_App_Tool")},
        {QStringLiteral("tarvelin-core-tests"), QStringLiteral("tarvelin_core_tests")},
        {QStringLiteral("v1.2_x"), QStringLiteral("v1.2_x")},
        {QString::fromUtf16(u"\u00C9t\u00E9\u0663\u00B2"), QString::fromUtf16(u"\u00C9t\u00E9\u0663_")},
    };
    for (const NameCase& c : cases) EXPECT_EQ(Detail::FileNamePart(c.name), c.safe) << c.name.toStdString();
    // AppName is already in the safe form, so cleaning it again must change nothing.
    EXPECT_EQ(DiagnosticLog::AppName(), Detail::FileNamePart(DiagnosticLog::AppName()));
}

}  // namespace
