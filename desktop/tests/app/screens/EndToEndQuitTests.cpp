// How the application ends, seen from outside: the program started as a process of its own on the
// same display (tarvelin-app-child: the program's own start-up with one scripted step of a user),
// whose end is timed.
#include "HttpTestSupport.h"
#include "QmlHarness.h"
#include "integration/WorkflowFixture.h"

#include "Tarvelin.Obscuron.Desktop/Services/ScrambleStore.h"
#include "core/Identity/OsSecretStore.h"
#include "core/TarvelinPaths.h"
#include "sql/SqlPasswords.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <functional>

namespace {

using namespace Tarvelin::Obscuron::Desktop;
using Tarvelin::Desktop::Testing::QmlHarness;
namespace Sql = Tarvelin::Sql;

class EndToEndQuit : public Testing::WorkflowFixture {
protected:
    void SetUp() override {
        WorkflowFixture::SetUp();
        ASSERT_TRUE(home_.isValid());
    }

    // Starts the program with the scripted step over the application folder of this test.
    void Start(const QString& scenario) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home_.path());
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        env.remove(QStringLiteral("TARVELIN_DIAGNOSTICS"));
        child_.setProcessEnvironment(env);
        child_.setProcessChannelMode(QProcess::SeparateChannels);
        child_.start(QStringLiteral(TARVELIN_APP_CHILD), {scenario});
        ASSERT_TRUE(child_.waitForStarted(10000));
    }

    // Waits for the child to print the stage; false when it ended or the time ran out first.
    bool Reached(const QString& stage) {
        QmlHarness::WaitFor([&] {
            out_ += QString::fromLocal8Bit(child_.readAllStandardOutput());
            return out_.contains(stage + u'\n') || child_.state() == QProcess::NotRunning;
        },
                            QmlHarness::WorkPatience);
        return out_.contains(stage + u'\n');
    }

    // Waits for the end; the time from the call to the end, or -1 after the time-out.
    qint64 Ended(int milliseconds) {
        QElapsedTimer clock;
        clock.start();
        if (!child_.waitForFinished(milliseconds)) return -1;
        out_ += QString::fromLocal8Bit(child_.readAllStandardOutput());
        return clock.elapsed();
    }

    // The database on the list of the program's application folder, its password in the keyring
    // (this test program's private one), as an earlier run left them.
    void ListForChild(const Sql::SqlTarget& target) {
        const QByteArray previous = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", home_.path().toLocal8Bit());
        QDir().mkpath(Tarvelin::Core::TarvelinPaths::AppDataFolder());
        Services::ScrambleStore(QDir(Tarvelin::Core::TarvelinPaths::AppDataFolder()).filePath(QStringLiteral("obscuron-desktop.json")))
            .Save(Services::SavedScramble(target));
        Sql::SqlPasswords(std::make_shared<Tarvelin::Core::Identity::OsSecretStore>()).Set(target.Server, User, Password, true);
        qputenv("XDG_DATA_HOME", previous);
    }

    void TearDown() override {
        if (child_.state() != QProcess::NotRunning) {
            child_.kill();
            child_.waitForFinished(5000);
        }
        WorkflowFixture::TearDown();
    }

    QTemporaryDir home_;
    QProcess child_;
    QString out_;
};

TEST_F(EndToEndQuit, ClosingTheMainWindowClosesThePoppedOutAssistantAndTheProcessEnds) {
    Start(QStringLiteral("pop-out"));
    ASSERT_TRUE(Reached(QStringLiteral("popped-out"))) << out_.toStdString() << child_.readAllStandardError().toStdString();
    ASSERT_TRUE(Reached(QStringLiteral("closing"))) << out_.toStdString();
    const qint64 took = Ended(5000);
    ASSERT_GE(took, 0) << "still running after the main window closed:\n"
                       << out_.toStdString();
    EXPECT_EQ(child_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child_.exitCode(), 0) << child_.readAllStandardError().toStdString();
    EXPECT_TRUE(out_.contains(QStringLiteral("loop-ended\n")));
    EXPECT_TRUE(out_.contains(QStringLiteral("no-assistant-window\n"))) << "the popped-out assistant stayed open";
}

// A read or a preview blocked on the network: the stand-in holding a statement for a minute, or a
// server that takes the connection and never says a word. Quitting stops it, so the program ends
// at once.
TEST_F(EndToEndQuit, QuittingWhileAReadOrPreviewIsBlockedEndsTheProcessPromptly) {
    std::atomic<int> accepted{0};
    TestSupport::RawTcpServer silent([&accepted](int socket, TestSupport::RawTcpServer& self) {
        ++accepted;
        TestSupport::RawTcpServer::Stall()(socket, self);
    });
    FillShop(5);
    const auto held = [&](const QString& statement) {
        return [this, statement] { return !server->Statements().filter(statement).isEmpty(); };
    };
    const auto reached = [&] { return accepted.load() > 0; };
    struct Case {
        const char* what;
        QString scenario;
        QString stage;    // printed once the work is under way
        QString stalled;  // the statement the stand-in holds, if any
        Sql::SqlTarget target;
        std::function<bool()> blocked;  // the work got as far as the network
    };
    const std::vector<Case> cases{
        {"the stand-in holds the read's statement", QStringLiteral("quit-while-reading"), QStringLiteral("reading"),
         QStringLiteral("sys.tables"), Target(), held(QStringLiteral("sys.tables"))},
        {"the stand-in holds the preview's statement", QStringLiteral("quit-while-previewing"), QStringLiteral("previewing"),
         QStringLiteral("SELECT TOP"), Target(), held(QStringLiteral("SELECT TOP"))},
        {"the server never answers", QStringLiteral("quit-while-reading"), QStringLiteral("reading"), QString(),
         Sql::SqlTarget{QStringLiteral("127.0.0.1,") + QString::number(silent.Port()), QStringLiteral("Shop"),
                        Sql::SqlSignIn::SqlLogin, true, User},
         reached},
    };
    for (const auto& [what, scenario, stage, stalled, target, blocked] : cases) {
        SCOPED_TRACE(what);
        server->ClearFaults();
        server->ClearRecords();
        if (!stalled.isEmpty())
            server->StallStatements(QRegularExpression(QRegularExpression::escape(stalled)), std::chrono::minutes(1));
        ASSERT_TRUE(QDir(home_.path()).removeRecursively() && QDir().mkpath(home_.path()));
        out_.clear();
        ListForChild(target);
        Start(scenario);
        ASSERT_TRUE(Reached(stage)) << out_.toStdString() << child_.readAllStandardError().toStdString();
        ASSERT_TRUE(QmlHarness::WaitUntil(blocked, "the work to reach the server"));
        child_.write("close\n");
        ASSERT_TRUE(Reached(QStringLiteral("closing"))) << out_.toStdString() << "the work ended by itself";
        const qint64 took = Ended(5000);
        ASSERT_GE(took, 0) << "still running after quitting:\n"
                           << out_.toStdString();
        EXPECT_EQ(child_.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child_.exitCode(), 0) << child_.readAllStandardError().toStdString();
        const QRegularExpressionMatch waited = QRegularExpression(QStringLiteral("workers-done (\\d+)")).match(out_);
        ASSERT_TRUE(waited.hasMatch()) << out_.toStdString();
        EXPECT_LT(waited.captured(1).toInt(), 3000) << "the blocked worker did not give up when the program quit";
    }
}

}  // namespace
