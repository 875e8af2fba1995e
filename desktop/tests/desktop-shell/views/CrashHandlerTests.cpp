#include "QmlHarness.h"
#include "app/ReadOnlyFolder.h"
#include "common/QtPrinters.h"

#include "base/Error.h"
#include "core/AppInfo.h"
#include "core/Diagnostics/DiagnosticLog.h"
#include "core/StoreFile.h"
#include "desktop-shell/Command.h"
#include "desktop-shell/CrashReport.h"
#include "desktop-shell/CrashWindowModel.h"
#include "desktop-shell/Launcher.h"
#include "desktop-shell/Views/CrashHandler.h"
#include "desktop-shell/Views/Windows.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>

namespace {

using namespace Tarvelin::Desktop;
using Tarvelin::IoError;
using Tarvelin::Core::Diagnostics::DiagnosticLog;
using Testing::QmlHarness;

const QString kName = QStringLiteral("Tarvelin SQL Obscuron");

QStringList CrashFiles(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("crash-*")}, QDir::Files, QDir::Name);
}

QString ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

std::vector<QQuickWindow*> VisibleWindowsNamed(const QString& name) {
    std::vector<QQuickWindow*> found;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == name && window->isVisible()) found.push_back(qobject_cast<QQuickWindow*>(window));
    }
    return found;
}

TEST(CrashReport, HoldsItsLinesInOrderAndNoPlantedSecret) {
    const auto failure = std::make_exception_ptr(IoError(
        QStringLiteral("Login failed: Server=tcp:db.example;Password=hunter2;"), std::make_exception_ptr(
                                                                                     IoError(QStringLiteral("Authorization: Bearer eyJhbGciOi.eyJzdWIiOi.c2lnbmF0dXJl")))));
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::OffsetFromUTC, 2 * 3600);
    const QString report = CrashReport::Build(kName, failure, when, CrashPlace{true, true});
    const QStringList lines = report.split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 8);
    EXPECT_EQ(lines[0], kName + QStringLiteral(" 0.1.0"));
    EXPECT_EQ(lines[1], QStringLiteral("When: 2026-03-04 05:06:07 +02:00"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("System: ")));
    EXPECT_EQ(lines[3], QStringLiteral("Where: the screen's thread; the app kept going"));
    EXPECT_EQ(lines[4], QStringLiteral("Diagnostics log: off"));
    EXPECT_EQ(lines[5], QStringLiteral("Support: support@tarvelin.example"));
    EXPECT_EQ(lines[6], QString());
    EXPECT_TRUE(lines[7].contains(QStringLiteral("IoError"))) << lines[7].toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("hunter2")));
    EXPECT_FALSE(report.contains(QStringLiteral("eyJhbGciOi")));
    EXPECT_TRUE(report.endsWith(QStringLiteral("\r\n")));
}

TEST(CrashReport, AFailedTablesSentenceKeepsWhatHappenedAroundTheServersMaskedWordsAndNoValue) {
    // As a failed table's failure reaches the report: the server's words already masked in the
    // sentences around them, and an inner failure that still quotes a value of its own.
    const QString masked = QStringLiteral("String or binary data would be truncated. Truncated value: '...'.");
    const QString outcome = QStringLiteral(" dbo.Person was left as it was. 2 tables were scrambled before it: dbo.A, dbo.B.");
    const auto failure = std::make_exception_ptr(Tarvelin::InvalidOperationError(
        QStringLiteral("Scrambling dbo.Person failed: ") + masked + outcome,
        std::make_exception_ptr(IoError(masked + QStringLiteral(" Nothing was changed."),
                                        std::make_exception_ptr(IoError(QStringLiteral(
                                            "The duplicate key value is (Quorvan8 (x)).\nIt was not changed.")))))));
    const QString report = CrashReport::Build(kName, failure, QDateTime::currentDateTime(), CrashPlace{true, true});
    EXPECT_TRUE(report.contains(QStringLiteral("Scrambling dbo.Person failed: ") + masked + outcome + QStringLiteral("\r\n"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("  Inner: Tarvelin::IoError: ") + masked + QStringLiteral(" Nothing was changed.\r\n")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("  Inner: Tarvelin::IoError: The duplicate key value is (...).\r\nIt was not changed.\r\n")))
        << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("Quorvan8"))) << report.toStdString();
}

TEST(CrashReport, WhereSaysTheThreadAndWhetherTheAppWentOn) {
    EXPECT_EQ(CrashReport::WhereText({true, true}), QStringLiteral("the screen's thread; the app kept going"));
    EXPECT_EQ(CrashReport::WhereText({true, false}), QStringLiteral("the screen's thread; the app had to close"));
    EXPECT_EQ(CrashReport::WhereText({false, false}), QStringLiteral("a background thread; the app had to close"));
}

