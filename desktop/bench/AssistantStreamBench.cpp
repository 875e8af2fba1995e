// The assistant panel on show while a long answer streams in: answers of 4 KB, 16 KB and 1 MB of
// prose with code spans and code blocks, one line of 200,000 characters, 256 KB, 1 MB and 5 MB of
// lines each with code spans and no blank line between them (one paragraph), and one code block of
// 2 MB, handed on in pieces of 12 and 100 characters as fast as the provider clients read a
// received body, or in one piece; and tool calls that end at once, from one with a long result to
// 500 of 1 KB. Each run goes on past the question's end: the conversation is scrolled to its end
// and measured until the last part is laid out and painted (no frame for a while). For each, the
// longest time the UI thread's event loop was held up (the aim: under 50 ms above the idle
// baseline) beside the same meter's figure for the panel sitting idle just before, in the same
// run, and the part of it from the scroll to the end on; the frames drawn; and the time until the
// last part was painted, with the times at which each quarter of a long answer was on show (a time
// that grows faster than the size shows in later quarters taking longer). Then how soon Stop ends
// a 1 MB answer that is still being shown, beside its own idle figure. Each case runs several
// times, interleaved; min, median and max, and the load.
#include "UiThreadStalls.h"
#include "BenchMachine.h"
#include "assistant-views/AssistantViewModel.h"
#include "desktop-shell/Views/DesktopPlatform.h"
#include "FakeSecretStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(Tarvelin_DesktopPlugin)
Q_IMPORT_QML_PLUGIN(Tarvelin_AssistantPlugin)

using namespace Tarvelin;
using namespace Tarvelin::Assistant;

namespace {

using Tarvelin::Benchmarks::RunUntil;
using Tarvelin::Benchmarks::StallMeter;

constexpr int Repeats = 5;
// The panel sits idle this long before each run, for the baseline.
constexpr int IdleMs = 300;
// No frame for this long after the scroll to the end: the last part is laid out and painted.
constexpr int QuietMs = 200;

// Hands the answer on in pieces of a fixed size, as a provider client does while it reads a body
// that has arrived whole, and gives it back as the reply.
// With Calls, the first request of a question asks for that many calls of list_tables with the
// arguments instead, and the answer comes once their results are in.
class PieceProvider : public IAssistantProvider {
public:
    QString Answer;
    qsizetype PieceSize = 100;
    int Calls = 0;
    QString Arguments;

