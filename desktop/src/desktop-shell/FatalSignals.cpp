#include "desktop-shell/FatalSignals.h"

#include "core/Diagnostics/DiagnosticLog.h"
#include "desktop-shell/CrashReport.h"

#include <QCoreApplication>
#include <QDateTime>

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Tarvelin::Desktop::FatalSignals {
namespace {

constexpr std::array kSignals{SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// Everything the handler writes, built while building text is still allowed. Two of them: Arm
// fills the one not in use and then switches, so a signal never reads a half-built one.
struct Texts {
    std::string folder;      // the logs folder
    std::string crashStart;  // folder + "/crash-" + program name + "-"
    std::string crashEnd;    // "-" + pid + "-" + ...; the signal's number and ".log" follow
    std::string pointer;
    std::string pointerTemp;
    std::string offset;                 // " +02:00"
    std::array<std::string, 2> before;  // [0] a background thread, [1] the screen's thread
    std::array<std::string, 2> after;
    std::array<std::string, kSignals.size()> descriptions;
    long offsetSeconds = 0;
};

struct Armed {
    std::mutex sync;  // Arm and Refresh only; never taken by the handler
    QString applicationName;
    QString logsFolder;
    QString pointerFile;
    std::array<Texts, 2> texts;
    std::atomic<int> current{-1};
    std::atomic<bool> claimed{false};
    pid_t screenThread = 0;
    bool installed = false;
};

Armed& A() {
    static Armed armed;
    return armed;
}

std::string Utf8(const QString& text) { return text.toStdString(); }

// --- What runs inside the handler: system calls and arithmetic only. ---

void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void WriteText(int fd, const std::string& text) { WriteAll(fd, text.data(), text.size()); }

// Appends the number with at least `width` digits at `out`; gives the end.
char* PutNumber(char* out, long value, int width) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && count < 20);
    while (count < width) digits[count++] = '0';
    while (count > 0) *out++ = digits[--count];
    return out;
}

struct Civil {
    long year, month, day, hour, minute, second, millisecond;
};

// The local time from the clock and the offset taken when the texts were built (days to a date
// by the proleptic Gregorian calendar).
Civil Now(long offsetSeconds) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long long local = static_cast<long long>(now.tv_sec) + offsetSeconds;
    long long days = local / 86400;
    long long rest = local % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long mp = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return Civil{static_cast<long>(year), static_cast<long>(month), static_cast<long>(day),
                 static_cast<long>(rest / 3600), static_cast<long>(rest % 3600 / 60), static_cast<long>(rest % 60),
                 static_cast<long>(now.tv_nsec / 1000000)};
}

// Makes the folder and its parents, as far as they are missing.
void MakeFolders(const std::string& folder) {
    char path[4096];
    if (folder.size() >= sizeof path) return;
    std::memcpy(path, folder.c_str(), folder.size() + 1);
    for (size_t i = 1; i <= folder.size(); ++i) {
        if (path[i] != '/' && path[i] != '\0') continue;
        const char kept = path[i];
        path[i] = '\0';
        ::mkdir(path, 0700);
        path[i] = kept;
    }
}

// The stack, one frame a line, with CR LF like the rest of the report: the symbols go through
// an in-memory file first, since the library writes them with a bare line feed.
void WriteStack(int fd) {
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    const int memory = static_cast<int>(::syscall(SYS_memfd_create, "stack", 0));
    if (count <= 0 || memory < 0) return;
    ::backtrace_symbols_fd(frames, count, memory);
    ::lseek(memory, 0, SEEK_SET);
    WriteAll(fd, "Stack:\r\n", 8);
    char buffer[1024];
    ssize_t n;
    while ((n = ::read(memory, buffer, sizeof buffer)) > 0) {
        size_t start = 0;
        for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
            if (buffer[i] != '\n') continue;
            WriteAll(fd, buffer + start, i - start);
            WriteAll(fd, "\r\n", 2);
            start = i + 1;
        }
        WriteAll(fd, buffer + start, static_cast<size_t>(n) - start);
    }
    ::close(memory);
}

