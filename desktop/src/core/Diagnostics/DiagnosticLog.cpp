/*
 * Keeps the process-wide log file and writes separate crash files. The public methods share one
 * State: its mutex guards the writer and path, while an atomic flag lets calls return early when
 * the log is off. Write scrubs a message, takes the lock and appends one line; Error goes through
 * Describe and then Write. Turning the log on makes the folder, prunes old files, opens a new one
 * and writes the header, and a failed step closes the log again. SaveCrash works whether or not
 * the log is on. Functions ending in Locked expect the caller to hold the mutex.
 */
#include "core/Diagnostics/DiagnosticLog.h"

#include "base/Error.h"
#include "base/Text.h"
#include "base/Wording.h"
#include "core/Diagnostics/DiagnosticLogDetail.h"
#include "core/Diagnostics/SecretScrubber.h"
#include "core/AppInfo.h"
#include "core/TarvelinPaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QVersionNumber>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <typeinfo>
#include <vector>

#include <cxxabi.h>
#include <fcntl.h>
#include <unistd.h>

namespace Tarvelin::Core::Diagnostics {
namespace {

namespace fs = std::filesystem;

const QString kNewLine = QStringLiteral("\r\n");

// Crash files kept before a new one is written, so a folder holds ten at most.
constexpr int kKeptCrashes = 9;

// A file opened for appending, written one whole line at a time.
class LogFile {
public:
    static std::unique_ptr<LogFile> Open(const QString& path) {
        const QByteArray native = QFile::encodeName(path);
        // O_APPEND puts each write at the file's end, and O_CLOEXEC keeps the descriptor out of
        // programs this process starts.
        const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) return nullptr;
        return std::unique_ptr<LogFile>(new LogFile(fd));
    }
    ~LogFile() { Close(); }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // False when the line could not be written whole.
    bool WriteLine(const QString& text) {
        if (fd_ < 0) return false;
        const QByteArray bytes = (text + kNewLine).toUtf8();
        const char* data = bytes.constData();
        qsizetype left = bytes.size();
        // write may take only part of the bytes, so the rest is offered again until none is left.
        // An interrupted call is retried; a result of 0 counts as failure, as looping on it might
        // never end.
        while (left > 0) {
            const ssize_t n = ::write(fd_, data, static_cast<size_t>(left));
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (n == 0) return false;
            data += n;
            left -= n;
        }
        return true;
    }
    void Close() {
        if (fd_ >= 0) {
            ::close(fd_);  // nothing is buffered here, so a failing close loses nothing
            fd_ = -1;
        }
    }

private:
    explicit LogFile(int fd) : fd_(fd) {}
    int fd_;
};

// The only instance lives in RawState. The mutex is not recursive, so code that holds it must not
// call Write, IsOn, FilePath or TurnOn.
struct State {
    std::mutex sync;
    std::unique_ptr<LogFile> writer;  // guarded by sync; none means off
    QString filePath;                 // guarded by sync
    std::atomic<bool> open{false};    // mirrors writer for the early return without the lock
    std::atomic<int> crashCount{0};
};

// Gives the state without reading the environment. The start-up code in St needs this, because
// calling St again from its own static initializer is undefined.
State& RawState() {
    static State state;
    return state;
}

std::optional<QString> TurnOnLocked(State& s, const std::optional<QString>& folder);

// The first use in a process reads TARVELIN_DIAGNOSTICS and switches the log on when asked.
State& St() {
    // The static's initializer runs once even when several threads arrive together; the others
    // wait until the log has been switched on or left off.
    static const bool started = [] {
        State& s = RawState();
        const char* value = std::getenv("TARVELIN_DIAGNOSTICS");
        if (value && DiagnosticLog::IsAskedFor(QString::fromLocal8Bit(value))) {
            std::lock_guard lock(s.sync);
            TurnOnLocked(s, std::nullopt);
        }
        return true;
    }();
    (void)started;
    return RawState();
}

// Also used after a failed start, so it must work with no writer. Flag, path and writer are reset
// together, which keeps the early check in Write in step with the file.
void CloseLocked(State& s) {
    std::unique_ptr<LogFile> writer = std::move(s.writer);
    s.writer.reset();
    s.filePath.clear();
    s.open.store(false);
    if (writer) writer->Close();
}

// Follows Linux's /proc/self/exe link, so the name does not depend on a QCoreApplication having
// been created. Empty when the link cannot be read.
QString RunningName() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return QFileInfo(QString::fromStdString(exe.string())).fileName();
}

