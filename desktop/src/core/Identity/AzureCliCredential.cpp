/*
 * Gets an access token by running the Azure command-line tool and reading the JSON it prints.
 * GetTokenAsync checks scope and tenant, builds the arguments and passes them to Run, which starts
 * the process and collects both output streams under one deadline. A non-zero exit is sorted into
 * "unavailable" or "failed" with help from the error text; otherwise ReadToken takes the token and
 * its expiry from standard output. No token is kept here, so each request that passes the checks
 * starts a new process.
 */
#include "core/Identity/AzureCliCredential.h"

#include "base/Error.h"
#include "base/Text.h"
#include "core/Identity/AuthenticationErrors.h"
#include "core/Identity/TenantId.h"

#include <QDateTime>
#include <QRegularExpression>

#include <rapidjson/document.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace Tarvelin::Core::Identity {

namespace {

// Limit for each stream. It is tested before a chunk is added, so a stream can end up to one read
// buffer longer.
constexpr qsizetype MaxOutput = 4 * 1024 * 1024;

struct ProcessResult {
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

// Owns one file descriptor, with -1 for none. Copying is off because two owners would close the
// same number twice, perhaps after it had been reused.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void Reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int* Out() { return &fd_; }

private:
    int fd_ = -1;
};

// Runs the program found on PATH with the arguments, no shell, in a process group of its own so
// that a stop or time-out ends whatever it started too.
ProcessResult Run(const QString& program, const QStringList& arguments, std::chrono::milliseconds timeout,
                  const std::stop_token& stop) {
    // With O_CLOEXEC the pipe ends vanish in the new program; only the copies made by dup2 on 1
    // and 2 stay open. A write end leaked into some other child would hold back the end of file
    // that the read loop waits for.
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) throw AuthenticationFailedError(QStringLiteral("The Azure CLI could not be started."));
    // Wrapped at once, so that a failure of the second pipe still closes the first.
    Fd outRead(outPipe[0]), outWrite(outPipe[1]);
    if (::pipe2(errPipe, O_CLOEXEC) != 0) throw AuthenticationFailedError(QStringLiteral("The Azure CLI could not be started."));
    Fd errRead(errPipe[0]), errWrite(errPipe[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A tool that asks a question reads end of file instead of waiting for a terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, errWrite.get(), 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The group, default-signal and mask settings below take effect only with these flags.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // 0 makes the child the leader of a new group whose id is its own pid, which is what killGroup
    // relies on.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t defaults, empty;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, and the signal mask is inherited too. Both are
    // reset so that the tool starts with the usual SIGPIPE handling and nothing blocked.
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &empty);

    std::vector<std::string> texts;
    texts.push_back(program.toStdString());
    for (const QString& argument : arguments) texts.push_back(argument.toStdString());
    std::vector<char*> argv;
    // The pointers are taken only once the list of texts is complete: another push_back could move
    // the strings and leave these dangling.
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned == ENOENT || spawned == EACCES)
        throw CredentialUnavailableError(QStringLiteral(
            "The Azure CLI (az) was not found. Install it and sign in with az login, or use the browser sign-in."));
    if (spawned != 0)
        throw AuthenticationFailedError(QStringLiteral("The Azure CLI could not be started: %1")
                                            .arg(QString::fromLocal8Bit(std::strerror(spawned))));
    // While this process held a write end, the reads below would never see end of file.
    outWrite.Reset();
    errWrite.Reset();

