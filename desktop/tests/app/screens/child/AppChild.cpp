// The application as a process of its own, for the tests of how it ends: the program's own
// start-up (the configured application, the composition root, the event loop, then the wait for
// the workers) with one scripted step of a user in between, driven by real mouse events. The
// first argument names the step; Qt gets the rest. Each stage reached is printed on a line of its
// own, so a test that sees the process hang can tell where.
//   pop-out            shows the assistant, pops it out into its window, then closes the main window.
//   quit-while-reading clicks the first database of the list, which reads it, and closes the main
//                      window while the read is under way.
//   quit-while-previewing  reads it, ticks every table, picks the last one, previews it and closes
//                      the main window while the preview is under way.
#include "Tarvelin.Obscuron.Desktop/App/App.h"
#include "Tarvelin.Obscuron.Desktop/App/Program.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/MainViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleViewModel.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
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

QQuickItem* FindIn(QObject* root, const QString& name, QSet<QObject*>& seen) {
    if (!root || seen.contains(root)) return nullptr;
    seen.insert(root);
    auto* item = qobject_cast<QQuickItem*>(root);
    if (item && root->objectName() == name) return item;
    for (QObject* child : root->children()) {
        if (QQuickItem* found = FindIn(child, name, seen)) return found;
    }
    if (item) {
        for (QQuickItem* child : item->childItems()) {
            if (QQuickItem* found = FindIn(child, name, seen)) return found;
        }
    }
    return nullptr;
}

QQuickItem* Find(QQuickWindow* window, const QString& name) {
    QSet<QObject*> seen;
    return FindIn(window, name, seen);
}

bool Click(QQuickItem* item) {
    if (!item || !item->isVisible()) return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

QQuickWindow* ShownWindow(const QString& name) {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == name && window->isVisible()) return qobject_cast<QQuickWindow*>(window);
    }
    return nullptr;
}

// Each returns false when a stage was not reached; the window is then left open, so the test
// sees a process that does not end and the last stage printed.
bool PopOut(App& app) {
    QQuickWindow* main = app.MainWindow();
    if (!Click(Find(main, QStringLiteral("AssistantToggle")))) return false;
    QQuickItem* popOut = nullptr;
    if (!QTest::qWaitFor([&] { return (popOut = Find(main, QStringLiteral("PopOutButton"))) && popOut->isVisible(); }, 5000))
        return false;
    QTest::qWait(100);
    Click(popOut);
    if (!QTest::qWaitFor([] { return ShownWindow(QStringLiteral("AssistantWindow")) != nullptr; }, 5000)) return false;
    Say("popped-out");
    return true;
}

bool AwaitBusyThenHold(App& app, const char* stage) {
    ViewModels::MainViewModel* model = app.Main();
    if (!QTest::qWaitFor([&] { return model->Current() && model->Current()->isBusy(); }, 5000)) return false;
    Say(stage);
    // Long enough for the worker to be blocked on the socket.
    QTest::qWait(500);
    return model->Current() && model->Current()->isBusy();
}

// Clicks the first saved scramble once the list shows it, which starts reading its database.
bool OpenFirstScramble(App& app) {
    QQuickWindow* main = app.MainWindow();
    QQuickItem* list = Find(main, QStringLiteral("ScrambleList"));
    if (!list || !QTest::qWaitFor([&] { return list->property("count").toInt() > 0; }, 5000)) return false;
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
    if (!QTest::qWaitFor([&] { return model->Current() && !model->Current()->isBusy() && !model->Current()->Tables().empty(); }, 10000))
        return false;
    Say("read");
    if (!Click(Find(main, QStringLiteral("AllTickedBox")))) return false;
    if (!QTest::qWaitFor([&] { return model->Current()->AllTicked() == std::optional<bool>(true); }, 5000)) return false;
    QQuickItem* tables = Find(main, QStringLiteral("TableList"));
    if (!tables) return false;
    QQuickItem* last = nullptr;
    QMetaObject::invokeMethod(tables, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, last),
                              Q_ARG(int, tables->property("count").toInt() - 1));
    if (!Click(last)) return false;
    QTest::qWait(100);
    if (!Click(Find(main, QStringLiteral("PreviewButton")))) return false;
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
            if (!QTest::qWaitForWindowExposed(main, 5000)) return;
            Say("shown");
            const bool reached = scenario == "pop-out"              ? PopOut(app)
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
        if (!ShownWindow(QStringLiteral("AssistantWindow"))) Say("no-assistant-window");
        QElapsedTimer waited;
        waited.start();
        // As the program does: the workers stopped by quitting are waited for.
        QThreadPool::globalInstance()->waitForDone(10000);
        std::printf("workers-done %lld\n", static_cast<long long>(waited.elapsed()));
        std::fflush(stdout);
    }
    return code;
}
