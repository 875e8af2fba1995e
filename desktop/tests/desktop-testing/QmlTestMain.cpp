// The start of every test executable of windows: see QmlHarness.h.
#include "QmlHarness.h"

#include "desktop-shell/Views/DesktopPlatform.h"
#include "desktop-shell/Views/Windows.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

Q_IMPORT_QML_PLUGIN(Tarvelin_DesktopPlugin)

namespace Tarvelin::Desktop::Testing::Detail {
void RecordWarning(const QString& text);
QQmlEngine*& EngineSlot();
}  // namespace Tarvelin::Desktop::Testing::Detail

namespace {

using namespace Tarvelin::Desktop;
using namespace Tarvelin::Desktop::Testing;

QtMessageHandler previousHandler = nullptr;

// The offscreen platform says it cannot pass a window's size limits on to a window system it does
// not have; when that lands depends on timing, so it would fail whichever test happens to be running.
bool IsPlatformNotice(const QString& message) {
    return message.contains(QLatin1String("does not support propagateSizeHints()")) ||
           // Qt's animation timer, whose queued stop can come after its driver stopped already: a
           // busy machine times it so now and then, whatever the animations are.
           message == QLatin1String("QUnifiedTimer::stopAnimationDriver: driver is not running");
}

void RecordingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if ((type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) && !IsPlatformNotice(message))
        Detail::RecordWarning(message);
    if (previousHandler) previousHandler(type, context, message);
}

// Lets what a test left queued run (deferred deletes too), so a binding that breaks as its
// objects go away warns while the test is still the one to blame.
void Settle() {
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Fails every test that leaves a warning behind, whenever it was printed: at load or while the
// test ran (a TypeError in a binding), and a warning printed between two tests fails the next.
// OnTestEnd runs before the result printer's, so the printed verdict includes it.
class WarningListener : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override {
        Settle();
        const QStringList warnings = QmlHarness::TakeWarnings();
        EXPECT_TRUE(warnings.isEmpty()) << "Qt warnings:\n"
                                        << warnings.join(u'\n').toStdString();
    }
    void OnTestStart(const testing::TestInfo&) override {
        const QStringList before = QmlHarness::TakeWarnings();
        EXPECT_TRUE(before.isEmpty()) << "Qt warnings printed after the previous test ended:\n"
                                      << before.join(u'\n').toStdString();
    }
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QTemporaryDir home;
    ::setenv("XDG_DATA_HOME", home.path().toLocal8Bit().constData(), 1);
    ::setenv("XDG_RUNTIME_DIR", home.path().toLocal8Bit().constData(), 1);
    ::unsetenv("TARVELIN_DIAGNOSTICS");
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The same pictures on every machine, with or without a GPU.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    previousHandler = qInstallMessageHandler(RecordingHandler);

    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("tarvelin-ui-tests"));
    DesktopPlatform::Prepare(application);
    auto engine = std::make_unique<QQmlEngine>();
    DesktopPlatform::PrepareEngine(*engine);
    Detail::EngineSlot() = engine.get();
    Windows::SetEngine(engine.get());

    testing::UnitTest::GetInstance()->listeners().Append(new WarningListener);
    int result = RUN_ALL_TESTS();
    Settle();
    engine.reset();
    Settle();
    // Warnings after the last test (the engine's teardown) fail the run as well.
    const QStringList after = QmlHarness::TakeWarnings();
    if (!after.isEmpty()) {
        std::fprintf(stderr, "Qt warnings after the last test:\n%s\n", qPrintable(after.join(u'\n')));
        result = 1;
    }
    return result;
}
