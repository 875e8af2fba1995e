#include "desktop-shell/Guard.h"

#include "base/Error.h"
#include "core/Diagnostics/DiagnosticLog.h"

#include <cstdio>
#include <mutex>

namespace Tarvelin::Desktop {
namespace {

struct HandlerSlot {
    std::mutex sync;
    Guard::Handler handler;
};

HandlerSlot& Slot() {
    static HandlerSlot slot;
    return slot;
}

void DefaultHandler(const std::exception_ptr& failure) {
    using Core::Diagnostics::DiagnosticLog;
    DiagnosticLog::Error(QStringLiteral("Crash"), QStringLiteral("An unguarded action"), failure);
    std::fputs(DiagnosticLog::Describe(failure).toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

QCoro::Task<> Watch(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        Guard::Report(std::current_exception());
    }
}

}  // namespace

void Guard::SetHandler(Handler handler) {
    std::lock_guard lock(Slot().sync);
    Slot().handler = std::move(handler);
}

void Guard::Report(std::exception_ptr failure) noexcept {
    if (!failure) return;
    try {
        std::rethrow_exception(failure);
    } catch (const OperationCancelledError&) {
        return;
    } catch (...) {
    }
    try {
        Handler handler;
        {
            std::lock_guard lock(Slot().sync);
            handler = Slot().handler;
        }
        if (handler) handler(failure);
        else DefaultHandler(failure);
    } catch (...) {
        // The handler is the last resort; a failure inside it has nowhere left to go.
    }
}

void Guard::Detach(QCoro::Task<> task) {
    // The watcher is eager and frees itself when it ends; its Task handle may go at once.
    [[maybe_unused]] QCoro::Task<> watcher = Watch(std::move(task));
}

}  // namespace Tarvelin::Desktop