TEST(CrashHandler, AFatalReportIsTakenOnceAndAPointerToAMissingFileGivesNothing) {
    QTemporaryDir dir;
    const auto failure = std::make_exception_ptr(IoError(QStringLiteral("Gone.")));
    const QString report = CrashHandler::Save(kName, failure, CrashPlace{false, false}, dir.path());
    EXPECT_TRUE(QFile::exists(CrashHandler::LastCrashFile(dir.path())));
    EXPECT_EQ(CrashHandler::TakeLastCrash(dir.path()), report);
    EXPECT_EQ(CrashHandler::TakeLastCrash(dir.path()), std::nullopt) << "shown once";

    CrashHandler::Save(kName, failure, CrashPlace{true, true}, dir.path());
    EXPECT_EQ(CrashHandler::TakeLastCrash(dir.path()), std::nullopt) << "a failure the app survived leaves no pointer";

    Tarvelin::Core::StoreFile::Write(CrashHandler::LastCrashFile(dir.path()), dir.filePath(QStringLiteral("gone.txt")));
    EXPECT_EQ(CrashHandler::TakeLastCrash(dir.path()), std::nullopt);
    EXPECT_FALSE(QFile::exists(CrashHandler::LastCrashFile(dir.path())));
}

// The crash child runs with our data home, so its files land in our logs folder.
int RunChild(const QString& mode, const QStringList& more = {}) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(TARVELIN_CRASH_CHILD), QStringList{mode} + more);
    if (!child.waitForFinished(20000)) return -1;
    return child.exitStatus() == QProcess::CrashExit ? 256 : child.exitCode();
}

TEST(CrashHandler, AChildFailingOnAWorkerLeavesOneCrashFileAndThePointerAndTheNextStartShowsItOnce) {
    const QString logs = DiagnosticLog::LogsFolder();
    QDir(logs).removeRecursively();
    EXPECT_NE(RunChild(QStringLiteral("worker")), 0);
    const QStringList files = CrashFiles(logs);
    ASSERT_EQ(files.size(), 1) << files.join(u' ').toStdString();
    const QString pointer = QDir(logs).filePath(QStringLiteral("last-crash-tarvelin_desktop_shell_crash_child.txt"));
    ASSERT_TRUE(QFile::exists(pointer));
    EXPECT_EQ(ReadAll(pointer).trimmed(), QDir(logs).filePath(files[0]));
    const QString report = ReadAll(QDir(logs).filePath(files[0]));
    EXPECT_TRUE(report.contains(QStringLiteral("Where: a background thread; the app had to close")));
    EXPECT_TRUE(report.contains(QStringLiteral("The worker lost its disk.")));
    EXPECT_FALSE(report.contains(QStringLiteral("hunter2")));

    // The next start: this process plays it, with the child's pointer as its own.
    QFile::rename(pointer, CrashHandler::LastCrashFile());
    auto main = std::unique_ptr<QQuickWindow>(qobject_cast<QQuickWindow*>(
        QmlHarness::Create(QStringLiteral("Tarvelin.Desktop"), QStringLiteral("TarvelinWindow"),
                           {{QStringLiteral("width"), 500}, {QStringLiteral("height"), 400}})
            .release()));
    ASSERT_NE(main, nullptr);
    Windows::SetMainWindow(main.get());
    CrashHandler::Attach(kName);
    QmlHarness::ProcessQueued();
    EXPECT_TRUE(VisibleWindowsNamed(QStringLiteral("CrashWindow")).empty()) << "not before the main window shows";
    ASSERT_TRUE(QmlHarness::ShowAndWait(main.get()));
    ASSERT_TRUE(QmlHarness::WaitFor([] { return VisibleWindowsNamed(QStringLiteral("CrashWindow")).size() == 1; }));
    QQuickWindow* crash = VisibleWindowsNamed(QStringLiteral("CrashWindow"))[0];
    EXPECT_EQ(QmlHarness::TextOf(crash, QStringLiteral("HeadingText")), kName + QStringLiteral(" closed unexpectedly last time"));
    EXPECT_TRUE(QmlHarness::TextOf(crash, QStringLiteral("DetailsBox")).contains(QStringLiteral("The worker lost its disk.")));
    EXPECT_EQ(crash->transientParent(), main.get());
    crash->close();
    ASSERT_TRUE(QmlHarness::WaitFor([] { return VisibleWindowsNamed(QStringLiteral("CrashWindow")).empty(); }));
    EXPECT_EQ(CrashHandler::TakeLastCrash(), std::nullopt) << "the start after shows nothing";
    Windows::SetMainWindow(nullptr);
}

