#include "desktop-shell/ApplicationStop.h"
#include "desktop-shell/AsyncCommand.h"
#include "desktop-shell/Command.h"
#include "desktop-shell/Guard.h"
#include "desktop-shell/ShortcutTip.h"
#include "desktop-shell/ViewModelBase.h"
#include "desktop-shell/Worker.h"

#include "base/Error.h"
#include "common/QtPrinters.h"
#include "common/SilentServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace {

using namespace Tarvelin::Desktop;
using Tarvelin::IoError;
using Tarvelin::OperationCancelledError;

// Collects what reaches the guard's handler for one test.
class GuardCatcher {
public:
    GuardCatcher() {
        Guard::SetHandler([this](std::exception_ptr failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                messages.push_back(QString::fromUtf8(e.what()));
            }
        });
    }
    ~GuardCatcher() { Guard::SetHandler({}); }
    std::vector<QString> messages;
};

// A small view model with one text property.
class NameModel : public ViewModelBase {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)

public:
    QString name() const { return name_; }
    void setName(const QString& value) { SetProperty(name_, value, &NameModel::nameChanged); }

signals:
    void nameChanged();

private:
    QString name_;
};

// Waits in the event loop until the predicate holds or a second has passed.
bool WaitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 200 && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    return done();
}

TEST(ViewModelBase, ASetterNotifiesOnlyRealChanges) {
    NameModel model;
    QSignalSpy changed(&model, &NameModel::nameChanged);

    model.setName(QStringLiteral("a"));
    model.setName(QStringLiteral("a"));  // equal: nothing
    model.setName(QStringLiteral("A"));  // ordinal: a change
    model.setName(QString());

    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(model.name(), QString());
}

TEST(Command, RunsOnlyWhileItCanAndEscapedFailuresReachTheGuard) {
    GuardCatcher guard;
    bool allowed = false;
    int runs = 0;
    Command command([&] { ++runs; }, [&] { return allowed; });
    command.execute();
    EXPECT_EQ(runs, 0);
    allowed = true;
    command.execute();
    EXPECT_EQ(runs, 1);

    Command failing([] { throw IoError(QStringLiteral("Disk gone.")); });
    failing.execute();  // must not throw through Qt
    ASSERT_EQ(guard.messages.size(), 1u);
    EXPECT_EQ(guard.messages[0], QStringLiteral("Disk gone."));
}

TEST(AsyncCommand, CannotExecuteWhileRunningAndItsCancelCommandStopsTheRun) {
    GuardCatcher guard;
    std::atomic<bool> sawStop{false};
    AsyncCommand command([&](std::stop_token stop) -> QCoro::Task<> {
        auto wait = [stop, &sawStop] {
            while (!stop.stop_requested()) QThread::msleep(2);
            sawStop = true;
        };
        co_await Worker::Run(std::move(wait));
        Tarvelin::ThrowIfCancelled(stop);
    });
    QSignalSpy running(&command, &AsyncCommand::isRunningChanged);

    EXPECT_TRUE(command.canExecute());
    EXPECT_FALSE(command.cancelCommand()->canExecute());
    command.execute();
    EXPECT_TRUE(command.isRunning());
    EXPECT_FALSE(command.canExecute());
    EXPECT_TRUE(command.cancelCommand()->canExecute());
    command.execute();  // ignored while running

    command.cancelCommand()->execute();
    ASSERT_TRUE(WaitUntil([&] { return !command.isRunning(); }));
    EXPECT_TRUE(sawStop);
    EXPECT_EQ(running.count(), 2);
    EXPECT_TRUE(command.canExecute());
    EXPECT_TRUE(guard.messages.empty()) << "a cancellation is not a failure";
}

// Waits on a peer that never answers: ends when stopped (cancelled) or when the peer hangs up
// (a failure).
void WaitOnPeer(int port, std::stop_token stop) {
    if (Tarvelin::Testing::SilentServer::HungUpOn(port, stop)) throw IoError(QStringLiteral("The peer hung up."));
    throw OperationCancelledError(QStringLiteral("Stopped."));
}