void WriteReport(const Texts& t, size_t signalIndex, int signal) {
    const bool onScreenThread = static_cast<pid_t>(::syscall(SYS_gettid)) == A().screenThread;
    const Civil now = Now(t.offsetSeconds);

    char path[4096];
    char stamp[64];
    char* s = stamp;
    s = PutNumber(s, now.year, 4);
    s = PutNumber(s, now.month, 2);
    s = PutNumber(s, now.day, 2);
    *s++ = '-';
    s = PutNumber(s, now.hour, 2);
    s = PutNumber(s, now.minute, 2);
    s = PutNumber(s, now.second, 2);
    *s++ = '-';
    s = PutNumber(s, now.millisecond, 3);
    const size_t stampSize = static_cast<size_t>(s - stamp);
    char tail[32];
    char* e = PutNumber(tail, signal, 1);
    std::memcpy(e, ".log", 5);
    const size_t need = t.crashStart.size() + stampSize + t.crashEnd.size() + std::strlen(tail) + 1;
    if (need > sizeof path) return;
    char* p = path;
    std::memcpy(p, t.crashStart.data(), t.crashStart.size());
    p += t.crashStart.size();
    std::memcpy(p, stamp, stampSize);
    p += stampSize;
    std::memcpy(p, t.crashEnd.data(), t.crashEnd.size());
    p += t.crashEnd.size();
    std::memcpy(p, tail, std::strlen(tail) + 1);

    MakeFolders(t.folder);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return;
    char when[40];
    char* w = when;
    w = PutNumber(w, now.year, 4);
    *w++ = '-';
    w = PutNumber(w, now.month, 2);
    *w++ = '-';
    w = PutNumber(w, now.day, 2);
    *w++ = ' ';
    w = PutNumber(w, now.hour, 2);
    *w++ = ':';
    w = PutNumber(w, now.minute, 2);
    *w++ = ':';
    w = PutNumber(w, now.second, 2);
    WriteText(fd, t.before[onScreenThread ? 1 : 0]);
    WriteAll(fd, when, static_cast<size_t>(w - when));
    WriteText(fd, t.offset);
    WriteText(fd, t.after[onScreenThread ? 1 : 0]);
    WriteText(fd, t.descriptions[signalIndex]);
    WriteAll(fd, "\r\n", 2);
    WriteStack(fd);
    ::fsync(fd);
    ::close(fd);

    // The pointer, replaced whole so a reader never sees half a path.
    const int pointer = ::open(t.pointerTemp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (pointer < 0) return;
    WriteAll(pointer, path, std::strlen(path));
    ::fsync(pointer);
    ::close(pointer);
    ::rename(t.pointerTemp.c_str(), t.pointer.c_str());
}

void OnSignal(int signal, siginfo_t*, void*) {
    const int current = A().current.load();
    if (current >= 0 && Claim()) {
        for (size_t i = 0; i < kSignals.size(); ++i) {
            if (kSignals[i] == signal) WriteReport(A().texts[static_cast<size_t>(current)], i, signal);
        }
    }
    // The handler was reset on entry: the signal now ends the process as it would have.
    ::raise(signal);
}

// --- Building the texts, outside any handler. ---

QString OffsetText(long seconds) {
    const QChar sign = seconds < 0 ? u'-' : u'+';
    const long magnitude = seconds < 0 ? -seconds : seconds;
    return QStringLiteral(" %1%2:%3")
        .arg(sign)
        .arg(magnitude / 3600, 2, 10, QChar(u'0'))
        .arg(magnitude % 3600 / 60, 2, 10, QChar(u'0'));
}

void Build(Texts& t, const Armed& armed) {
    const QString logs = armed.logsFolder;
    t.folder = Utf8(logs);
    t.crashStart = Utf8(logs + QStringLiteral("/crash-") + Core::Diagnostics::DiagnosticLog::AppName() + u'-');
    t.crashEnd = Utf8(u'-' + QString::number(QCoreApplication::applicationPid()) + u'-');
    t.pointer = Utf8(armed.pointerFile);
    t.pointerTemp = Utf8(armed.pointerFile + QStringLiteral(".signal"));
    t.offsetSeconds = QDateTime::currentDateTime().offsetFromUtc();
    t.offset = Utf8(OffsetText(t.offsetSeconds));
    for (int onScreen = 0; onScreen < 2; ++onScreen) {
        const CrashReport::Head head = CrashReport::BuildHead(armed.applicationName, CrashPlace{onScreen == 1, false});
        t.before[static_cast<size_t>(onScreen)] = Utf8(head.BeforeWhen);
        t.after[static_cast<size_t>(onScreen)] = Utf8(head.AfterWhen);
    }
    for (size_t i = 0; i < kSignals.size(); ++i) t.descriptions[i] = Utf8(CrashReport::SignalDescription(kSignals[i]));
}

void RebuildLocked(Armed& armed) {
    const int next = armed.current.load() == 0 ? 1 : 0;
    Build(armed.texts[static_cast<size_t>(next)], armed);
    armed.current.store(next);
}

void Install() {
    // A stack of its own, so a stack that overflowed can still be reported.
    static std::array<char, 64 * 1024> alternate;
    stack_t stack{};
    stack.ss_sp = alternate.data();
    stack.ss_size = alternate.size();
    ::sigaltstack(&stack, nullptr);
    // The first backtrace loads the unwinder, which allocates: do it now, not in the handler.
    void* frames[4];
    ::backtrace(frames, 4);
    struct sigaction action {};
    action.sa_sigaction = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    for (int signal : kSignals) ::sigaction(signal, &action, nullptr);
}

}  // namespace

void Arm(const QString& applicationName, const QString& logsFolder, const QString& pointerFile) {
    Armed& armed = A();
    std::lock_guard lock(armed.sync);
    armed.applicationName = applicationName;
    armed.logsFolder = logsFolder;
    armed.pointerFile = pointerFile;
    armed.screenThread = static_cast<pid_t>(::syscall(SYS_gettid));
    Core::Diagnostics::DiagnosticLog::MakeRoomForCrash(logsFolder);
    RebuildLocked(armed);
    if (!armed.installed) {
        Install();
        armed.installed = true;
    }
}

void Refresh() {
    Armed& armed = A();
    std::lock_guard lock(armed.sync);
    if (armed.installed) RebuildLocked(armed);
}

bool Claim() { return !A().claimed.exchange(true); }

}  // namespace Tarvelin::Desktop::FatalSignals
