/*
 * Checks that the function PostedTo makes hands each progress line to the receiver's thread
 * without waiting for it, and drops lines once the receiver is gone. ScreenThread supplies a
 * receiver living on a thread with its own event loop. One test holds that loop up inside the
 * callback while it posts three lines; the other deletes the receiver first, then flushes the loop
 * before it counts calls.
 */
#include "scrambler/ScrambleProgress.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Tarvelin::Obscuron {
namespace {

using namespace std::chrono_literals;

// A screen thread of its own, with an event loop, that the test can hold up.
class ScreenThread {
public:
    ScreenThread() {
        // Event loops need the application object; this executable makes none elsewhere.
        if (QCoreApplication::instance() == nullptr) {
            // QCoreApplication keeps references to argc and argv for its whole life, so these are
            // static like the application itself.
            static int argc = 1;
            static char name[] = "tarvelin-scrambler-tests";
            static char* argv[] = {name, nullptr};
            static QCoreApplication application(argc, argv);
        }
        thread_.start();
        receiver_ = new QObject;
        // A QObject can only be pushed to another thread from the one it lives in, so both objects
        // are moved here, by the thread that made them.
        receiver_->moveToThread(&thread_);
        flusher_.moveToThread(&thread_);
    }
    ~ScreenThread() {
        // The loop must have ended before the receiver is deleted from this thread, and a QThread
        // must not be destroyed while it runs. After DeleteReceiver the pointer is null and the
        // delete does nothing.
        thread_.quit();
        thread_.wait();
        delete receiver_;
    }

    // Returns once everything queued on the screen thread so far has run.
    void Flush() {
        // Goes through flusher_, not the receiver, so it still works after DeleteReceiver. Calling
        // it on the screen thread itself would deadlock.
        QMetaObject::invokeMethod(
            &flusher_, [] {}, Qt::BlockingQueuedConnection);
    }

    QObject* Receiver() const { return receiver_; }
    QThread* Thread() { return &thread_; }
    void DeleteReceiver() {
        QMetaObject::invokeMethod(
            receiver_, [this] { delete receiver_; receiver_ = nullptr; }, Qt::BlockingQueuedConnection);
    }

private:
    QThread thread_;
    QObject* receiver_ = nullptr;
    QObject flusher_;
};

TEST(ScrambleProgressPosting, ReturnsAtOnceWhileTheScreenIsBusyAndShowsEveryLineInOrderOnItsThread) {
    ScreenThread screen;
    std::mutex sync;
    std::condition_variable changed;
    bool release = false;
    QStringList shown;
    bool onScreenThread = true;

    const ScrambleProgress progress = PostedTo(screen.Receiver(), [&](const QString& line) {
        std::unique_lock lock(sync);
        // Runs under the lock, as the test reads this flag and the list under it too. The wait
        // below gives the mutex up, which lets the test take it while the first line is still
        // held.
        onScreenThread = onScreenThread && QThread::currentThread() == screen.Thread();
        // The first line holds the screen up until the test lets it go.
        changed.wait(lock, [&] { return release; });
        shown << line;
        changed.notify_all();
    });

    const auto started = std::chrono::steady_clock::now();
    progress(QStringLiteral("Scrambling dbo.Person"));
    progress(QStringLiteral("Scrambling dbo.Person: 5,000 rows read"));
    progress(QStringLiteral("Writing dbo.Person"));
    // Nothing has been released yet, so a call that waited for the callback would hang above and
    // not reach this check.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);

    std::unique_lock lock(sync);
    EXPECT_TRUE(shown.isEmpty());
    release = true;
    changed.notify_all();
    // Waiting frees the mutex so the three callbacks can run in turn; the limit turns a lost line
    // into a failure, not a hang.
    ASSERT_TRUE(changed.wait_for(lock, 5s, [&] { return shown.size() == 3; }));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Scrambling dbo.Person"), QStringLiteral("Scrambling dbo.Person: 5,000 rows read"),
                                  QStringLiteral("Writing dbo.Person")}));
    EXPECT_TRUE(onScreenThread);
}

TEST(ScrambleProgressPosting, DropsLinesOnceTheReceiverIsGone) {
    ScreenThread screen;
    int calls = 0;
    const ScrambleProgress progress = PostedTo(screen.Receiver(), [&](const QString&) { ++calls; });
    screen.DeleteReceiver();
    progress(QStringLiteral("Scrambling dbo.Person"));
    PostedTo(nullptr, [&](const QString&) { ++calls; })(QStringLiteral("Writing dbo.Person"));
    screen.Flush();
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace Tarvelin::Obscuron
