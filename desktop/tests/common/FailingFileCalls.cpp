/*
 * Defines fsync, fdatasync and close for the whole program, and lets each ask ErrorFor() whether
 * to fail. The constructor fills the one process-wide Fault and arms it, and the destructor
 * disarms it, so only one instance should live at a time. A descriptor is matched by the path that
 * /proc/self/fd gives for it.
 */
#include "FailingFileCalls.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>

#include <dlfcn.h>
#include <unistd.h>

namespace TestSupport {
namespace {

struct Fault {
    std::mutex lock;
    std::string folder;  // with a trailing "/"
    FailingFileCalls::Call call = FailingFileCalls::Call::Sync;
    int error = 0;
    std::atomic<bool> armed{false};
    std::atomic<int> failures{0};
};

Fault& TheFault() {
    static Fault fault;
    return fault;
}

template <typename F>
F Real(const char* name) {
    // RTLD_NEXT looks past this program's own definitions; finding the replacement itself would
    // make it call itself without end.
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// The error to fail this call with, or 0 to let it through.
int ErrorFor(int fd, FailingFileCalls::Call call) {
    Fault& f = TheFault();
    if (!f.armed.load()) return 0;
    std::lock_guard guard(f.lock);
    if (f.call != call) return 0;
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) return 0;
    // Searching backwards from position 0 tests for a prefix. With the trailing "/", folder /tmp/a
    // does not match /tmp/ab/x.
    if (std::string(target, static_cast<size_t>(n)).rfind(f.folder, 0) != 0) return 0;
    ++f.failures;
    return f.error;
}

int Sync(int fd, const char* name) {
    if (const int error = ErrorFor(fd, FailingFileCalls::Call::Sync)) {
        errno = error;
        return -1;
    }
    static const auto real = Real<int (*)(int)>(name);
    return real(fd);
}

}  // namespace

FailingFileCalls::FailingFileCalls(const QString& folder, Call call, int error) {
    Fault& f = TheFault();
    std::lock_guard guard(f.lock);
    // The link in /proc shows a path with symbolic links resolved, so the folder must be resolved
    // too, and must already exist.
    f.folder = QFile::encodeName(QDir(folder).canonicalPath()).toStdString() + "/";
    f.call = call;
    f.error = error;
    f.failures = 0;
    f.armed = true;
}

FailingFileCalls::~FailingFileCalls() { TheFault().armed = false; }

int FailingFileCalls::Failures() const { return TheFault().failures.load(); }

const char* NameOf(FailingFileCalls::Call call) { return call == FailingFileCalls::Call::Sync ? "sync" : "close"; }

}  // namespace TestSupport

// The replacements. A failing close still releases the descriptor, as the kernel's does.
extern "C" int fsync(int fd) { return TestSupport::Sync(fd, "fsync"); }
extern "C" int fdatasync(int fd) { return TestSupport::Sync(fd, "fdatasync"); }
extern "C" int close(int fd) {
    static const auto real = TestSupport::Real<int (*)(int)>("close");
    // Asked before the real close, since afterwards the descriptor no longer leads to a path.
    const int error = TestSupport::ErrorFor(fd, TestSupport::FailingFileCalls::Call::Close);
    const int result = real(fd);
    if (error == 0) return result;
    // Set after the real close, which may change errno itself.
    errno = error;
    return -1;
}
