// Our protocol client beside FreeTDS, a client no one here wrote, on the same rows of the same
// stand-in over loopback TLS: reading 200,000 rows of (int, nvarchar(50), datetime2,
// decimal(18,2)) with our Reader and with db-lib (libsybdb), and bulk-loading them from one text
// file with our loader program (tarvelin-bench-bulk-load-text) and with freebcp. The stand-in runs
// in a process of its own, so the CPU time counted is the client's alone.
//
// Like with like: reads are timed in this process for both clients; bulk loads are timed as whole
// child processes for both, from start to exit, each parsing the same text file into the
// destination's types and loading it in one batch. The clients take turns round by round and each
// figure is given as min, median and max over the rounds, with the machine's load. Our
// WriteToServer alone, in this process with the values already built, is given apart and
// labelled so.
//
// TARVELIN_SIDE_BY_SIDE_ROWS sets the row count (default 200,000), TARVELIN_SIDE_BY_SIDE_ROUNDS
// the rounds per client (default 7).
#include "BenchMachine.h"
#include "sql-server-stand-in/SqlType.h"
#include "sql-server-stand-in/StandInServer.h"
#include "sql-server-stand-in/TestCertificates.h"
#include "tds/BulkCopy.h"
#include "tds/Command.h"
#include "tds/Connection.h"
#include "tds/Reader.h"

#include <benchmark/benchmark.h>

#include <sybdb.h>
#include <sybfront.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>
#include <cstdlib>
#include <ctime>
#include <functional>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Tarvelin;
using namespace Tarvelin::StandIn;

namespace {

const QString User = QStringLiteral("bench");
const QString Password = QStringLiteral("B3nch!pw");
const QString Select = QStringLiteral("SELECT Id, Name, Changed, Amount FROM dbo.Reads");

int EnvInt(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : fallback;
}

Row MakeRow(int i) {
    return {std::int32_t(i), QStringLiteral("Customer name %1").arg(i),
            DateTime::FromParts(2026, 1 + i % 12, 1 + i % 28, i % 24, i % 60, i % 60),
            Decimal::FromParts(i % 7 == 0, static_cast<Decimal::UInt128>(i) * 37 + 5, 2)};
}

std::vector<ColumnDef> Columns() {
    return {{QStringLiteral("Id"), SqlType::Of(SqlTypeKind::Int), false},
            {QStringLiteral("Name"), *SqlType::Parse(QStringLiteral("nvarchar(50)")), true},
            {QStringLiteral("Changed"), *SqlType::Parse(QStringLiteral("datetime2(7)")), true},
            {QStringLiteral("Amount"), *SqlType::Parse(QStringLiteral("decimal(18,2)")), true}};
}

// The server process: the table to read and the empty one to load, until the parent closes the pipe.
[[noreturn]] void Serve(int rows, int portOut, int holdIn) {
    StandInOptions options;
    options.Certificate = TestCertificates::Generate().Trusted;
    options.Logins = {{User, Password, QStringLiteral("Bench")}};
    StandInServer server(options);
    server.Database().CreateDatabase(QStringLiteral("Bench"));
    for (const QString& name : {QStringLiteral("Reads"), QStringLiteral("Loads")}) {
        TableDef table;
        table.Name = name;
        table.Columns = Columns();
        server.Database().CreateTable(QStringLiteral("Bench"), table);
    }
    std::vector<Row> data;
    data.reserve(static_cast<std::size_t>(rows));
    for (int i = 1; i <= rows; ++i) data.push_back(MakeRow(i));
    server.Database().InsertRows(QStringLiteral("Bench"), QStringLiteral("dbo"), QStringLiteral("Reads"), data);
    data.clear();
    server.Start();
    const std::uint16_t port = server.Port();
    if (write(portOut, &port, sizeof port) != sizeof port) _exit(1);
    char c;
    while (read(holdIn, &c, 1) > 0) {
    }
    server.Stop();
    _exit(0);
}

struct Spread {
    double Min = 0, Median = 0, Max = 0;
};

Spread SpreadOf(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.front(), median, values.back()};
}

