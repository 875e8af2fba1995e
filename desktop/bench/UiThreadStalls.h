#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace Tarvelin::Benchmarks {

// Measures how late a 1 ms timer fires on the UI thread: the longest gap is the longest the
// event loop was held.
class StallMeter {
public:
    StallMeter() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (last_ >= 0) longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        timer_.setTimerType(Qt::PreciseTimer);
    }
    void Start() {
        longest_ = 0;
        last_ = 0;  // a call that blocks before the first tick counts from the start
        clock_.start();
        timer_.start(1);
    }
    double StopMs() {
        timer_.stop();
        return static_cast<double>(longest_) / 1e6;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    qint64 longest_ = 0;
};

// Runs the UI thread's events until done says so.
inline void RunUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

}  // namespace Tarvelin::Benchmarks
