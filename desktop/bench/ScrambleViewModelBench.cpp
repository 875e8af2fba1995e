// The scramble view on a large database: 5,000 tables of 20 columns in the SQL Server stand-in,
// read, listed, filtered, ticked and scrambled through the scramble view model as the screen
// drives it. Prints how long the user waits for each step and the longest time the UI thread's
// event loop was held up during the read and during a scramble (the aim: never over 50 ms).
// Steps that repeat (a tick, tick all, untick all, the read) run several times and print their
// least, median and greatest time, with the machine's load before and after, so two builds can
// be compared in one run on a shared machine.
#include "UiThreadStalls.h"
#include "Tarvelin.Obscuron.Desktop/Services/IObscuronWindows.h"
#include "Tarvelin.Obscuron.Desktop/Services/ObscuronServices.h"
#include "Tarvelin.Obscuron.Desktop/Services/ScrambleStore.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleChoicesViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleTableViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleViewModel.h"
#include "desktop-shell/SettingsStore.h"
#include "sql-server-stand-in/SqlType.h"
#include "sql-server-stand-in/StandInServer.h"
#include "sql-server-stand-in/TestCertificates.h"
#include "sql/FakeSecretStore.h"
#include "sql/SqlPasswords.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace Tarvelin;
using namespace Tarvelin::Obscuron::Desktop;

