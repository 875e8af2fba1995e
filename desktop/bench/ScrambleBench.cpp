// A whole scramble of one large table against the SQL Server stand-in over loopback TLS: three
// Fake columns and one Mask column, at 500, 5,000 and 50,000 rows a page. The server and the
// scramble each run in a process of their own, so that the scramble's peak memory and CPU time
// are its own: memory must stay flat as the table grows, since only one page is held at a time,
// and the stand-in's CPU is reported apart, as its share of the whole.
//
// TARVELIN_SCRAMBLE_BENCH_ROWS sets the table's size (default 1,000,000).
#include "BenchMachine.h"
#include "sql/FakeSecretStore.h"
#include "core/Identity/ISecretStore.h"
#include "scrambler/ScramblePlanner.h"
#include "scrambler/ScrambleRunner.h"
#include "sql-server-stand-in/StandInServer.h"
#include "sql-server-stand-in/SqlType.h"
#include "sql-server-stand-in/TestCertificates.h"
#include "sql/SqlPasswords.h"
#include "sql/SqlService.h"

#include <benchmark/benchmark.h>

#include <QMap>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Tarvelin;
using namespace Tarvelin::StandIn;

namespace {

using MemoryStore = Sql::Testing::FakeSecretStore;

const QString User = QStringLiteral("bench");
const QString Password = QStringLiteral("B3nch!pw");

long PeakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Minor page faults of this process so far: memory touched for the first time.
long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// User and system CPU seconds of this process so far.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& v) { return static_cast<double>(v.tv_sec) + static_cast<double>(v.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void WriteAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n <= 0) return;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

bool ReadAll(int fd, void* data, std::size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = read(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The server process: the table, then serving until its parent closes the hold pipe.
[[noreturn]] void Serve(int rows, int portOut, int holdIn) {
    // The server's threads take memory from one heap grown in large steps: a thread's own heap
    // grows a page at a time, a system call each, which on its own cost the stand-in as much
    // CPU as serving the rows. This process serves the bench alone, so the setting is its own.
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_TOP_PAD, 64 << 20);
    StandInOptions options;
    options.Certificate = TestCertificates::Generate().Trusted;
    options.Logins = {{User, Password, QStringLiteral("Bench")}};
    StandInServer server(options);
    server.Database().CreateDatabase(QStringLiteral("Bench"));
    TableDef people;
    people.Name = QStringLiteral("People");
    people.Columns = {{QStringLiteral("Id"), SqlType::Of(SqlTypeKind::Int), false},
                      {QStringLiteral("FirstName"), *SqlType::Parse(QStringLiteral("nvarchar(40)"))},
                      {QStringLiteral("LastName"), *SqlType::Parse(QStringLiteral("nvarchar(40)"))},
                      {QStringLiteral("Email"), *SqlType::Parse(QStringLiteral("nvarchar(100)"))},
                      {QStringLiteral("Phone"), *SqlType::Parse(QStringLiteral("varchar(20)"))}};
    people.Keys = {{QStringLiteral("PK_People"), KeyKind::PrimaryKey, {QStringLiteral("Id")}}};
    server.Database().CreateTable(QStringLiteral("Bench"), people);
    std::vector<Row> data;
    data.reserve(static_cast<std::size_t>(rows));
    for (int i = 1; i <= rows; ++i) {
        data.push_back({std::int32_t(i), QStringLiteral("First%1").arg(i), QStringLiteral("Last%1").arg(i),
                        QStringLiteral("person%1@example.test").arg(i), QStringLiteral("+44 20 %1").arg(10000000 + i)});
    }
    server.Database().InsertRows(QStringLiteral("Bench"), QStringLiteral("dbo"), QStringLiteral("People"), data);
    data.clear();
    data.shrink_to_fit();
    // The heap the stand-in grows into while serving is touched now, before the clock: a server
    // that has been running has its memory already, and on a virtual machine the kernel's first
    // touch of each page (zeroed and mapped) took about a fifth of the stand-in's CPU. Large
    // blocks come from that heap too, and what is freed stays in it.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    const std::size_t room = static_cast<std::size_t>(rows) * 1024;
    if (char* heap = static_cast<char*>(std::malloc(room))) {
        for (std::size_t at = 0; at < room; at += 4096) heap[at] = 0;
        std::free(heap);
    }
    server.Start();
    const std::uint16_t port = server.Port();
    // Only what the server spends serving counts, not filling the table.
    const double cpuBefore = CpuSeconds();
    const long faultsBefore = MinorFaults();
    WriteAll(portOut, &port, sizeof port);
    char c;
    while (read(holdIn, &c, 1) > 0) {
    }
    const long peak = PeakKb();
    const double cpu = CpuSeconds() - cpuBefore;
    WriteAll(portOut, &peak, sizeof peak);
    WriteAll(portOut, &cpu, sizeof cpu);
    const long faults = MinorFaults() - faultsBefore;
    WriteAll(portOut, &faults, sizeof faults);
    server.Stop();
    _exit(0);
}

// The server process again, as a program started afresh with glibc's tunable that puts its heap
// on transparent huge pages: on a virtual machine each first touch of a 4 KiB page costs the
// stand-in microseconds, and it takes up hundreds of megabytes while serving. Only the stand-in
// runs so; the scramble's process keeps the system's defaults.
[[noreturn]] void ServeAfresh(int rows, int portOut, int holdIn) {
    const char* had = std::getenv("GLIBC_TUNABLES");
    const std::string tunables = std::string(had && *had ? std::string(had) + ":" : "") + "glibc.malloc.hugetlb=1";
    setenv("GLIBC_TUNABLES", tunables.c_str(), 1);
    const std::string r = std::to_string(rows), p = std::to_string(portOut), h = std::to_string(holdIn);
    execl("/proc/self/exe", "tarvelin-bench-scramble", "--serve", r.c_str(), p.c_str(), h.c_str(), nullptr);
    Serve(rows, portOut, holdIn);  // no fresh start: served as it is
}

struct Result {
    double Seconds = 0;
    double CpuSeconds = 0;  // the scramble process's own, user and system
    std::int64_t Rows = 0;
    long PeakKb = 0;
    bool Ok = false;
};

// The scramble process: schema, plan and run through the SQL service, as the application does.
[[noreturn]] void Scramble(std::uint16_t port, int batch, int resultOut) {
    Result result;
    try {
        Sql::SqlPasswords passwords(std::make_shared<MemoryStore>());
        Sql::SqlTarget target;
        target.Server = QStringLiteral("127.0.0.1,") + QString::number(port);
        target.Database = QStringLiteral("Bench");
        target.SignIn = Sql::SqlSignIn::SqlLogin;
        target.TrustServerCertificate = true;
        target.UserName = User;
        passwords.Set(target.Server, User, Password, false);
        Sql::SqlService sql(nullptr, passwords);

        auto columns = std::make_shared<Obscuron::TableScramble::ColumnMap>();
        columns->emplace(QStringLiteral("FirstName"),
                         Obscuron::ColumnScramble{.Rule = Obscuron::ScrambleRule::Fake, .Generator = QStringLiteral("first-name")});
        columns->emplace(QStringLiteral("LastName"),
                         Obscuron::ColumnScramble{.Rule = Obscuron::ScrambleRule::Fake, .Generator = QStringLiteral("last-name")});
        columns->emplace(QStringLiteral("Email"),
                         Obscuron::ColumnScramble{.Rule = Obscuron::ScrambleRule::Fake, .Generator = QStringLiteral("email")});
        columns->emplace(QStringLiteral("Phone"), Obscuron::ColumnScramble{.Rule = Obscuron::ScrambleRule::Mask, .Keep = 4});
        auto tables = std::make_shared<Obscuron::ScrambleOptions::TableMap>();
        tables->emplace(QStringLiteral("dbo.People"), Obscuron::TableScramble{columns});
        Obscuron::ScrambleOptions options;
        options.Tables = tables;
        options.Seed = 1;
        options.BatchSize = batch;

        const DateTime today = DateTime::FromParts(2026, 12, 16);
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = CpuSeconds();
        const auto schema = sql.ReadSchemaAsync(target, {});
        const auto plan = Obscuron::ScramblePlanner::Plan(schema, options, today);
        auto connection = sql.OpenAsync(target, {});
        const auto done = Obscuron::ScrambleRunner::RunAsync(*connection, schema, plan, options, 1, today, {}, {});
        result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        result.CpuSeconds = CpuSeconds() - cpuStart;
        result.Rows = done.empty() ? 0 : done.front().Rows;
        result.Ok = true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "scramble failed: %s\n", e.what());
    }
    result.PeakKb = PeakKb();
    WriteAll(resultOut, &result, sizeof result);
    _exit(result.Ok ? 0 : 1);
}

void BM_Scramble(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const int batch = static_cast<int>(state.range(1));
    for (auto _ : state) {
        const double loadBefore = Tarvelin::Benchmarks::LoadAverage();
        int portPipe[2];
        int holdPipe[2];
        int resultPipe[2];
        if (pipe(portPipe) != 0 || pipe(holdPipe) != 0 || pipe(resultPipe) != 0) {
            state.SkipWithError("no pipes");
            return;
        }
        const pid_t server = fork();
        if (server == 0) {
            close(portPipe[0]);
            close(holdPipe[1]);
            ServeAfresh(rows, portPipe[1], holdPipe[0]);
        }
        close(portPipe[1]);
        close(holdPipe[0]);
        std::uint16_t port = 0;
        if (!ReadAll(portPipe[0], &port, sizeof port)) {
            state.SkipWithError("the stand-in did not start");
            return;
        }
        const pid_t client = fork();
        if (client == 0) {
            close(resultPipe[0]);
            Scramble(port, batch, resultPipe[1]);
        }
        close(resultPipe[1]);
        Result result;
        const bool got = ReadAll(resultPipe[0], &result, sizeof result);
        close(holdPipe[1]);
        long serverPeak = 0;
        double serverCpu = 0;
        ReadAll(portPipe[0], &serverPeak, sizeof serverPeak);
        ReadAll(portPipe[0], &serverCpu, sizeof serverCpu);
        long serverFaults = 0;
        ReadAll(portPipe[0], &serverFaults, sizeof serverFaults);
        waitpid(client, nullptr, 0);
        waitpid(server, nullptr, 0);
        close(portPipe[0]);
        close(resultPipe[0]);
        if (!got || !result.Ok || result.Rows != rows) {
            state.SkipWithError("the scramble failed");
            return;
        }
        state.SetIterationTime(result.Seconds);
        state.counters["rows_per_s"] = static_cast<double>(rows) / result.Seconds;
        // Our rows per CPU-second, and how much of the whole run's CPU the stand-in took.
        state.counters["rows_per_cpu_s"] = static_cast<double>(rows) / result.CpuSeconds;
        state.counters["scramble_cpu_s"] = result.CpuSeconds;
        state.counters["server_cpu_s"] = serverCpu;
        state.counters["server_cpu_share"] = serverCpu / (serverCpu + result.CpuSeconds);
        state.counters["scramble_peak_MB"] = static_cast<double>(result.PeakKb) / 1024.0;
        state.counters["server_peak_MB"] = static_cast<double>(serverPeak) / 1024.0;
        // Pages the stand-in touched for the first time while serving (costly on a virtual machine).
        state.counters["server_page_faults"] = static_cast<double>(serverFaults);
        // Other work on the machine slows both processes; CPU seconds suffer less than wall time.
        state.counters["load_before"] = loadBefore;
        state.counters["load_after"] = Tarvelin::Benchmarks::LoadAverage();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--serve") Serve(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    const char* env = std::getenv("TARVELIN_SCRAMBLE_BENCH_ROWS");
    const int rows = env ? std::atoi(env) : 1'000'000;
    for (int batch : {500, 5'000, 50'000}) {
        benchmark::RegisterBenchmark("Scramble", BM_Scramble)
            ->Args({rows, batch})
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    }
    // A tenth and a hundredth of the table at the default page size: the scramble's peak must
    // not grow with the table.
    for (int part : {10, 100}) {
        benchmark::RegisterBenchmark("Scramble", BM_Scramble)
            ->Args({rows / part, 5'000})
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