    // The negative pid addresses the whole group. The wait then collects the child so that no
    // zombie is left, and is repeated when a signal interrupts it.
    auto killGroup = [pid] {
        ::kill(-pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    };

    ProcessResult result;
    // One deadline for reading and for the exit together, on a clock that changes of the system
    // time do not move.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool outOpen = true, errOpen = true;
    char buffer[8192];
    while (outOpen || errOpen) {
        if (stop.stop_requested()) {
            killGroup();
            throw OperationCancelledError(QStringLiteral("The operation was cancelled."));
        }
        // Cut to whole milliseconds, so a remainder of 0.4 ms already counts as elapsed.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            killGroup();
            throw AuthenticationFailedError(QStringLiteral("The Azure CLI did not answer within %1 seconds.")
                                                .arg(static_cast<double>(timeout.count()) / 1000.0));
        }
        // poll skips negative descriptors, so a stream that has ended is passed as -1; otherwise
        // its hang-up would be reported again at once, every time.
        pollfd fds[2] = {{outOpen ? outRead.get() : -1, POLLIN, 0}, {errOpen ? errRead.get() : -1, POLLIN, 0}};
        // Waits for 100 ms at most, so that a stop is noticed even when the tool prints nothing.
        // With 30 ms left it waits 30.
        const int ready = ::poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 100)));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            // A hang-up also leads to a read, since data may still be in the pipe; only a read of
            // 0 bytes ends the stream.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            QByteArray& target = i == 0 ? result.Out : result.Err;
            // Beyond the limit the bytes are read and dropped. If reading stopped, the tool would
            // block on a full pipe until the deadline.
            if (n > 0 && target.size() < MaxOutput) target.append(buffer, n);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) (i == 0 ? outOpen : errOpen) = false;
        }
    }

    // Both pipes are closed; wait for the exit itself with the same limits.
    int status = 0;
    // A process can close its outputs and keep running, so the exit is polled without blocking,
    // leaving room for the stop and deadline checks.
    while (true) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) break;
        if (stop.stop_requested()) {
            killGroup();
            throw OperationCancelledError(QStringLiteral("The operation was cancelled."));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            killGroup();
            throw AuthenticationFailedError(QStringLiteral("The Azure CLI did not answer within %1 seconds.")
                                                .arg(static_cast<double>(timeout.count()) / 1000.0));
        }
        ::usleep(10'000);
    }
    // A normal exit gives its own code. Death by a signal gives 128 plus its number as shells do,
    // so SIGKILL (9) gives 137.
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return result;
}

QString FirstErrorLine(const QByteArray& err) {
    // Takes the first line that is neither blank nor a warning and drops its "ERROR:" prefix:
    // "WARNING: a" followed by "ERROR: b" gives "b".
    for (const QByteArray& raw : err.split('\n')) {
        QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QStringLiteral("WARNING:"), Qt::CaseInsensitive) || line.isEmpty()) continue;
        if (line.startsWith(QStringLiteral("ERROR:"), Qt::CaseInsensitive)) line = line.mid(6).trimmed();
        return line.left(Text::CutBefore(line, 500));
    }
    return QStringLiteral("it gave no reason");
}

[[noreturn]] void Unreadable() {
    // The answer itself is never quoted: it may hold a token.
    throw AuthenticationFailedError(QStringLiteral("The Azure CLI answered with something that is not a token."));
}

AccessToken ReadToken(const QByteArray& out) {
    rapidjson::Document json;
    // Parsed by length. Text before or after the JSON object makes the parse fail and ends in
    // Unreadable.
    json.Parse(out.constData(), static_cast<size_t>(out.size()));
    if (json.HasParseError() || !json.IsObject()) Unreadable();
    const auto token = json.FindMember("accessToken");
    // An empty token is refused here, so the caller never gets a result without one.
    if (token == json.MemberEnd() || !token->value.IsString() || token->value.GetStringLength() == 0) Unreadable();
    AccessToken result;
    result.Token = QString::fromUtf8(token->value.GetString(), static_cast<qsizetype>(token->value.GetStringLength()));

    // The seconds since 1970 are preferred because they do not depend on a time zone. They are
    // accepted as a number or as digits in a string; if neither can be read, the local time is
    // tried.
    std::optional<std::int64_t> epoch;
    const auto expiresOn = json.FindMember("expires_on");
    if (expiresOn != json.MemberEnd()) {
        if (expiresOn->value.IsInt64())
            epoch = expiresOn->value.GetInt64();
        else if (expiresOn->value.IsString())
            epoch = Text::ParseInt64(QString::fromUtf8(expiresOn->value.GetString()));
    }
    if (!epoch) {
        // Older versions give only the local time, "yyyy-MM-dd HH:mm:ss.ffffff".
        const auto local = json.FindMember("expiresOn");
        if (local == json.MemberEnd() || !local->value.IsString()) Unreadable();
        // The first 19 characters are the date and time without the fraction. The text names no
        // zone, so Qt reads it in this machine's zone, and toSecsSinceEpoch converts it to UTC
        // seconds.
        const QDateTime time = QDateTime::fromString(QString::fromUtf8(local->value.GetString()).left(19),
                                                     QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!time.isValid()) Unreadable();
        epoch = time.toSecsSinceEpoch();
    }
    constexpr std::int64_t UnixEpochTicks = 621'355'968'000'000'000LL;
    // The upper bound is the last second of the year 9999. The check comes before the
    // multiplication into ticks, so an absurd value is rejected instead of being converted.
    if (*epoch < 0 || *epoch > 253'402'300'799LL) Unreadable();
    result.ExpiresOn =
        DateTimeOffset::FromUtc(DateTime(UnixEpochTicks + *epoch * TimeSpan::TicksPerSecond, DateTimeKind::Utc), 0);
    return result;
}

}  // namespace

