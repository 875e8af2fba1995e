// The assistant panel on show while a long answer streams in: answers of 4 KB, 16 KB and 1 MB of
// prose with code spans and code blocks, handed on in pieces of 12 and 100 characters as fast as
// the provider clients read a received body. For each, the longest time the UI thread's event
// loop was held up (the aim: under 50 ms), the frames drawn meanwhile and the time until the
// whole answer is on show; then how soon Stop ends a 1 MB answer that is still being shown.
// Each case runs several times, interleaved; min, median and max, and the machine's load.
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
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

// Hands the answer on in pieces of a fixed size, as a provider client does while it reads a body
// that has arrived whole, and gives it back as the reply.
class PieceProvider : public IAssistantProvider {
public:
    QString Answer;
    qsizetype PieceSize = 100;

    AssistantReply AskAsync(const AssistantSettings&, const QString&, const QString&, const std::vector<AssistantMessage>&,
                            const std::vector<AssistantAction>&, const AssistantTextCallback& onText,
                            std::stop_token stop) override {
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
        text += QStringLiteral("Paragraph %1: the table `dbo.Person%1` holds names in `FirstName` and `LastName`, "
                               "and `Email` looks personal too, so the scramble gives each a fake value of the same "
                               "kind while keys and foreign keys stay as they are.\n\n")
                    .arg(i);
        if (i % 6 == 5) {
            text += QStringLiteral("```sql\nSELECT TOP (10) [FirstName], [LastName], [Email]\nFROM [dbo].[Person%1]\n"
                                   "WHERE [Email] LIKE N'%@example.com';\n```\n\n")
                        .arg(i);
        }
    }
    return text.left(size);
}



double Ms(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

struct Figures {
    std::vector<double> values;
    void Add(double v) { values.push_back(v); }
    QString Text() const {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return QStringLiteral("%1 / %2 / %3").arg(v.front(), 0, 'f', 1).arg(v[v.size() / 2], 0, 'f', 1).arg(v.back(), 0, 'f', 1);
    }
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
        double frames;
        double shownMs;
    };

    // Asks one question and waits until the answer is on show.
    Run Ask(const QString& answer, qsizetype pieces) {
        auto vm = std::make_unique<AssistantViewModel>(service_, [] { return AssistantContext{}; });
        std::unique_ptr<QQuickWindow> window = Show(*vm);
        provider_->Answer = answer;
        provider_->PieceSize = pieces;
        int frames = 0;
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, [&frames] { ++frames; });
        StallMeter meter;
        QElapsedTimer clock;
        meter.Start();
        clock.start();
        vm->setInput(QStringLiteral("Tell me everything."));
        vm->sendCommand()->execute();
        RunUntil([&] { return !vm->isBusy(); });
        const double shown = Ms(clock);
        const double stall = meter.StopMs();
        if (vm->MessageAt(1)->text() != answer) std::fprintf(stderr, "the answer on show is not the whole answer\n");
        return {stall, static_cast<double>(frames), shown};
    }

    // Presses Stop once the answer has begun to show; the time until the question has ended.
    double StopDuring(const QString& answer) {
        auto vm = std::make_unique<AssistantViewModel>(service_, [] { return AssistantContext{}; });
        std::unique_ptr<QQuickWindow> window = Show(*vm);
        provider_->Answer = answer;
        provider_->PieceSize = 100;
        vm->setInput(QStringLiteral("Tell me everything."));
        vm->sendCommand()->execute();
        RunUntil([&] { return vm->messages()->count() > 1 && !vm->MessageAt(1)->text().isEmpty(); });
        QElapsedTimer clock;
        clock.start();
        vm->askCancelCommand()->execute();
        RunUntil([&] { return !vm->isBusy(); });
        const double ended = Ms(clock);
        if (vm->errorText() != QStringLiteral("Stopped.")) std::fprintf(stderr, "Stop did not stop the question\n");
        return ended;
    }

private:
    std::unique_ptr<QQuickWindow> Show(AssistantViewModel& vm) {
        QQmlComponent component(&engine_);
        component.setData("import QtQuick\nimport Tarvelin.Assistant\n"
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
        qsizetype size;
        qsizetype pieces;
        Figures stall, frames, shown;
    };
    std::vector<Case> cases = {
        {"4 KB in 12-character pieces", 4 * 1024, 12, {}, {}, {}},
        {"4 KB in 100-character pieces", 4 * 1024, 100, {}, {}, {}},
        {"16 KB in 12-character pieces", 16 * 1024, 12, {}, {}, {}},
        {"16 KB in 100-character pieces", 16 * 1024, 100, {}, {}, {}},
        {"1 MB in 12-character pieces", 1024 * 1024, 12, {}, {}, {}},
        {"1 MB in 100-character pieces", 1024 * 1024, 100, {}, {}, {}},
    };
    const double loadBefore = Tarvelin::Benchmarks::LoadAverage();
    Bench bench;
    Figures stop;
    for (int repeat = 0; repeat < Repeats; ++repeat) {
        for (Case& c : cases) {
            const Bench::Run run = bench.Ask(AnswerOf(c.size), c.pieces);
            c.stall.Add(run.stallMs);
            c.frames.Add(run.frames);
            c.shown.Add(run.shownMs);
        }
        stop.Add(bench.StopDuring(AnswerOf(1024 * 1024)));
    }
    std::printf("Assistant panel on show, %s platform, %d runs each; min / median / max\n",
                qPrintable(QGuiApplication::platformName()), Repeats);
    std::printf("%-32s %-26s %-26s %s\n", "answer", "longest stall (ms)", "frames drawn", "whole answer on show (ms)");
    for (const Case& c : cases)
        std::printf("%-32s %-26s %-26s %s\n", c.name, qPrintable(c.stall.Text()), qPrintable(c.frames.Text()),
                    qPrintable(c.shown.Text()));
    std::printf("Stop pressed while a 1 MB answer shows, until the question ended (ms): %s\n", qPrintable(stop.Text()));
    std::printf("Load average (1 min) before: %.2f, after: %.2f\n", loadBefore, Tarvelin::Benchmarks::LoadAverage());
    return 0;
}