    AssistantReply AskAsync(const AssistantSettings&, const QString&, const QString&,
                            const std::vector<AssistantMessage>& messages, const std::vector<AssistantAction>&,
                            const AssistantTextCallback& onText, std::stop_token stop) override {
        const bool resultsIn = std::any_of(messages.begin(), messages.end(),
                                           [](const AssistantMessage& m) { return m.Role == AssistantRole::Result; });
        if (Calls > 0 && !resultsIn) {
            std::vector<AssistantCall> calls;
            for (int i = 0; i < Calls; ++i)
                calls.push_back({QStringLiteral("c%1").arg(i), QStringLiteral("list_tables"), Arguments});
            return AssistantReply{QString(), QStringLiteral("bench-model"), 1, 1, QStringLiteral("tool_use"), false,
                                  SharedList<AssistantCall>(std::move(calls))};
        }
        for (qsizetype at = 0; at < Answer.size() && !stop.stop_requested(); at += PieceSize)
            onText(Answer.mid(at, PieceSize));
        return AssistantReply{Answer, QStringLiteral("bench-model"), 1, 1, QStringLiteral("end_turn"), false, std::nullopt};
    }
    std::vector<AssistantModel> ListModelsAsync(const AssistantSettings&, const QString&, std::stop_token) override {
        return {};
    }
};

// Paragraphs of prose with code spans, and now and then a fenced code block, up to the size.
QString AnswerOf(qsizetype size) {
    QString text;
    for (int i = 0; text.size() < size; ++i) {
        text += QStringLiteral(
                    "Paragraph %1: the table `dbo.Person%1` holds names in `FirstName` and `LastName`, "
                    "and `Email` looks personal too, so the scramble gives each a fake value of the same "
                    "kind while keys and foreign keys stay as they are.\n\n")
                    .arg(i);
        if (i % 6 == 5) {
            text += QStringLiteral(
                        "```sql\nSELECT TOP (10) [FirstName], [LastName], [Email]\nFROM [dbo].[Person%1]\n"
                        "WHERE [Email] LIKE N'%@example.com';\n```\n\n")
                        .arg(i);
        }
    }
    return text.left(size);
}

// Lines of prose each with code spans, without a blank line between them, up to the size: one
// paragraph however long.
QString SpanLinesOf(qsizetype size) {
    QString text;
    for (int i = 0; text.size() < size; ++i)
        text += QStringLiteral("Row %1: `dbo.Person%1` keeps `PersonId` and gets a fake `Email`.\n").arg(i);
    return text.left(size);
}

// One fenced code block of lines of SQL up to the size, closed at its end.
QString CodeOf(qsizetype size) {
    const QString end = QStringLiteral("\n```\n");
    QString text = QStringLiteral("```sql\n");
    for (int i = 0; text.size() < size - end.size(); ++i)
        text += QStringLiteral("UPDATE [dbo].[Person%1] SET [Email] = N'person%1@example.com' WHERE [PersonId] = %1;\n").arg(i);
    return text.left(size - end.size()) + end;
}

// The lines of a list_tables result, one a table.
QString TablesOf(int tables) {
    QString text;
    for (int i = 0; i < tables; ++i) text += QStringLiteral("dbo.T%1_Contact: 1,234 rows, 9 columns\n").arg(i, 5, 10, QChar(u'0'));
    return text;
}

// The arguments of a call that runs one statement, of about the size.
QString StatementArguments(qsizetype size) {
    QString sql;
    for (int i = 0; sql.size() < size - 12; ++i) sql += QStringLiteral("SELECT [Email] FROM [dbo].[Person%1]; ").arg(i);
    return QStringLiteral("{\"sql\":\"") + sql.left(size - 12) + QStringLiteral("\"}");
}

// Sentences with code spans on one line, without a line break, up to the size.
QString LineOf(qsizetype size) {
    QString text;
    for (int i = 0; text.size() < size; ++i)
        text += QStringLiteral("Column `Col%1` of `dbo.Wide` is kept as it is. ").arg(i);
    return text.left(size);
}

// The process's resident memory in MB.
double ResidentMb() {
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file) return -1;
    long size = 0, resident = 0;
    const int read = std::fscanf(file, "%ld %ld", &size, &resident);
    std::fclose(file);
    return read == 2 ? static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1e6 : -1;
}