AzureCliCredential::AzureCliCredential(AzureCliCredentialOptions options) : options_(std::move(options)) {}

AccessToken AzureCliCredential::GetTokenAsync(const TokenRequestContext& context, std::stop_token stop) {
    // A request that is already cancelled starts no process.
    ThrowIfCancelled(stop);
    if (context.Scopes.size() != 1)
        throw ArgumentError(QStringLiteral("The Azure CLI gives a token for exactly one scope."));
    // The scope and tenant become command-line arguments: only their plain forms pass, so
    // neither can read as an option of the tool.
    static const QRegularExpression scopeForm(QStringLiteral("\\Ahttps?://[A-Za-z0-9.:/_-]+\\z"));
    const QString scope = context.Scopes.front();
    // \A and \z bind the whole text, so a trailing line break fails too, and the required "http"
    // rules out a leading dash.
    if (!scopeForm.match(scope).hasMatch())
        throw ArgumentError(QStringLiteral("The scope %1 cannot be asked of the Azure CLI.").arg(scope));
    QString resource = scope;
    if (resource.endsWith(QStringLiteral("/.default"))) resource.chop(9);

    std::optional<QString> tenant = options_.TenantId;
    // A blank tenant in the request counts as none and leaves the configured one in force. Any
    // other replaces it, provided the allowed list admits it.
    if (context.TenantId && !Text::IsNullOrWhiteSpace(*context.TenantId)) {
        const QString asked = Text::Trim(*context.TenantId);
        if (!IsTenantAllowed(options_.TenantId, options_.AdditionallyAllowedTenants, asked))
            throw AuthenticationFailedError(
                QStringLiteral("The Azure CLI sign-in is not allowed to get tokens for tenant %1.").arg(asked));
        tenant = asked;
    }
    QStringList arguments{QStringLiteral("account"), QStringLiteral("get-access-token"), QStringLiteral("--output"),
                          QStringLiteral("json"), QStringLiteral("--resource"), resource};
    // The check covers the configured tenant as well as one from the request. With neither, the
    // option is left out and the tool picks the tenant.
    if (tenant) {
        CheckTenantId(*tenant);
        arguments << QStringLiteral("--tenant") << *tenant;
    }

    const ProcessResult result = Run(options_.Executable, arguments, options_.ProcessTimeout, stop);
    if (result.ExitCode != 0) {
        const QString err = QString::fromUtf8(result.Err);
        // Looked at before the exit code, because the advice to run "az login" tells a missing
        // sign-in from other failures.
        if (err.contains(QStringLiteral("az login"), Qt::CaseInsensitive))
            throw CredentialUnavailableError(
                QStringLiteral("The Azure CLI is not signed in. Run az login in a terminal, then try again."));
        // Shells use 127 for "command not found", so this covers a launcher script that started
        // but could not find the real program.
        if (result.ExitCode == 127)
            throw CredentialUnavailableError(QStringLiteral(
                "The Azure CLI (az) was not found. Install it and sign in with az login, or use the browser sign-in."));
        // Quotes the error stream only; standard output might hold a token.
        throw AuthenticationFailedError(
            QStringLiteral("The Azure CLI could not get a token: %1").arg(FirstErrorLine(result.Err)));
    }
    return ReadToken(result.Out);
}

}  // namespace Tarvelin::Core::Identity