struct Ending {
    bool crashed = false;
    int code = 0;  // the signal's number when crashed
};

Ending RunChildToItsEnd(const QString& mode) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(TARVELIN_CRASH_CHILD), QStringList{mode});
    if (!child.waitForFinished(20000)) return {};
    return {child.exitStatus() == QProcess::CrashExit, child.exitCode()};
}

struct SignalCase {
    const char* mode;
    int signal;
    const char* description;
    const char* where;
    bool logOn = false;  // the diagnostics switch turned the log on before the signal
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.mode; }

class ASignalEndsTheChild : public ::testing::TestWithParam<SignalCase> {};

TEST_P(ASignalEndsTheChild, AndItLeavesOneReportAndThePointerThatTheNextStartShowsOnce) {
    const SignalCase c = GetParam();
    const QString logs = DiagnosticLog::LogsFolder();
    QDir(logs).removeRecursively();
    const Ending ending = RunChildToItsEnd(QString::fromLatin1(c.mode));
    EXPECT_TRUE(ending.crashed) << "the signal still ends the process";
    EXPECT_EQ(ending.code, c.signal);

    const QStringList files = CrashFiles(logs);
    ASSERT_EQ(files.size(), 1) << files.join(u' ').toStdString();
    const QString crashFile = QDir(logs).filePath(files[0]);
    const QString pointer = QDir(logs).filePath(QStringLiteral("last-crash-tarvelin_desktop_shell_crash_child.txt"));
    ASSERT_TRUE(QFile::exists(pointer));
    EXPECT_EQ(ReadAll(pointer), crashFile);

    const QString report = ReadAll(crashFile);
    const QStringList lines = report.split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 9) << report.toStdString();
    EXPECT_EQ(lines[0], kName + QStringLiteral(" unknown")) << "the child sets no version";
    const QDateTime when = QDateTime::fromString(lines[1].mid(6, 19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("When: ")) && when.isValid()) << lines[1].toStdString();
    EXPECT_LT(std::abs(when.secsTo(QDateTime::currentDateTime())), 60) << "local time, now";
    EXPECT_EQ(lines[1].mid(25), Tarvelin::Core::AppInfo::LocalTimeText(QDateTime::currentDateTime()).mid(19))
        << "with its offset from UTC";
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("System: ")));
    EXPECT_EQ(lines[3], QStringLiteral("Where: ") + QString::fromLatin1(c.where));
    if (c.logOn) {
        const QStringList logFiles = QDir(logs).entryList({QStringLiteral("tarvelin_desktop_shell_crash_child-*.log")});
        ASSERT_EQ(logFiles.size(), 1);
        EXPECT_EQ(lines[4], QStringLiteral("Diagnostics log: ") + QDir(logs).filePath(logFiles[0]))
            << "the report names the log the switch opened";
    } else {
        EXPECT_EQ(lines[4], QStringLiteral("Diagnostics log: off"));
    }
    EXPECT_EQ(lines[5], QStringLiteral("Support: support@tarvelin.example"));
    EXPECT_EQ(lines[6], QString());
    EXPECT_EQ(lines[7], QString::fromLatin1(c.description));
    EXPECT_EQ(lines[8], QStringLiteral("Stack:"));
    EXPECT_FALSE(report.contains(QRegularExpression(QStringLiteral("[^\r]\n")))) << "every line ends in CR LF";

    // The next start: this process plays it, with the child's pointer as its own.
    QFile::rename(pointer, CrashHandler::LastCrashFile());
    EXPECT_EQ(CrashHandler::TakeLastCrash(), report);
    EXPECT_EQ(CrashHandler::TakeLastCrash(), std::nullopt) << "shown once";
}

INSTANTIATE_TEST_SUITE_P(
    CrashHandler, ASignalEndsTheChild,
    ::testing::Values(
        SignalCase{"segv", SIGSEGV,
                   "FatalSignal: The process was ended by SIGSEGV (it touched memory it may not use).",
                   "the screen's thread; the app had to close"},
        SignalCase{"abort", SIGABRT, "FatalSignal: The process was ended by SIGABRT (it was aborted).",
                   "the screen's thread; the app had to close"},
        SignalCase{"worker-segv", SIGSEGV,
                   "FatalSignal: The process was ended by SIGSEGV (it touched memory it may not use).",
                   "a background thread; the app had to close"},
        SignalCase{"log-segv", SIGSEGV,
                   "FatalSignal: The process was ended by SIGSEGV (it touched memory it may not use).",
                   "the screen's thread; the app had to close", true}),
    [](const ::testing::TestParamInfo<SignalCase>& info) {
        std::string name = info.param.mode;
        std::erase(name, '-');
        return name;
    });