// A view model whose window closes (Dismiss) or that is only let go (DeleteWhenIdle) while its
// command waits on a peer that never answers: the run ends by the stop or by the peer hanging up,
// resumes into the view model, still there, and the view model goes after it.
TEST(AsyncCommand, AViewModelDismissedOrLetGoWhileACommandWaitsGoesOnlyAfterTheRunEnds) {
    Tarvelin::Testing::SilentServer silent;
    for (const bool dismiss : {true, false}) {
        SCOPED_TRACE(dismiss ? "dismissed" : "let go");
        GuardCatcher guard;
        auto* model = new NameModel;
        QPointer<NameModel> alive(model);
        bool resumedAlive = false;
        const int port = silent.Port();
        auto* command = new AsyncCommand(
            [&, model, port](std::stop_token stop) -> QCoro::Task<> {
                auto wait = [port, stop] { WaitOnPeer(port, stop); };
                try {
                    co_await Worker::Run(std::move(wait));
                } catch (...) {
                    resumedAlive = !alive.isNull();
                    model->setName(QStringLiteral("ended"));
                    throw;
                }
            },
            {}, model);
        const int before = silent.Accepted();
        command->execute();
        ASSERT_TRUE(WaitUntil([&] { return silent.Accepted() > before; }));

        if (dismiss) model->Dismiss();
        else model->DeleteWhenIdle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Only a stop ends the wait this soon; a model let go keeps waiting with its run.
        EXPECT_EQ(WaitUntil([&] { return alive.isNull(); }), dismiss);
        if (!dismiss) {
            ASSERT_FALSE(alive.isNull());
            silent.Drop();
            EXPECT_TRUE(WaitUntil([&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return alive.isNull();
            }));
        }
        EXPECT_TRUE(resumedAlive);
        // The stop is a cancellation; the peer hanging up is the run's own failure.
        EXPECT_EQ(guard.messages.size(), dismiss ? 0u : 1u);
    }
}

TEST(AsyncCommand, QuittingTheApplicationStopsARunningCommand) {
    AsyncCommand command([](std::stop_token stop) -> QCoro::Task<> {
        auto wait = [stop] {
            while (!stop.stop_requested()) QThread::msleep(2);
        };
        co_await Worker::Run(std::move(wait));
    });
    command.execute();
    ASSERT_TRUE(command.isRunning());
    ApplicationStop::Request();
    EXPECT_TRUE(WaitUntil([&] { return !command.isRunning(); }));
    EXPECT_TRUE(ApplicationStop::Token().stop_requested());
}

TEST(AsyncCommand, AFailureOfAnUnawaitedRunReachesTheGuardOnce) {
    GuardCatcher guard;
    AsyncCommand command([](std::stop_token) -> QCoro::Task<> {
        co_await Worker::Run([] { throw std::runtime_error("worker broke"); });
    });
    command.execute();
    ASSERT_TRUE(WaitUntil([&] { return !command.isRunning(); }));
    ASSERT_EQ(guard.messages.size(), 1u);
    EXPECT_EQ(guard.messages[0], QStringLiteral("worker broke"));
}

TEST(AsyncCommand, AViewModelReleasedWhileACommandRunsIsDeletedWhenTheCommandEnds) {
    auto* model = new NameModel;
    QPointer<NameModel> alive(model);
    std::atomic<bool> release{false};
    auto* command = new AsyncCommand(
        [&](std::stop_token) -> QCoro::Task<> {
            co_await Worker::Run([&] {
                while (!release) QThread::msleep(2);
            });
            model->setName(QStringLiteral("still here"));  // resumes on a live object
        },
        {}, model);
    command->execute();
    model->DeleteWhenIdle();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive.isNull());
    release = true;
    EXPECT_TRUE(WaitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return alive.isNull();
    }));
}