void Report(benchmark::State& state, const std::string& name, const std::vector<double>& values, double scale) {
    std::vector<double> scaled;
    for (double v : values) scaled.push_back(v * scale);
    const Spread s = SpreadOf(std::move(scaled));
    state.counters[name + "_min"] = s.Min;
    state.counters[name + "_median"] = s.Median;
    state.counters[name + "_max"] = s.Max;
}

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double ChildrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& v) { return static_cast<double>(v.tv_sec) + static_cast<double>(v.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::unique_ptr<Tds::Connection> Open(std::uint16_t port) {
    auto connection = std::make_unique<Tds::Connection>(Tds::ConnectionString::Parse(
        QStringLiteral("Data Source=127.0.0.1,%1;Initial Catalog=Bench;Encrypt=True;TrustServerCertificate=True").arg(port)));
    connection->SetCredential(Tds::SqlCredential{User, Password});
    connection->Open();
    return connection;
}

// Our client: every value of every row, as the scrambler's reader takes them.
int64_t ReadOurs(std::uint16_t port) {
    auto connection = Open(port);
    Tds::Command command(*connection, Select);
    command.TimeoutSeconds = 0;
    auto reader = command.ExecuteReader();
    int64_t rows = 0;
    while (reader->Read()) {
        for (int i = 0; i < 4; ++i) benchmark::DoNotOptimize(&reader->GetValue(i));
        ++rows;
    }
    reader->Close();
    return rows;
}

int IgnoreMessage(DBPROCESS*, DBINT, int, int, char*, char*, char*, int) { return 0; }
int ReportError(DBPROCESS*, int, int, int, char* text, char*) {
    std::fprintf(stderr, "db-lib: %s\n", text);
    return INT_CANCEL;
}

// db-lib: every column's data of every row, as a db-lib program reads them.
int64_t ReadDbLib() {
    LOGINREC* login = dblogin();
    DBSETLUSER(login, User.toUtf8().constData());
    DBSETLPWD(login, Password.toUtf8().constData());
    DBSETLAPP(login, "bench");
    DBSETLDBNAME(login, "Bench");
    DBPROCESS* process = dbopen(login, "standin");
    dbloginfree(login);
    if (!process) return -1;
    int64_t rows = 0;
    dbcmd(process, Select.toUtf8().constData());
    if (dbsqlexec(process) == SUCCEED) {
        while (dbresults(process) == SUCCEED) {
            while (dbnextrow(process) != NO_MORE_ROWS) {
                for (int i = 1; i <= 4; ++i) {
                    benchmark::DoNotOptimize(dbdata(process, i));
                    benchmark::DoNotOptimize(dbdatlen(process, i));
                }
                ++rows;
            }
        }
    }
    dbclose(process);
    return rows;
}

class RowList : public Tds::BulkRowSource {
public:
    explicit RowList(int rows) : rows_(rows) {}
    int FieldCount() const override { return 4; }
    QString GetName(int ordinal) const override { return Columns()[static_cast<size_t>(ordinal)].Name; }
    CellKind GetFieldType(int ordinal) const override { return KindOf(current_[static_cast<size_t>(ordinal)]); }
    bool Read() override {
        if (next_ > rows_) return false;
        current_ = MakeRow(next_++);
        return true;
    }
    CellValue GetValue(int ordinal) const override { return current_[static_cast<size_t>(ordinal)]; }

private:
    int rows_;
    int next_ = 1;
    Row current_;
};

void EmptyLoads(std::uint16_t port) {
    auto connection = Open(port);
    Tds::Command(*connection, QStringLiteral("DELETE FROM dbo.Loads")).ExecuteNonQuery();
}

// Our WriteToServer alone, in this process, with every value already built.
int64_t WriteOurs(std::uint16_t port, int rows) {
    auto connection = Open(port);
    Tds::BulkCopy copy(*connection, Tds::BulkCopyOptions::Default, nullptr);
    copy.DestinationTableName = QStringLiteral("dbo.Loads");
    copy.TimeoutSeconds = 0;
    RowList source(rows);
    return copy.WriteToServer(source);
}

// Runs a program to its exit with its output dropped; its CPU time, user and system, or a
// negative number when it failed.
double RunChild(const std::vector<std::string>& args) {
    const double before = ChildrenCpuSeconds();
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int devNull = ::open("/dev/null", O_WRONLY);
        if (devNull >= 0) dup2(devNull, STDOUT_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const double cpu = ChildrenCpuSeconds() - before;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? cpu : -1;
}

std::string RowFile(const QTemporaryDir& dir) { return dir.filePath(QStringLiteral("rows.txt")).toStdString(); }

// Our loader program, found beside this one.
std::string LoaderPath() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "tarvelin-bench-bulk-load-text";
    self[n] = 0;
    std::string path(self);
    return path.substr(0, path.rfind('/') + 1) + "tarvelin-bench-bulk-load-text";
}

// The whole of our loader's process on the text file.
double LoadOursFromText(const QTemporaryDir& dir, std::uint16_t port) {
    return RunChild({LoaderPath(), RowFile(dir), std::to_string(port), User.toStdString(), Password.toStdString(), "Bench",
                     "dbo.Loads"});
}

// The whole of freebcp's process in character mode on the same file, in one batch as ours.
double LoadFreeBcp(const QTemporaryDir& dir) {
    return RunChild({"freebcp", "Bench.dbo.Loads", "in", RowFile(dir), "-c", "-S", "standin", "-U", User.toStdString(), "-P",
                     Password.toStdString()});
}

int64_t CountLoads(std::uint16_t port) {
    auto connection = Open(port);
    // The stand-in knows no COUNT: the rows are read back.
    Tds::Command count(*connection, QStringLiteral("SELECT Id, Name, Changed, Amount FROM dbo.Loads"));
    count.TimeoutSeconds = 0;
    auto reader = count.ExecuteReader();
    int64_t rows = 0;
    while (reader->Read()) ++rows;
    reader->Close();
    return rows;
}

struct Server {
    pid_t Pid = -1;
    int Hold = -1;
    std::uint16_t Port = 0;
};

Server StartServer(int rows) {
    int portPipe[2];
    int holdPipe[2];
    if (pipe(portPipe) != 0 || pipe(holdPipe) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(portPipe[0]);
        close(holdPipe[1]);
        Serve(rows, portPipe[1], holdPipe[0]);
    }
    close(portPipe[1]);
    close(holdPipe[0]);
    Server server{pid, holdPipe[1], 0};
    if (read(portPipe[0], &server.Port, sizeof server.Port) != sizeof server.Port) server.Port = 0;
    close(portPipe[0]);
    return server;
}

void StopServer(const Server& server) {
    close(server.Hold);
    waitpid(server.Pid, nullptr, 0);
}

// freetds.conf naming the stand-in "standin", TLS required; HOME keeps a user's own file out.
void ConfigureFreeTds(const QTemporaryDir& dir, std::uint16_t port) {
    QFile conf(dir.filePath(QStringLiteral("freetds.conf")));
    if (conf.open(QIODevice::WriteOnly)) {
        conf.write(QStringLiteral("[global]\n\ttds version = 7.4\n\tencryption = require\n\tclient charset = UTF-8\n"
                                  "[standin]\n\thost = 127.0.0.1\n\tport = %1\n")
                       .arg(port)
                       .toUtf8());
    }
    setenv("FREETDSCONF", conf.fileName().toUtf8().constData(), 1);
    setenv("HOME", dir.path().toUtf8().constData(), 1);
    unsetenv("TDSVER");
}

void WriteRowFile(const QTemporaryDir& dir, int rows) {
    QFile file(dir.filePath(QStringLiteral("rows.txt")));
    if (!file.open(QIODevice::WriteOnly)) return;
    for (int i = 1; i <= rows; ++i) {
        const Row row = MakeRow(i);
        file.write(QStringLiteral("%1\t%2\t%3\t%4\n")
                       .arg(std::get<std::int32_t>(row[0]))
                       .arg(std::get<QString>(row[1]), std::get<DateTime>(row[2]).ToString(QStringLiteral("yyyy-MM-dd HH:mm:ss.fffffff")),
                            std::get<Decimal>(row[3]).ToString())
                       .toUtf8());
    }
}

void SideBySide(benchmark::State& state) {
    const int rows = EnvInt("TARVELIN_SIDE_BY_SIDE_ROWS", 200'000);
    const int rounds = EnvInt("TARVELIN_SIDE_BY_SIDE_ROUNDS", 7);
    const bool load = state.range(0) == 1;
    QTemporaryDir dir;
    const Server server = StartServer(rows);
    if (server.Port == 0) {
        state.SkipWithError("the stand-in did not start");
        return;
    }
    ConfigureFreeTds(dir, server.Port);
    if (load) WriteRowFile(dir, rows);
    dbinit();
    dberrhandle(ReportError);
    dbmsghandle(IgnoreMessage);
    std::vector<double> ours, theirs, ratios, inProcess, loads;
    QString failed;
    // Each side's turn, the server emptied before a load and the rows counted after it.
    auto loadTurn = [&](auto run, const char* side) {
        EmptyLoads(server.Port);
        const double cpu = run();
        if (cpu < 0 || CountLoads(server.Port) != rows) failed = QString::fromLatin1(side) + QStringLiteral(" did not load every row");
        return cpu;
    };
    for (auto _ : state) {
        for (int round = 0; round < rounds && failed.isEmpty(); ++round) {
            loads.push_back(Tarvelin::Benchmarks::LoadAverage());
            double mine = 0, other = 0;
            // Who goes first alternates, so neither side always runs on a warmer machine.
            for (int turn = 0; turn < 2; ++turn) {
                const bool oursNow = (round + turn) % 2 == 0;
                if (load && oursNow) mine = loadTurn([&] { return LoadOursFromText(dir, server.Port); }, "our loader");
                if (load && !oursNow) other = loadTurn([&] { return LoadFreeBcp(dir); }, "freebcp");
                if (!load && oursNow) {
                    const double start = ProcessCpuSeconds();
                    if (ReadOurs(server.Port) != rows) failed = QStringLiteral("our reader did not read every row");
                    mine = ProcessCpuSeconds() - start;
                }
                if (!load && !oursNow) {
                    const double start = ProcessCpuSeconds();
                    if (ReadDbLib() != rows) failed = QStringLiteral("db-lib did not read every row");
                    other = ProcessCpuSeconds() - start;
                }
            }
            ours.push_back(mine);
            theirs.push_back(other);
            ratios.push_back(mine / other);
            if (load) {
                EmptyLoads(server.Port);
                const double start = ProcessCpuSeconds();
                if (WriteOurs(server.Port, rows) != rows) failed = QStringLiteral("WriteToServer did not load every row");
                inProcess.push_back(ProcessCpuSeconds() - start);
            }
        }
        state.SetIterationTime(SpreadOf(ours).Median);
    }
    dbexit();
    StopServer(server);
    if (!failed.isEmpty()) {
        state.SkipWithError(failed.toStdString().c_str());
        return;
    }
    const double perRow = 1e6 / rows;
    Report(state, load ? "ours_process_us_per_row" : "ours_us_per_row", ours, perRow);
    Report(state, load ? "freebcp_process_us_per_row" : "dblib_us_per_row", theirs, perRow);
    // The ratio of each round, and of the two medians.
    Report(state, "ratio_per_round", ratios, 1);
    state.counters["ratio_of_medians"] = SpreadOf(ours).Median / SpreadOf(theirs).Median;
    if (load) Report(state, "ours_in_process_WriteToServer_us_per_row", inProcess, perRow);
    Report(state, "load", loads, 1);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("Read/ours_vs_dblib", SideBySide)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BulkLoad/ours_vs_freebcp", SideBySide)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