TEST(CrashHandler, ASignalsReportKeepsTheFolderToTheTenNewestCrashFilesAsAnOrdinaryReportDoes) {
    const QString logs = DiagnosticLog::LogsFolder();
    QDir(logs).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(logs));
    const QString prefix = QStringLiteral("crash-tarvelin_desktop_shell_crash_child-");
    const QDateTime now = QDateTime::currentDateTime();
    QStringList old;
    for (int i = 0; i < 12; ++i) old << prefix + QStringLiteral("202001%1-120000-000-1-1.log").arg(i + 1, 2, 10, QChar(u'0'));
    // Another program's report and a file of another kind are not this program's to delete.
    const QStringList others{QStringLiteral("crash-other_program-20200101-120000-000-1-1.log"),
                             QStringLiteral("crash-notes.txt")};
    for (const QString& name : old + others) {
        QFile file(QDir(logs).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old report\r\n");
        // Written a day apart, the first oldest.
        ASSERT_TRUE(file.setFileTime(now.addDays(old.indexOf(name) - 30), QFileDevice::FileModificationTime));
    }

    const Ending ending = RunChildToItsEnd(QStringLiteral("segv"));
    ASSERT_TRUE(ending.crashed);

    QStringList expected = old.mid(3) + others;  // the three oldest went
    QStringList files = CrashFiles(logs);
    const qsizetype made =
        files.removeIf([&](const QString& name) { return name.startsWith(prefix) && !old.contains(name); });
    EXPECT_EQ(made, 1) << "the signal's report";
    expected.sort();
    files.sort();
    EXPECT_EQ(files, expected);
}

TEST(CrashHandler, APointerThatCannotBeDeletedShowsNothingRatherThanTheSameReportAtEveryStart) {
    QTemporaryDir dir;
    const auto failure = std::make_exception_ptr(IoError(QStringLiteral("Gone.")));
    CrashHandler::Save(kName, failure, CrashPlace{false, false}, dir.path());
    const QString pointer = CrashHandler::LastCrashFile(dir.path());
    ASSERT_TRUE(QFile::exists(pointer));
    {
        Tarvelin::Obscuron::Desktop::Testing::ReadOnlyFolder readOnly(dir.path());
        ASSERT_TRUE(readOnly.Active()) << "cannot make a folder read-only here";
        EXPECT_EQ(CrashHandler::TakeLastCrash(dir.path()), std::nullopt);
        EXPECT_TRUE(QFile::exists(pointer)) << "the folder kept it";
        EXPECT_EQ(CrashHandler::TakeLastCrash(dir.path()), std::nullopt) << "and the next start shows nothing either";
    }
    ASSERT_TRUE(QFile::exists(pointer));
    EXPECT_NE(CrashHandler::TakeLastCrash(dir.path()), std::nullopt) << "once it can be deleted, it is shown once";
    EXPECT_FALSE(QFile::exists(pointer));
}

TEST(CrashHandler, AFailureOnTheScreensThreadWithNoWindowIsSavedOnceAndSaysWhereItHappened) {
    const QString logs = DiagnosticLog::LogsFolder();
    QDir(logs).removeRecursively();
    EXPECT_NE(RunChild(QStringLiteral("no-owner")), 0);
    const QStringList files = CrashFiles(logs);
    ASSERT_EQ(files.size(), 1) << "saved once: " << files.join(u' ').toStdString();
    const QString report = ReadAll(QDir(logs).filePath(files[0]));
    EXPECT_TRUE(report.contains(QStringLiteral("Where: the screen's thread; the app had to close"))) << report.toStdString();
    EXPECT_TRUE(QFile::exists(QDir(logs).filePath(QStringLiteral("last-crash-tarvelin_desktop_shell_crash_child.txt"))));
}