// A command executed after its view model was dismissed, or let go with nothing running, and
// before the event loop has deleted the model: it does nothing, and the model goes once, with no
// run left to resume into it.
TEST(AsyncCommand, NoCommandOfAViewModelOnItsWayOutRunsAndTheModelGoesOnce) {
    for (const bool dismiss : {true, false}) {
        SCOPED_TRACE(dismiss ? "dismissed" : "let go");
        GuardCatcher guard;
        auto* model = new NameModel;
        QPointer<NameModel> alive(model);
        bool started = false;
        auto* command = new AsyncCommand(
            [&, model](std::stop_token) -> QCoro::Task<> {
                started = true;
                auto nothing = [] {};
                co_await Worker::Run(std::move(nothing));
                model->setName(QStringLiteral("ran"));
            },
            {}, model);
        int plainRuns = 0;
        auto* plain = new Command([&] { ++plainRuns; }, {}, model);

        if (dismiss) model->Dismiss();
        else model->DeleteWhenIdle();
        EXPECT_FALSE(command->canExecute());
        command->execute();
        plain->execute();
        plain->executeWith(QStringLiteral("a value"));
        EXPECT_FALSE(started);
        EXPECT_FALSE(command->isRunning());
        EXPECT_EQ(plainRuns, 0);

        // The deletion the release posted comes first, then whatever else is queued.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(alive.isNull());
        // A run would resume now, into the gone model.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        EXPECT_TRUE(guard.messages.empty());
    }
}

TEST(Worker, KeepsTheFailureTypeAndResumesOnTheAwaitingThread) {
    QThread* const ui = QThread::currentThread();
    QThread* workerThread = nullptr;
    QThread* resumedOn = nullptr;
    bool caughtIo = false;
    int value = 0;
    auto flow = [&]() -> QCoro::Task<> {
        value = co_await Worker::Run([&] {
            workerThread = QThread::currentThread();
            return 42;
        });
        resumedOn = QThread::currentThread();
        try {
            co_await Worker::Run([] { throw IoError(QStringLiteral("Locked.")); });
        } catch (const IoError& e) {
            caughtIo = e.Message() == QStringLiteral("Locked.");
        }
    };
    QCoro::waitFor(flow());
    EXPECT_EQ(value, 42);
    EXPECT_NE(workerThread, ui);
    EXPECT_EQ(resumedOn, ui);
    EXPECT_TRUE(caughtIo);
}

TEST(Command, ExecuteWithRunsACommandThatTakesNoValueOnlyWhenItCanExecute) {
    int runs = 0;
    bool can = false;
    Command command([&] { ++runs; }, [&] { return can; });
    command.executeWith(QStringLiteral("ignored"));
    EXPECT_EQ(runs, 0);
    can = true;
    command.executeWith(QVariant());
    EXPECT_EQ(runs, 1);
}

TEST(ShortcutTip, TheKeysCloseTheFirstSentenceOrEndAOnePhraseTip) {
    struct Case {
        QString tip;
        QString keys;
        QString shown;
    };
    const std::vector<Case> cases = {
        {"Read the database's tables and rows again. This only reads.", "F5",
         "Read the database's tables and rows again (F5). This only reads."},
        {"New scramble", "Ctrl+N", "New scramble (Ctrl+N)"},
        {"Show the first rows.", "Ctrl+P", "Show the first rows (Ctrl+P)."},
        {"Version 1.2 of it. Then more.", "F1", "Version 1.2 of it (F1). Then more."},  // a dot inside a word
        {"Scramble...", "Ctrl+R", "Scramble... (Ctrl+R)"},                              // an ellipsis ends nothing
        {"Ask. Then wait.", "", "Ask. Then wait."},                                     // no keys: as it is
        {"", "Ctrl+N", ""},                                                             // no tip: no tooltip
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tip.toStdString() + " / " + c.keys.toStdString());
        EXPECT_EQ(ShortcutTip::WithKeys(c.tip, c.keys), c.shown);
    }
}

TEST(Guard, DetachedTaskFailuresReachTheHandlerAndCancellationsDoNot) {
    GuardCatcher guard;
    Guard::Detach([]() -> QCoro::Task<> {
        QTimer timer;
        timer.start(1);
        co_await timer;
        throw IoError(QStringLiteral("Late failure."));
    }());
    Guard::Detach([]() -> QCoro::Task<> {
        throw OperationCancelledError(QStringLiteral("Cancelled."));
        co_return;
    }());
    ASSERT_TRUE(WaitUntil([&] { return !guard.messages.empty(); }));
    EXPECT_EQ(guard.messages, std::vector<QString>{QStringLiteral("Late failure.")});
}

}  // namespace

#include "CommandTests.moc"
