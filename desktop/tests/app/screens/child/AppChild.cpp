// The application as a process of its own, for the tests of how it ends: the program's own
// start-up (the configured application, the composition root, the event loop, then the wait for
// the workers) with one scripted step of a user in between, driven by real mouse events. The
// first argument names the step; Qt gets the rest. Each stage reached is printed on a line of its
// own, so a test that sees the process hang can tell where. A step that leaves work under way
// waits, once it printed its stage, for the test to write "close" to its standard input.
//   pop-out            shows the assistant, pops it out into its window, then closes the main window.
//   quit-while-reading clicks the first database of the list, which reads it, and closes the main
//                      window when told, the read still under way.
//   quit-while-previewing  reads it, ticks every table, picks the last one, previews it and closes
//                      the main window when told, the preview still under way.
#include "QmlHarness.h"

#include "Tarvelin.Obscuron.Desktop/App/App.h"
#include "Tarvelin.Obscuron.Desktop/App/Program.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/MainViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleViewModel.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <unistd.h>
#include <vector>

Q_IMPORT_QML_PLUGIN(Tarvelin_DesktopPlugin)
Q_IMPORT_QML_PLUGIN(Tarvelin_AssistantPlugin)
Q_IMPORT_QML_PLUGIN(Tarvelin_Obscuron_DesktopPlugin)

namespace {

using namespace Tarvelin::Obscuron::Desktop;

void Say(const char* stage) {
    std::printf("%s\n", stage);
    std::fflush(stdout);
}

using Tarvelin::Desktop::Testing::QmlHarness;

// The shown item with the name, clicked; false when there is none.
bool Click(QQuickWindow* window, const QString& name) {
    QQuickItem* item = QmlHarness::FindShownNamed(window, name);
    if (!item) return false;
    QmlHarness::Click(item);
    return true;
}

bool Click(QQuickItem* item) {
    if (!item || !item->isVisible()) return false;
    QmlHarness::Click(item);
    return true;
}

// Whether the test wrote "close" to the standard input; waits for it as long as the test runs.
bool ToldToClose() {
    QSocketNotifier input(0, QSocketNotifier::Read);
    QByteArray said;
    QObject::connect(&input, &QSocketNotifier::activated, &input, [&] {
        char buffer[64];
        const ssize_t got = ::read(0, buffer, sizeof buffer);
        if (got <= 0) input.setEnabled(false);
        else said.append(buffer, got);
    });
    QmlHarness::WaitFor([&] { return said.contains("close\n") || !input.isEnabled(); }, 120000);
    return said.contains("close\n");
}

// Each returns false when a stage was not reached; the window is then left open, so the test
// sees a process that does not end and the last stage printed.
bool PopOut(App& app) {
    QQuickWindow* main = app.MainWindow();
    if (!Click(main, QStringLiteral("AssistantToggle"))) return false;
    QQuickItem* popOut = nullptr;
    if (!QmlHarness::WaitFor([&] { return (popOut = QmlHarness::FindShownNamed(main, QStringLiteral("PopOutButton"))) != nullptr; }))
        return false;
    // The dock opens with a transition: the click lands where the button comes to rest.
    if (!QmlHarness::WaitUntilStill(popOut)) return false;
    Click(popOut);
    if (!QmlHarness::WaitFor([] { return QmlHarness::VisibleWindowNamed(QStringLiteral("AssistantWindow")) != nullptr; })) return false;
    Say("popped-out");
    return true;
}

bool AwaitBusyThenHold(App& app, const char* stage) {
    ViewModels::MainViewModel* model = app.Main();
    if (!QmlHarness::WaitFor([&] { return model->Current() && model->Current()->isBusy(); })) return false;
    Say(stage);
    // The test tells once the work has reached the server and is blocked there.
    return ToldToClose() && model->Current() && model->Current()->isBusy();
}

// Clicks the first saved scramble once the list shows it, which starts reading its database.
bool OpenFirstScramble(App& app) {
    QQuickWindow* main = app.MainWindow();
    QQuickItem* list = QmlHarness::Find(main, QStringLiteral("ScrambleList"));
    if (!list || !QmlHarness::WaitFor([&] { return list->property("count").toInt() > 0; })) return false;
    QQuickItem* first = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, first), Q_ARG(int, 0));
    return Click(first);
}

bool StartReading(App& app) {
    return OpenFirstScramble(app) && AwaitBusyThenHold(app, "reading");
}

bool StartPreviewing(App& app) {
    if (!OpenFirstScramble(app)) return false;
    QQuickWindow* main = app.MainWindow();
    ViewModels::MainViewModel* model = app.Main();
    if (!QmlHarness::WaitFor([&] { return model->Current() && !model->Current()->isBusy() && !model->Current()->Tables().empty(); },
                             QmlHarness::WorkPatience))
        return false;
    Say("read");
    if (!Click(main, QStringLiteral("AllTickedBox"))) return false;
    if (!QmlHarness::WaitFor([&] { return model->Current()->AllTicked() == std::optional<bool>(true); })) return false;
    QQuickItem* tables = QmlHarness::Find(main, QStringLiteral("TableList"));
    if (!tables) return false;
    QQuickItem* last = nullptr;
    QMetaObject::invokeMethod(tables, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, last),
                              Q_ARG(int, tables->property("count").toInt() - 1));
    QObject* lastTable = last ? last->property("item").value<QObject*>() : nullptr;
    if (!lastTable || !Click(last)) return false;
    if (!QmlHarness::WaitFor([&] { return model->Current()->property("selectedTable").value<QObject*>() == lastTable; }))
        return false;
    // Preview is on once the plan for the ticked tables is made.
    QQuickItem* preview = nullptr;
    if (!QmlHarness::WaitFor([&] {
            preview = QmlHarness::FindShownNamed(main, QStringLiteral("PreviewButton"));
            return preview && preview->isEnabled() && !model->Current()->property("planPending").toBool();
        }))
        return false;
    if (!QmlHarness::WaitUntilStill(preview) || !Click(preview)) return false;
    return AwaitBusyThenHold(app, "previewing");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const QByteArray scenario(argv[1]);
    std::vector<char*> rest{argv[0]};
    for (int i = 2; i < argc; ++i) rest.push_back(argv[i]);
    int count = static_cast<int>(rest.size());
    rest.push_back(nullptr);

    std::unique_ptr<QGuiApplication> application = Program::BuildApp(count, rest.data());
    int code = 0;
    {
        App app;
        if (!app.OnFrameworkInitializationCompleted()) return 3;
        QTimer::singleShot(0, application.get(), [&app, scenario] {
            QQuickWindow* main = app.MainWindow();
            if (!QTest::qWaitForWindowExposed(main, QmlHarness::Patience)) return;
            Say("shown");
            const bool reached = scenario == "pop-out"                 ? PopOut(app)
                                 : scenario == "quit-while-reading"    ? StartReading(app)
                                 : scenario == "quit-while-previewing" ? StartPreviewing(app)
                                                                       : false;
            if (!reached) return;
            Say("closing");
            main->close();
        });
        code = QGuiApplication::exec();
        Say("loop-ended");
        // Qt ends the loop once the main window is gone, whatever a window over it still shows.
        if (!QmlHarness::VisibleWindowNamed(QStringLiteral("AssistantWindow"))) Say("no-assistant-window");
        QElapsedTimer waited;
        waited.start();
        // As the program does: the workers stopped by quitting are waited for.
        QThreadPool::globalInstance()->waitForDone(10000);
        std::printf("workers-done %lld\n", static_cast<long long>(waited.elapsed()));
        std::fflush(stdout);
    }
    return code;
}