TEST(CrashHandler, AnUnreadableSettingsFileAtStartIsReportedBecauseCrashHandlingComesFirst) {
    const QString logs = DiagnosticLog::LogsFolder();
    QDir(logs).removeRecursively();
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("desktop.json"));
    ASSERT_TRUE(QDir().mkpath(settings));
    EXPECT_NE(RunChild(QStringLiteral("unreadable-settings"), {settings}), 0);
    const QStringList files = CrashFiles(logs);
    ASSERT_EQ(files.size(), 1);
    const QString report = ReadAll(QDir(logs).filePath(files[0]));
    EXPECT_TRUE(report.contains(QStringLiteral("The settings file"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Where: the screen's thread; the app had to close")));
}

TEST(CrashHandler, AFailingButtonOpensOneCrashWindowOverTheNewestWindowAndTheProgramGoesOn) {
    const QString logs = DiagnosticLog::LogsFolder();
    QDir(logs).removeRecursively();
    CrashHandler::Attach(kName);
    Command failing([] { throw IoError(QStringLiteral("The button broke.")); });
    auto first = std::unique_ptr<QQuickWindow>(qobject_cast<QQuickWindow*>(
        QmlHarness::CreateFromFile(QStringLiteral(TARVELIN_TEST_QML_DIR "/FailingWindow.qml"),
                                   {{QStringLiteral("command"), QVariant::fromValue(&failing)}})
            .release()));
    auto newest = std::unique_ptr<QQuickWindow>(qobject_cast<QQuickWindow*>(
        QmlHarness::CreateFromFile(QStringLiteral(TARVELIN_TEST_QML_DIR "/FailingWindow.qml"),
                                   {{QStringLiteral("command"), QVariant::fromValue(&failing)}})
            .release()));
    ASSERT_TRUE(first && newest);
    for (QQuickWindow* window : {first.get(), newest.get()}) {
        Windows::Track(window);
        ASSERT_TRUE(QmlHarness::ShowAndWait(window));
    }

    QmlHarness::Click(QmlHarness::Find(newest.get(), QStringLiteral("FailingButton")));
    ASSERT_TRUE(QmlHarness::WaitFor([] { return VisibleWindowsNamed(QStringLiteral("CrashWindow")).size() == 1; }));
    QQuickWindow* crash = VisibleWindowsNamed(QStringLiteral("CrashWindow"))[0];
    EXPECT_EQ(crash->transientParent(), newest.get());
    EXPECT_EQ(QmlHarness::TextOf(crash, QStringLiteral("HeadingText")), kName + QStringLiteral(" hit a problem it did not expect"));
    EXPECT_TRUE(QmlHarness::TextOf(crash, QStringLiteral("DetailsBox"))
                    .contains(QStringLiteral("the screen's thread; the app kept going")));

    failing.execute();  // a second failure while the window is open
    ASSERT_TRUE(QmlHarness::WaitUntil([&] { return CrashFiles(logs).size() == 2; }, "the second crash file"));
    QmlHarness::ProcessQueued();
    EXPECT_EQ(VisibleWindowsNamed(QStringLiteral("CrashWindow")).size(), 1u);
    EXPECT_EQ(CrashFiles(logs).size(), 2);
    EXPECT_FALSE(QFile::exists(CrashHandler::LastCrashFile())) << "nothing ended";

    // Its buttons: copy, mail, logs folder.
    std::vector<QUrl> opened;
    Launcher::SetOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    QmlHarness::Click(QmlHarness::Find(crash, QStringLiteral("CopyButton")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), crash->property("model").value<CrashWindowModel*>()->detailsText());
    EXPECT_EQ(QmlHarness::TextOf(crash, QStringLiteral("StatusText")), QStringLiteral("Copied."));
    QmlHarness::Click(QmlHarness::Find(crash, QStringLiteral("EmailButton")));
    QmlHarness::Click(QmlHarness::Find(crash, QStringLiteral("OpenLogsButton")));
    Launcher::SetOpener({});
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded),
              QStringLiteral("mailto:support@tarvelin.example?subject=Tarvelin%20SQL%20Obscuron%200.1.0%20crash"));
    EXPECT_EQ(opened[1], QUrl::fromLocalFile(logs));

    QmlHarness::Click(QmlHarness::Find(crash, QStringLiteral("CloseButton")));
    ASSERT_TRUE(QmlHarness::WaitFor([] { return VisibleWindowsNamed(QStringLiteral("CrashWindow")).empty(); }));
    EXPECT_TRUE(newest->isVisible() && first->isVisible()) << "the program goes on";
    failing.execute();  // after closing, the next failure shows again
    EXPECT_TRUE(QmlHarness::WaitFor([] { return VisibleWindowsNamed(QStringLiteral("CrashWindow")).size() == 1; }));
    VisibleWindowsNamed(QStringLiteral("CrashWindow"))[0]->close();
    QmlHarness::WaitFor([] { return VisibleWindowsNamed(QStringLiteral("CrashWindow")).empty(); });
}

}  // namespace