QString ApplicationName() {
    const QString name = RunningName();
    return name.isEmpty() ? QStringLiteral("tarvelin") : name;
}

// The start time is local with its offset from UTC, while the records below it carry UTC times.
std::vector<QString> Header(const QDateTime& opened) {
    return {
        QStringLiteral("Tarvelin diagnostics log for ") + ApplicationName() + u' ' + AppInfo::Version(),
        QStringLiteral("Started ") + AppInfo::LocalTimeText(opened) + QStringLiteral(", process ") +
            QString::number(QCoreApplication::applicationPid()),
        QStringLiteral("System: ") + AppInfo::SystemDescription(),
        QStringLiteral("Passwords, connection strings, tokens and row values are never written here. Times are UTC."),
    };
}

// Runs from year down to milliseconds at fixed width, so names with the same prefix sort by time:
// 5 March 2024, 14:07:09.042 gives "20240305-140709-042".
QString Stamp(const QDateTime& local) { return local.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")); }

QString DefaultLogsFolder() { return QDir(TarvelinPaths::AppDataFolder()).filePath(QStringLiteral("logs")); }

// The folder to write into, created with its parents; none when it cannot be made.
std::optional<QString> MakeFolder(const std::optional<QString>& folder) {
    const QString path = folder ? *folder : DefaultLogsFolder();
    if (path.isEmpty()) return std::nullopt;
    if (!QDir().mkpath(path)) return std::nullopt;
    return path;
}

std::optional<QString> TurnOnLocked(State& s, const std::optional<QString>& folder) {
    // An open log stays as it is, so a second call neither prunes nor starts another file.
    if (s.writer) return s.filePath;
    try {
        const std::optional<QString> dir = MakeFolder(folder);
        if (!dir) {
            CloseLocked(s);
            return std::nullopt;
        }
        const QString appName = DiagnosticLog::AppName();
        // Pruning to 9 before opening leaves room for the new file, which makes ten at most if the
        // old ones can be deleted.
        Detail::Prune(*dir, appName + u'-', 9);
        const QDateTime opened = QDateTime::currentDateTime();
        const QString path = QDir(*dir).filePath(appName + u'-' + Stamp(opened) + u'-' +
                                                 QString::number(QCoreApplication::applicationPid()) +
                                                 QStringLiteral(".log"));
        s.writer = LogFile::Open(path);
        if (!s.writer) {
            CloseLocked(s);
            return std::nullopt;
        }
        s.filePath = path;
        // Set before the header is written, yet no record can get in ahead of it: a Write that
        // sees the flag still waits for the mutex held here.
        s.open.store(true);
        for (const QString& line : Header(opened)) {
            if (!s.writer->WriteLine(line)) {
                CloseLocked(s);
                return std::nullopt;
            }
        }
        return path;
    } catch (const fs::filesystem_error&) {
        CloseLocked(s);
        return std::nullopt;
    }
}

// Uses the error's dynamic type, so a derived error caught as std::exception shows its own name.
// __cxa_demangle allocates with malloc, hence the free deleter; if it fails, the mangled name is
// used.
QString FullTypeName(const std::exception& e) {
    const char* mangled = typeid(e).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && demangled ? demangled.get() : mangled);
}