namespace {

using Tarvelin::Benchmarks::RunUntil;
using Tarvelin::Benchmarks::StallMeter;

constexpr int Tables = 5000;
constexpr int RowsPerTable = 3;

const char* const ColumnNames[20] = {"Id", "FirstName", "LastName", "Email", "Phone", "Street", "City",
                                     "Postcode", "Country", "BirthDate", "Salary", "Notes", "Comment", "Iban",
                                     "CreatedAt", "IsActive", "Score", "Code", "Status", "Reference"};

class Windows : public Services::IObscuronWindows {
public:
    QCoro::Task<> ShowPickDatabaseAsync(ViewModels::PickDatabaseViewModel&) override { co_return; }
    QCoro::Task<std::optional<Services::SqlPasswordAnswer>> AskPasswordAsync(QString, QString,
                                                                             std::optional<QString>) override {
        co_return std::nullopt;
    }
    QCoro::Task<> ShowScrambleAsync(ViewModels::ScrambleChoicesViewModel& model) override {
        model.setTyped(model.database());
        model.setBackUp(false);
        model.setReadAfter(true);
        model.setConfirmed(true);
        co_return;
    }
    QCoro::Task<std::optional<QString>> PickProjectAsync() override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> PickSaveProjectAsync(QString) override { co_return std::nullopt; }
};

double Ms(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

// "least / median / greatest" of the times, in milliseconds.
std::string Spread(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    char text[96];
    std::snprintf(text, sizeof text, "min %.2f / median %.2f / max %.2f ms (%zu runs)", times.front(),
                  times[times.size() / 2], times.back(), times.size());
    return text;
}

std::string Load() {
    std::ifstream file("/proc/loadavg");
    std::string line;
    std::getline(file, line);
    return line;
}

constexpr int Repeats = 15;
constexpr int ReadRepeats = 3;

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QTemporaryDir dir;

    StandIn::StandInOptions options;
    options.Certificate = StandIn::TestCertificates::Generate().Trusted;
    options.Logins = {{QStringLiteral("bench"), QStringLiteral("Bench!pw1"), QStringLiteral("Big")}};
    StandIn::StandInServer server(options);
    server.Database().CreateDatabase(QStringLiteral("Big"));
    for (int t = 0; t < Tables; ++t) {
        StandIn::TableDef table;
        table.Name = QStringLiteral("Table%1").arg(t, 4, 10, QLatin1Char('0'));
        for (int c = 0; c < 20; ++c) {
            table.Columns.push_back({QString::fromLatin1(ColumnNames[c]),
                                     *StandIn::SqlType::Parse(c == 0 ? QStringLiteral("int") : QStringLiteral("nvarchar(60)")),
                                     c != 0});
        }
        table.Keys = {{QStringLiteral("PK_%1").arg(table.Name), StandIn::KeyKind::PrimaryKey, {QStringLiteral("Id")}}};
        std::vector<StandIn::Row> rows;
        for (int r = 1; r <= RowsPerTable; ++r) {
            StandIn::Row row{std::int32_t(r)};
            for (int c = 1; c < 20; ++c) row.push_back(QStringLiteral("v%1-%2").arg(r).arg(c));
            rows.push_back(std::move(row));
        }
        server.Database().CreateTable(QStringLiteral("Big"), table);
        server.Database().InsertRows(QStringLiteral("Big"), QStringLiteral("dbo"), table.Name, rows);
    }
    server.Start();

    Sql::SqlPasswords passwords(std::make_shared<Sql::Testing::FakeSecretStore>());
    const Sql::SqlTarget target{QStringLiteral("127.0.0.1,%1").arg(server.Port()), QStringLiteral("Big"),
                                Sql::SqlSignIn::SqlLogin, true, QStringLiteral("bench")};
    passwords.Set(target.Server, QStringLiteral("bench"), QStringLiteral("Bench!pw1"), false);
    Tarvelin::Desktop::SettingsStore settings(dir.filePath(QStringLiteral("desktop.json")));
    Services::ScrambleStore store(dir.filePath(QStringLiteral("obscuron-desktop.json")));
    Windows windows;
    Services::ObscuronServices services(Services::ObscuronServices::Parts{
        .SqlFactory = Services::ObscuronServices::SqlServices(passwords),
        .Credential = [](std::stop_token) -> std::shared_ptr<Core::Identity::TokenCredential> { return nullptr; },
        .Settings = &settings,
        .Store = &store,
        .Windows = &windows,
        .Passwords = &passwords,
    });

    // Ten tables ticked, so the plan and the scramble have work.
    Obscuron::ScrambleOptions ticked;
    for (int t = 0; t < 10; ++t) {
        ticked = ViewModels::ScrambleViewModel::WithTable(ticked, QStringLiteral("dbo.Table%1").arg(t * 7, 4, 10, QLatin1Char('0')),
                                                          true, false);
    }
    ticked.Seed = 1;
    ViewModels::ScrambleViewModel model(services, Services::SavedScramble(target, ticked));

    // The read: the schema comes from the worker, then the rows are made and planned at once.
    StallMeter meter;
    qint64 schemaArrived = -1;
    QElapsedTimer clock;
    QObject::connect(model.TableList().RowList(), &QAbstractItemModel::rowsAboutToBeInserted, [&] {
        if (schemaArrived < 0) schemaArrived = clock.nsecsElapsed();
    });
    const std::string loadBefore = Load();
    std::vector<double> reads;
    std::vector<double> readStalls;
    double readMs = 0;
    for (int run = 0; run < ReadRepeats; ++run) {
        schemaArrived = -1;
        meter.Start();
        clock.start();
        model.readCommand()->execute();
        RunUntil([&] { return !model.readCommand()->isRunning(); });
        readMs = Ms(clock);
        reads.push_back(readMs);
        readStalls.push_back(meter.StopMs());
        if (model.Error()) {
            std::fprintf(stderr, "read failed: %s\n", qPrintable(*model.Error()));
            return 1;
        }
    }
    const double readStall = *std::max_element(readStalls.begin(), readStalls.end());

    // Apart: the list built from the schema already read (the part after the worker's answer).
    QElapsedTimer step;
    step.start();
    model.TableList().SetFilter(QStringLiteral("Table00"));
    const double filterMs = Ms(step);
    const int shownAfterFilter = model.TableList().ShownList()->count();
    step.start();
    model.TableList().SetFilter(QString());
    const double clearFilterMs = Ms(step);

    // One tick answers (the row and the saved options), then the plan follows; ticked and cleared
    // again, so every run starts from the same ten ticked tables.
    ViewModels::ScrambleTableViewModel* row = model.Tables()[3];
    std::vector<double> ticks;
    std::vector<double> planned;
    for (int run = 0; run < Repeats; ++run) {
        for (const bool tick : {true, false}) {
            const QString summaryBefore = model.Summary().value_or(QString());
            step.start();
            row->SetIsChecked(tick);
            ticks.push_back(Ms(step));
            RunUntil([&] { return model.Summary().value_or(QString()) != summaryBefore; });
            planned.push_back(Ms(step));
        }
    }
    const double tickMs = ticks.front();

    // Tick all and untick all of the 5,000, on the UI thread; the ten tables come back after.
    std::vector<double> tickAll;
    std::vector<double> untickAll;
    std::vector<double> tickAllStalls;
    const Obscuron::ScrambleOptions start = model.Scramble().Options;
    for (int run = 0; run < Repeats / 3; ++run) {
        meter.Start();
        step.start();
        model.SetAllTicked(true);
        tickAll.push_back(Ms(step));
        step.start();
        model.SetAllTicked(false);
        untickAll.push_back(Ms(step));
        QCoreApplication::processEvents();
        tickAllStalls.push_back(meter.StopMs());
    }
    model.Change(start);
    for (ViewModels::ScrambleTableViewModel* table : model.Tables()) {
        table->SetIsCheckedQuietly(start.Tables->count(table->Name()) > 0);
    }
    row->SetIsChecked(true);
    // The scramble runs the plan of the options in effect, which follows the tick from a worker.
    RunUntil([&] { return !model.planPending(); });

    meter.Start();
    step.start();
    model.scrambleCommand()->execute();
    RunUntil([&] { return !model.scrambleCommand()->isRunning(); });
    const double scrambleMs = Ms(step);
    const double scrambleStall = meter.StopMs();

    std::printf("tables                              %d x 20 columns, %d rows each\n", Tables, RowsPerTable);
    std::printf("read, worker to list ready          %.1f ms total read (%d rows listed)\n", readMs, model.TableList().RowList()->count());
    std::printf("  schema answer reached the UI at   %.1f ms\n", static_cast<double>(schemaArrived) / 1e6);
    std::printf("  longest UI stall during the read  %.1f ms (the list and the plan made from the schema)\n", readStall);
    std::printf("filter keystroke \"Table00\"          %.2f ms (%d rows shown)\n", filterMs, shownAfterFilter);
    std::printf("filter cleared                      %.2f ms\n", clearFilterMs);
    std::printf("one tick: save and plan             %.2f ms\n", tickMs);
    std::printf("one tick, until it answers          %s\n", Spread(ticks).c_str());
    std::printf("one tick, until the plan shows      %s\n", Spread(planned).c_str());
    std::printf("tick all of %d                    %s\n", Tables, Spread(tickAll).c_str());
    std::printf("untick all of %d                  %s\n", Tables, Spread(untickAll).c_str());
    std::printf("  longest UI stall in tick/untick   %s\n", Spread(tickAllStalls).c_str());
    std::printf("read of %d tables                 %s\n", Tables, Spread(reads).c_str());
    std::printf("  longest UI stall per read         %s\n", Spread(readStalls).c_str());
    std::printf("scramble of %d tables and re-read   %.1f ms: %s\n", 11, scrambleMs,
                qPrintable(model.Message().value_or(model.Error().value_or(QString()))));
    std::printf("  longest UI stall during it        %.1f ms\n", scrambleStall);
    std::printf("load (/proc/loadavg) before         %s\n", loadBefore.c_str());
    std::printf("load (/proc/loadavg) after          %s\n", Load().c_str());
    server.Stop();
    return 0;
}