double Ms(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

struct Figures {
    std::vector<double> values;
    void Add(double v) { values.push_back(v); }
    double Median() const {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    QString Text() const {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return QStringLiteral("%1 / %2 / %3").arg(v.front(), 0, 'f', 1).arg(v[v.size() / 2], 0, 'f', 1).arg(v.back(), 0, 'f', 1);
    }
};

// Runs the UI thread's events for a while.
void RunFor(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    RunUntil([&] { return clock.elapsed() >= milliseconds; });
}

// Tool calls of a question: how many, their arguments and the result each gives back.
struct ToolCalls {
    int count = 0;
    QString arguments;
    QString result;
};

// One panel on show over a conversation whose answers come from the piece provider.
class Bench {
public:
    Bench() {
        const QString settings = dir_.filePath(QStringLiteral("assistant.json"));
        AssistantSettingsStore(settings).Save(AssistantSettings{AssistantProvider::Anthropic, std::nullopt, QStringLiteral("m")});
        AssistantSecrets(store_).Set(AssistantProvider::Anthropic, QStringLiteral("sk-bench-key"));
        service_ = std::make_shared<const AssistantService>(AssistantSettingsStore(settings), AssistantSecrets(store_), provider_);
        Desktop::DesktopPlatform::PrepareEngine(engine_);
    }

    struct Run {
        double stallMs;
        double idleMs;
        double scrollMs;  // the longest stall from the scroll to the end on
        double frames;
        double paintedMs;
        double shownMb;    // the process's resident memory with the answer on show
        double clearedMb;  // and once the conversation was cleared
        // When a quarter, half, three quarters and all of the answer's text was on show (ms).
        std::array<double, 4> quartersMs;
    };

    // Asks one question, scrolls to the end once it has ended and waits until the last part is
    // painted; the idle baseline is taken with the same panel just before. Then clears the
    // conversation and notes the memory the process keeps.
    Run Ask(const QString& answer, qsizetype pieces, const ToolCalls& calls = {}) {
        const QString result = calls.result;
        std::optional<AssistantActions> actions;
        if (calls.count > 0) {
            actions = AssistantActions::Make(
                {{QStringLiteral("list_tables"), QStringLiteral("Lists the tables."), QStringLiteral("{\"type\":\"object\"}"), false}},
                [result](AssistantCall, std::stop_token) -> QCoro::Task<QString> { co_return result; });
        }
        auto vm = std::make_unique<AssistantViewModel>(
            service_, [] { return AssistantContext{}; },
            AssistantViewModel::CopyAction(), actions);
        std::unique_ptr<QQuickWindow> window = Show(*vm);
        provider_->Answer = answer;
        provider_->PieceSize = pieces;
        provider_->Calls = calls.count;
        provider_->Arguments = calls.arguments;
        const double idle = Idle();

        QElapsedTimer clock;
        int frames = 0;
        qint64 lastFrame = 0;
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, [&] {
            ++frames;
            lastFrame = clock.nsecsElapsed();
        });
        StallMeter meter;
        meter.Start();
        clock.start();
        std::array<double, 4> quarters{};
        std::size_t quarter = 0;
        vm->setInput(QStringLiteral("Tell me everything."));
        vm->sendCommand()->execute();
        RunUntil([&] {
            // The answer entry is the last one while it streams.
            const qsizetype shown = vm->MessageAt(vm->messages()->count() - 1)->text().size();
            while (quarter < quarters.size() && shown * 4 >= answer.size() * static_cast<qsizetype>(quarter + 1) &&
                   shown > 0)
                quarters[quarter++] = Ms(clock);
            return !vm->isBusy();
        });
        for (; quarter < quarters.size(); ++quarter) quarters[quarter] = Ms(clock);
        StallMeter scrollMeter;
        scrollMeter.Start();
        ScrollToEndAndSettle(*window, frames, lastFrame, clock);
        const double scroll = scrollMeter.StopMs();
        const double stall = meter.StopMs();
        if (vm->MessageAt(vm->messages()->count() - 1)->text() != answer)
            std::fprintf(stderr, "the answer on show is not the whole answer\n");
        const double shownMb = ResidentMb();
        vm->clearCommand()->execute();
        RunFor(QuietMs);
        // The application's event loop deletes what Clear let go; processEvents alone does not.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        RunFor(QuietMs);
        return {stall, idle, scroll, static_cast<double>(frames), static_cast<double>(lastFrame) / 1e6, shownMb,
                ResidentMb(), quarters};
    }

    // Presses Stop once the answer has begun to show; the time until the question has ended, and
    // the idle baseline of the same panel just before.
    std::pair<double, double> StopDuring(const QString& answer) {
        auto vm = std::make_unique<AssistantViewModel>(service_, [] { return AssistantContext{}; });
        std::unique_ptr<QQuickWindow> window = Show(*vm);
        provider_->Answer = answer;
        provider_->PieceSize = 100;
        provider_->Calls = 0;
        const double idle = Idle();
        vm->setInput(QStringLiteral("Tell me everything."));
        vm->sendCommand()->execute();
        RunUntil([&] { return vm->messages()->count() > 1 && !vm->MessageAt(1)->text().isEmpty(); });
        QElapsedTimer clock;
        clock.start();
        vm->askCancelCommand()->execute();
        RunUntil([&] { return !vm->isBusy(); });
        const double ended = Ms(clock);
        if (vm->errorText() != QStringLiteral("Stopped.")) std::fprintf(stderr, "Stop did not stop the question\n");
        return {ended, idle};
    }

private:
    // The longest stall while the panel on show does nothing.
    static double Idle() {
        StallMeter meter;
        meter.Start();
        RunFor(IdleMs);
        return meter.StopMs();
    }

    // Scrolls the conversation to its end, as a reader of the answer does, draws a frame after
    // it and waits until no frame has come for QuietMs: the end is laid out and painted.
    static void ScrollToEndAndSettle(QQuickWindow& window, const int& frames, const qint64& lastFrame,
                                     const QElapsedTimer& clock) {
        auto* conversation = window.findChild<QQuickItem*>(QStringLiteral("Conversation"));
        if (!conversation || !QMetaObject::invokeMethod(conversation, "positionViewAtEnd")) {
            std::fprintf(stderr, "the conversation could not be scrolled to its end\n");
            std::exit(1);
        }
        const int before = frames;
        window.update();
        RunUntil([&] { return frames > before && clock.nsecsElapsed() - lastFrame >= QuietMs * qint64(1000000); });
    }

    std::unique_ptr<QQuickWindow> Show(AssistantViewModel& vm) {
        QQmlComponent component(&engine_);
        component.setData(
            "import QtQuick\nimport Tarvelin.Assistant\n"
            "Window { id: host; width: 460; height: 720; property AssistantViewModel assistant\n"
            "  AssistantPanel { anchors.fill: parent; assistant: host.assistant } }\n",
            QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("PanelHost.qml"))));
        std::unique_ptr<QObject> made(component.createWithInitialProperties({{QStringLiteral("assistant"), QVariant::fromValue(&vm)}}));
        if (!made) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            std::exit(1);
        }
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(made.release()));
        window->show();
        bool exposed = false;
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, [&exposed] { exposed = true; });
        RunUntil([&] { return exposed; });
        return window;
    }

    QTemporaryDir dir_;
    std::shared_ptr<Testing::FakeSecretStore> store_ = std::make_shared<Testing::FakeSecretStore>();
    std::shared_ptr<PieceProvider> provider_ = std::make_shared<PieceProvider>();
    std::shared_ptr<const AssistantService> service_;
    QQmlEngine engine_;
};

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir home;
    ::setenv("XDG_DATA_HOME", home.path().toLocal8Bit().constData(), 1);
    ::setenv("XDG_CONFIG_HOME", home.path().toLocal8Bit().constData(), 1);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("tarvelin-bench"));
    Desktop::DesktopPlatform::Prepare(application);

    struct Case {
        const char* name;
        QString answer;
        qsizetype pieces;
        ToolCalls calls = {};
        Figures stall, idle, above, scroll, frames, painted, shownMb, clearedMb;
        std::array<Figures, 4> quarters;
    };
    std::vector<Case> cases = {
        {"4 KB in 12-character pieces", AnswerOf(4 * 1024), 12},
        {"4 KB in 100-character pieces", AnswerOf(4 * 1024), 100},
        {"16 KB in 12-character pieces", AnswerOf(16 * 1024), 12},
        {"16 KB in 100-character pieces", AnswerOf(16 * 1024), 100},
        {"1 MB in 12-character pieces", AnswerOf(1024 * 1024), 12},
        {"1 MB in 100-character pieces", AnswerOf(1024 * 1024), 100},
        {"a 200,000-character line, 100-char pieces", LineOf(200000), 100},
        {"256 KB span lines, no blank, 100-char pieces", SpanLinesOf(256 * 1024), 100},
        {"1 MB span lines, no blank, 100-char pieces", SpanLinesOf(1024 * 1024), 100},
        {"1 MB span lines, no blank, in one piece", SpanLinesOf(1024 * 1024), 1024 * 1024},
        {"5 MB span lines, no blank, 100-char pieces", SpanLinesOf(5 * 1024 * 1024), 100},
        {"2 MB code block, 100-char pieces", CodeOf(2 * 1024 * 1024), 100},
        {"a call whose result has 2,000 lines", QStringLiteral("Done."), 100, {1, QStringLiteral("{}"), TablesOf(2000)}},
        {"a call whose result has 5,000 lines", QStringLiteral("Done."), 100, {1, QStringLiteral("{}"), TablesOf(5000)}},
        {"a call whose result has 20,000 lines", QStringLiteral("Done."), 100, {1, QStringLiteral("{}"), TablesOf(20000)}},
        {"50 calls of 100 KB arguments and results", QStringLiteral("Done."), 100, {50, QStringLiteral("{\"sql\":\"") + QString(100 * 1024, u'x') + QStringLiteral("\"}"), TablesOf(100 * 1024 / 40)}},
        {"500 calls of 1 KB arguments and results", QStringLiteral("Done."), 100, {500, StatementArguments(1024), TablesOf(1024 / 40)}},
    };
    // TARVELIN_STREAM_BENCH_CASES picks cases by a part of their name, TARVELIN_STREAM_BENCH_RUNS
    // sets the runs of each.
    if (const char* wanted = std::getenv("TARVELIN_STREAM_BENCH_CASES")) {
        const QString part = QString::fromLocal8Bit(wanted);
        std::erase_if(cases, [&](const Case& c) { return !QString::fromLatin1(c.name).contains(part); });
    }
    const int repeats = std::getenv("TARVELIN_STREAM_BENCH_RUNS") ? std::max(1, std::atoi(std::getenv("TARVELIN_STREAM_BENCH_RUNS")))
                                                                  : Repeats;
    const double loadBefore = Tarvelin::Benchmarks::LoadAverage();
    Bench bench;
    Figures stop, stopIdle;
    const QString stopAnswer = AnswerOf(1024 * 1024);
    for (int repeat = 0; repeat < repeats; ++repeat) {
        for (Case& c : cases) {
            const Bench::Run run = bench.Ask(c.answer, c.pieces, c.calls);
            c.stall.Add(run.stallMs);
            c.idle.Add(run.idleMs);
            c.above.Add(run.stallMs - run.idleMs);
            c.scroll.Add(run.scrollMs);
            c.frames.Add(run.frames);
            c.painted.Add(run.paintedMs);
            c.shownMb.Add(run.shownMb);
            c.clearedMb.Add(run.clearedMb);
            for (std::size_t q = 0; q < c.quarters.size(); ++q) c.quarters[q].Add(run.quartersMs[q]);
        }
        const auto [ended, idle] = bench.StopDuring(stopAnswer);
        stop.Add(ended);
        stopIdle.Add(idle);
    }
    std::printf("Assistant panel on show, %s platform, %d runs each; min / median / max\n",
                qPrintable(QGuiApplication::platformName()), repeats);
    std::printf(
        "Each run lasts until the conversation, scrolled to its end, has drawn no frame for %d ms; the idle\n"
        "baseline is the same meter over %d ms with the panel on show and nothing to do, just before;\n"
        "the stall above it is what the answer adds.\n",
        QuietMs, IdleMs);
    std::printf("%-46s %-20s %-20s %-20s %-20s %-20s %-26s %-20s %s\n", "answer", "longest stall (ms)",
                "idle baseline (ms)", "stall above idle (ms)", "of it at the scroll", "frames drawn",
                "last part painted (ms)", "memory on show (MB)", "after Clear (MB)");
    for (const Case& c : cases)
        std::printf("%-46s %-20s %-20s %-20s %-20s %-20s %-26s %-20s %s\n", c.name, qPrintable(c.stall.Text()),
                    qPrintable(c.idle.Text()), qPrintable(c.above.Text()), qPrintable(c.scroll.Text()),
                    qPrintable(c.frames.Text()), qPrintable(c.painted.Text()), qPrintable(c.shownMb.Text()),
                    qPrintable(c.clearedMb.Text()));
    std::printf("Each quarter of a long answer on show, from the question (ms; medians, and the time each quarter took):\n");
    for (const Case& c : cases) {
        if (c.answer.size() < 1024 * 1024) continue;
        QString line;
        double before = 0;
        for (const Figures& q : c.quarters) {
            line += QStringLiteral("  %1 (+%2)").arg(q.Median(), 0, 'f', 0).arg(q.Median() - before, 0, 'f', 0);
            before = q.Median();
        }
        std::printf("%-46s%s\n", c.name, qPrintable(line));
    }
    // The time a long answer takes against its size: 5 MB beside 1 MB of the same lines.
    const auto named = [&](const char* name) -> const Case* {
        const auto found = std::find_if(cases.begin(), cases.end(), [&](const Case& c) { return std::strcmp(c.name, name) == 0; });
        return found == cases.end() ? nullptr : &*found;
    };
    const Case* one = named("1 MB span lines, no blank, 100-char pieces");
    const Case* five = named("5 MB span lines, no blank, 100-char pieces");
    if (one && five)
        std::printf("5 MB of span lines took %.2f times as long as 1 MB (medians of the time until the last part was painted)\n",
                    five->painted.Median() / one->painted.Median());
    std::printf("Stop pressed while a 1 MB answer shows, until the question ended (ms): %s; idle baseline (ms): %s\n",
                qPrintable(stop.Text()), qPrintable(stopIdle.Text()));
    std::printf("Load average (1 min) before: %.2f, after: %.2f\n", loadBefore, Tarvelin::Benchmarks::LoadAverage());
    return 0;
}