// Walks the inner chain by rethrowing each link, the only standard way to look inside an
// exception_ptr. An error with one inner error gives two lines, the second starting with "  Inner:
// ". A link that is not a std::exception ends the walk, as it offers no further chain. The result
// is not scrubbed yet; Describe does that.
QString DescribeRaw(const std::exception& e) {
    QString text = Wording::Fill(Wording::kFailure, {FullTypeName(e), LogMessageOf(e)});
    std::exception_ptr inner = InnerOf(e);
    while (inner) {
        try {
            std::rethrow_exception(inner);
        } catch (const std::exception& x) {
            text += kNewLine + Wording::Fill(Wording::kInnerFailure, {FullTypeName(x), LogMessageOf(x)});
            inner = InnerOf(x);
        } catch (...) {
            text += kNewLine + QStringLiteral("  Inner: unknown: An exception of an unknown kind.");
            inner = nullptr;
        }
    }
    // C++ exceptions carry no stack trace, so the description ends with the chain.
    return text;
}

}  // namespace

bool DiagnosticLog::IsOn() {
    State& s = St();
    std::lock_guard lock(s.sync);
    return s.writer != nullptr;
}

std::optional<QString> DiagnosticLog::FilePath() {
    State& s = St();
    std::lock_guard lock(s.sync);
    if (!s.writer) return std::nullopt;
    return s.filePath;
}

QString DiagnosticLog::LogsFolder() { return DefaultLogsFolder(); }

std::optional<QString> DiagnosticLog::TurnOn(const std::optional<QString>& folder) {
    State& s = St();
    std::lock_guard lock(s.sync);
    return TurnOnLocked(s, folder);
}

void DiagnosticLog::TurnOff() {
    // Must come before the lock is taken: Write locks the same mutex and would otherwise block
    // itself.
    Write(QStringLiteral("Log"), QStringLiteral("Diagnostics turned off."));
    State& s = St();
    std::lock_guard lock(s.sync);
    CloseLocked(s);
}

void DiagnosticLog::Write(const QString& area, const QString& message) {
    State& s = St();
    // A cheap exit that spares the scrubbing when the log is off. It is only a hint; the writer is
    // checked again under the lock, since another thread may close the log in between.
    if (!s.open.load()) return;
    // Time and scrubbing are done outside the lock so that a long message does not hold up other
    // threads. Records from different threads may therefore land slightly out of time order.
    const QString record = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
                           QStringLiteral("Z [") + area + QStringLiteral("] ") + SecretScrubber::Scrub(message);
    std::lock_guard lock(s.sync);
    if (!s.writer) return;
    // A line that could not be written whole turns the log off, so later calls return early
    // instead of failing again.
    if (!s.writer->WriteLine(record)) CloseLocked(s);
}

void DiagnosticLog::Error(const QString& area, const QString& what, const std::exception& error) {
    if (!St().open.load()) return;
    // Write scrubs the finished sentence once more, which also covers the caller's own words in
    // it.
    Write(area, Wording::Fill(Wording::kFailed, {what, Describe(error)}));
}

void DiagnosticLog::Error(const QString& area, const QString& what, const std::exception_ptr& error) {
    if (!St().open.load()) return;
    Write(area, Wording::Fill(Wording::kFailed, {what, Describe(error)}));
}

QString DiagnosticLog::Describe(const std::exception& error) { return SecretScrubber::Scrub(DescribeRaw(error)); }

QString DiagnosticLog::Describe(const std::exception_ptr& error) {
    // Rethrowing a null exception_ptr is undefined, so it is answered with an empty text first.
    if (!error) return QString();
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return Describe(e);
    } catch (...) {
        return QStringLiteral("unknown: An exception of an unknown kind.");
    }
}

