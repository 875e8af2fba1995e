// The whole application in this process on a real display, against the stand-in: a database is
// added with a SQL login through the picker, read, ticked and scrambled after the typed name, all
// with real key and mouse events.
#include "QmlHarness.h"
#include "integration/WorkflowFixture.h"

#include "Tarvelin.Obscuron.Desktop/App/App.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/MainViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleViewModel.h"
#include "desktop-shell/Views/Windows.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

using namespace Tarvelin::Obscuron::Desktop;
using Tarvelin::Desktop::Testing::QmlHarness;

QQuickWindow* Shown(const QString& name) {
    QQuickWindow* window = nullptr;
    QmlHarness::WaitFor([&] { return (window = QmlHarness::VisibleWindowNamed(name)) != nullptr; }, 10000);
    if (window) {
        QmlHarness::ShowAndWait(window);
        QmlHarness::Activate(window);
    }
    return window;
}

void TypeInto(QQuickWindow* window, const QString& box, const QString& text) {
    QMetaObject::invokeMethod(QmlHarness::Find(window, box), "forceActiveFocus");
    QmlHarness::Type(window, text);
}

class EndToEnd : public Testing::WorkflowFixture {};

TEST_F(EndToEnd, AddADatabaseWithASqlLoginReadTickAndScrambleAfterTheTypedName) {
    FillShop(20);
    const std::vector<Tarvelin::StandIn::Row> before = Rows(QStringLiteral("Person"));
    App app(&QmlHarness::Engine());
    ASSERT_TRUE(app.OnFrameworkInitializationCompleted());
    QQuickWindow* main = app.MainWindow();
    ASSERT_TRUE(QmlHarness::ShowAndWait(main));
    QmlHarness::Activate(main);

    QmlHarness::Click(QmlHarness::Find(main, QStringLiteral("EmptyNewScrambleButton")));
    QQuickWindow* picker = Shown(QStringLiteral("PickDatabaseWindow"));
    ASSERT_NE(picker, nullptr);
    QmlHarness::Click(QmlHarness::Find(picker, QStringLiteral("ByNameChoice")));
    QTest::qWait(150);  // the window moves as it grows
    QmlHarness::Click(QmlHarness::Find(picker, QStringLiteral("SqlLoginChoice")));
    QTest::qWait(150);
    TypeInto(picker, QStringLiteral("ServerBox"), Server());
    TypeInto(picker, QStringLiteral("UserBox"), User);
    TypeInto(picker, QStringLiteral("PasswordBox"), Password);
    QmlHarness::Click(QmlHarness::Find(picker, QStringLiteral("TrustBox")));
    TypeInto(picker, QStringLiteral("DatabaseBox"), QStringLiteral("Shop"));
    QmlHarness::SaveScreenshots(picker, QStringLiteral("app-e2e-picker"));
    QmlHarness::Click(QmlHarness::Find(picker, QStringLiteral("PickButton")));

    // Picking closes the picker, lists the database and reads it.
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return QmlHarness::VisibleWindowNamed(QStringLiteral("PickDatabaseWindow")) == nullptr; }, 15000));
    ViewModels::MainViewModel* model = app.Main();
    ASSERT_TRUE(QmlHarness::WaitFor([&] {
        return model->Current() && !model->Current()->isBusy() && !model->Current()->Tables().empty();
    }, 15000));
    EXPECT_EQ(model->Current()->property("error").toString(), QString());
    EXPECT_FALSE(QmlHarness::Find(main, QStringLiteral("EmptyState"))->isVisible());
    EXPECT_TRUE(QmlHarness::Find(main, QStringLiteral("ScrambleList"))->isVisible());

    QmlHarness::Click(QmlHarness::Find(main, QStringLiteral("AllTickedBox")));
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return model->Current()->AllTicked() == std::optional<bool>(true); }));
    QTest::qWait(100);
    QmlHarness::SaveScreenshots(main, QStringLiteral("app-e2e-main"));

    QmlHarness::Click(QmlHarness::Find(main, QStringLiteral("ScrambleButton")));
    QQuickWindow* confirm = Shown(QStringLiteral("ScrambleWindow"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->transientParent(), main);
    TypeInto(confirm, QStringLiteral("NameBox"), QStringLiteral("Shop"));
    // Enter in the name box is Cancel's: the window would close unconfirmed, so click Scramble.
    QmlHarness::Click(QmlHarness::Find(confirm, QStringLiteral("ScrambleButton")));

    ASSERT_TRUE(QmlHarness::WaitFor([&] { return !model->isScrambling() && !model->Current()->isBusy() &&
                                                 !model->Current()->property("message").toString().isEmpty(); },
                                    20000));
    EXPECT_EQ(model->Current()->property("error").toString(), QString());
    const std::vector<Tarvelin::StandIn::Row> after = Rows(QStringLiteral("Person"));
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NE(after, before);
    QTest::qWait(100);
    QmlHarness::SaveScreenshots(main, QStringLiteral("app-e2e-scrambled"));

    // Forgetting the password makes the next read ask for it; Enter on an empty box keeps the
    // prompt open.
    QmlHarness::Activate(main);
    model->forgetPasswordCommand()->execute();
    QTest::keyClick(main, Qt::Key_F5);
    QQuickWindow* prompt = Shown(QStringLiteral("PasswordWindow"));
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(QmlHarness::Find(prompt, QStringLiteral("Heading"))->property("text").toString(),
              QStringLiteral("Password for ") + User + QStringLiteral(" on ") + Server());
    QTest::keyClick(prompt, Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_TRUE(prompt->isVisible());
    TypeInto(prompt, QStringLiteral("PasswordBox"), Password);
    QTest::keyClick(prompt, Qt::Key_Return);
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return QmlHarness::VisibleWindowNamed(QStringLiteral("PasswordWindow")) == nullptr; }));
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return !model->Current()->isBusy(); }, 15000));
    EXPECT_EQ(model->Current()->property("error").toString(), QString());
    EXPECT_EQ(model->Current()->Tables().size(), 3u);
}

}  // namespace
