// The secret scrubber over 1 MB of mixed text (prose, SQL, JSON, log lines, the assistant's table
// lines and some secrets), this build's rules beside the rules before them (ScrubberBefore), in
// alternating rounds of one run. Two ways of use: the whole megabyte as one text, as a crash
// report or a long context is scrubbed, and the same text line by line, as the log scrubs it.
// A plain program: tarvelin-bench-scrubber [rounds], 9 by default.
#include "BenchMachine.h"
#include "common/ScrubberBefore.h"

#include "core/Diagnostics/SecretScrubber.h"

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace {

using Tarvelin::Benchmarks::LoadAverage;
using Tarvelin::Core::Diagnostics::SecretScrubber;

// Mostly ordinary text, one line in about twenty carrying a secret.
QString MixedText(qsizetype size) {
    static const char* const ordinary[] = {
        "The scramble of dbo.Customer finished in 12 seconds; 3 columns changed and the rest stayed as they were.",
        "Bearer authentication is required by the gateway, so the token comes from the sign-in first.",
        "UPDATE t SET t.[Email] = s.[Email], t.[Token] = s.[Token] FROM [dbo].[Users] AS t JOIN #scramble AS s ON s.[Id] = t.[Id];",
        "SELECT TOP (@rows) [Id], [Password], [ApiKey] FROM [auth].[reset_token] WHERE [Id] > @k0 ORDER BY [Id];",
        "UPDATE dbo.Users SET Token = @p0, user_password = NULL WHERE Id = @p1;",
        R"({"id": 42, "name": "Ana", "roles": ["reader", "writer"], "updated": "2026-01-02T10:00:00Z", "rows": 1234})",
        "2026-12-18 04:12:33.120Z [Azure] POST https://api.example.test/v1/messages 200 in 812 ms",
        "2026-12-18 04:12:34.007Z [Sql] Opened Sales on db01.example.test with a SQL login, encrypt on",
        "auth.reset_token: 7 rows now, ticked, 1 column change",
        "dbo.Password: 1,234 rows now, not ticked, looks personal",
        "UserPassword: 3 change, 0 stay as they were, 0 are NULL after.",
        "Stops the scramble: dbo.Users.Password: Fixed needs the value to set.",
        "Scrambling dbo.Password: 5’000 rows read",
        "Seed new each run, language en, 5,000 rows at a time, let triggers fire off.",
        "  Email nvarchar(80) null, default ('none@example.test')",
        "Approver:ana.smith@example.test signed the change; exit code=1 after the retry.",
        "Cannot insert duplicate key row in object 'dbo.People' with unique index 'IX_Mail'.",
        "The quick brown fox jumps over the lazy dog, while the DBA reads the plan twice.",
    };
    static const char* const secrets[] = {
        "Server=db01;User ID=sa;Password=Hunter2!x;Database=Sales;Encrypt=True",
        "Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTYifQ.c2lnbmF0dXJl",
        R"({"client_secret": "q8~Vx.3kz", "scope": "api://x/.default"})",
        "sqlcmd -S db01 -U sa -P s3cr3t! -d Sales -Q \"SELECT 1\"",
        "export DB_PASSWORD=p4ss AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMI/K7MDENG",
        "proxy https://svc:PLANTED-PW@proxy.local:8080/ refused",
        "curl -u admin:letmein https://api.example.test/v1/items",
        "key sk-ant-api03-abcdefghijklmnopqrstuvwxyz0123 in the settings",
        "Admin:letmein@db01.example.com and Server=db01;Password = @dmin1;",
        "password: 12 rows now Hunter2 and Pwd=Null&Void7;",
    };
    std::mt19937 random(4711);
    QString text;
    text.reserve(size + 256);
    while (text.size() < size) {
        const unsigned pick = random() % 20;
        const char* line = pick == 0 ? secrets[random() % std::size(secrets)] : ordinary[random() % std::size(ordinary)];
        text += QString::fromUtf8(line);
        text += u'\n';
    }
    return text.left(size);
}

struct Figures {
    std::vector<double> ms;
    void Add(double value) { ms.push_back(value); }
    double At(double share) const {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted[static_cast<std::size_t>(share * static_cast<double>(sorted.size() - 1))];
    }
};

double Time(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void Report(const char* workload, const Figures& before, const Figures& after) {
    std::printf("%-12s before  min %8.1f  median %8.1f  max %8.1f ms\n", workload, before.At(0), before.At(0.5), before.At(1));
    std::printf("%-12s after   min %8.1f  median %8.1f  max %8.1f ms   after/before medians %.2f\n", workload, after.At(0),
                after.At(0.5), after.At(1), after.At(0.5) / before.At(0.5));
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const QString text = MixedText(1024 * 1024);
    const QStringList lines = text.split(u'\n');
    std::printf("1 MB of mixed text, %lld lines, %d rounds; load %.2f\n", static_cast<long long>(lines.size()), rounds,
                LoadAverage());

    // Warm-up, which also compiles both rule sets, and what each masks.
    const QString before = Tarvelin::Testing::ScrubberBefore::Scrub(text);
    const QString after = SecretScrubber::Scrub(text);
    std::printf("masks: before %lld, after %lld\n", static_cast<long long>(before.count(QStringLiteral("***"))),
                static_cast<long long>(after.count(QStringLiteral("***"))));

    const auto whole = [&](bool old) {
        return Time([&] { (old ? Tarvelin::Testing::ScrubberBefore::Scrub(text) : SecretScrubber::Scrub(text)).size(); });
    };
    const auto byLine = [&](bool old) {
        return Time([&] {
            qsizetype total = 0;
            for (const QString& line : lines) {
                total += (old ? Tarvelin::Testing::ScrubberBefore::Scrub(line) : SecretScrubber::Scrub(line)).size();
            }
            if (total < 0) std::abort();
        });
    };
    Figures wholeBefore, wholeAfter, linesBefore, linesAfter;
    for (int round = 0; round < rounds; ++round) {
        // A B, then B A: neither build always runs on the warmer machine.
        const bool oldFirst = round % 2 == 0;
        for (const bool old : {oldFirst, !oldFirst}) (old ? wholeBefore : wholeAfter).Add(whole(old));
        for (const bool old : {oldFirst, !oldFirst}) (old ? linesBefore : linesAfter).Add(byLine(old));
    }
    Report("one text", wholeBefore, wholeAfter);
    Report("line by line", linesBefore, linesAfter);
    std::printf("load %.2f\n", LoadAverage());
    return 0;
}