std::optional<QString> DiagnosticLog::SaveCrash(const QString& text, const std::optional<QString>& folder) {
    const QString clean = SecretScrubber::Scrub(text);
    // Logged before the folder is touched, so an open log gets the text even when the crash file
    // cannot be made.
    Write(QStringLiteral("Crash"), clean);
    try {
        const std::optional<QString> dir = MakeFolder(folder);
        if (!dir) return std::nullopt;
        const QString prefix = QStringLiteral("crash-") + AppName() + u'-';
        Detail::Prune(*dir, prefix, kKeptCrashes);
        // Counts from 1 within the process, so two crashes in the same millisecond still get
        // different file names.
        const int number = St().crashCount.fetch_add(1) + 1;
        const QString path = QDir(*dir).filePath(prefix + Stamp(QDateTime::currentDateTime()) + u'-' +
                                                 QString::number(QCoreApplication::applicationPid()) + u'-' +
                                                 QString::number(number) + QStringLiteral(".log"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return std::nullopt;
        const QByteArray bytes = clean.toUtf8();
        // The flush pushes QFile's buffer out now, so that a full disk shows up here and not after
        // the path has been returned.
        if (file.write(bytes) != bytes.size() || !file.flush()) return std::nullopt;
        file.close();
        if (file.error() != QFileDevice::NoError) return std::nullopt;
        return path;
    } catch (const fs::filesystem_error&) {
        return std::nullopt;
    }
}

void DiagnosticLog::MakeRoomForCrash(const std::optional<QString>& folder) {
    const QString dir = folder ? *folder : DefaultLogsFolder();
    // Unlike SaveCrash, this does not create a missing folder, as there would be nothing in it to
    // delete.
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) return;
    try {
        Detail::Prune(dir, QStringLiteral("crash-") + AppName() + u'-', kKeptCrashes);
    } catch (const fs::filesystem_error&) {
        // Left as it is; the next crash saved in the ordinary way prunes again.
    }
}

bool DiagnosticLog::IsAskedFor(const QString& value) {
    if (value.isNull()) return false;
    const QString v = Text::Trim(value);
    for (const char16_t* yes : {u"1", u"true", u"yes", u"on"}) {
        if (Text::EqualsOrdinalIgnoreCase(v, QStringView(yes))) return true;
    }
    return false;
}

QString DiagnosticLog::AppName() { return Detail::FileNamePart(ApplicationName()); }

namespace Detail {

// "my-app 2" becomes "my_app_2". As "-" is replaced too, the first "-" in a log's file name ends
// the program's name, and pruning "my-" cannot reach the logs of "my-app".
QString FileNamePart(const QString& applicationName) {
    QString out = applicationName;
    for (QChar& c : out)
        if (!Text::IsLetterOrDigit(c) && c != u'.') c = u'_';
    return out;
}

// With keep at 9 and 12 matching files, the three oldest go. The folder is read to its end before
// anything is deleted.
void Prune(const QString& folder, const QString& prefix, int keep) {
    struct Entry {
        fs::path path;
        fs::file_time_type written;
        QString name;
    };
    std::vector<Entry> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(QFile::encodeName(folder).toStdString()))) {
        std::error_code ec;
        if (!entry.is_regular_file(ec)) continue;
        const QString name = QFile::decodeName(QByteArray::fromStdString(entry.path().filename().string()));
        if (!name.startsWith(prefix) || !name.endsWith(QStringLiteral(".log"))) continue;
        const fs::file_time_type written = entry.last_write_time(ec);
        // A file whose time cannot be read is neither counted nor deleted.
        if (ec) continue;
        files.push_back({entry.path(), written, name});
    }
    std::sort(files.begin(), files.end(), [](const Entry& a, const Entry& b) {
        if (a.written != b.written) return a.written > b.written;
        return Text::CompareOrdinal(a.name, b.name) > 0;
    });
    // A negative keep counts as 0; cast directly to an unsigned size it would become huge and
    // nothing would be deleted.
    for (std::size_t i = static_cast<std::size_t>(std::max(keep, 0)); i < files.size(); ++i) {
        std::error_code ec;
        fs::remove(files[i].path, ec);  // a file that cannot go stays; the rest are still tried
    }
}

}  // namespace Detail

}  // namespace Tarvelin::Core::Diagnostics
