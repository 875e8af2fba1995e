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
    QQuickWindow* picker = QmlHarness::WaitForWindow(QStringLiteral("PickDatabaseWindow"));
    ASSERT_NE(picker, nullptr);
    QmlHarness::Click(QmlHarness::Find(picker, QStringLiteral("ByNameChoice")));
    // The window grows with each choice; the next click lands where the item comes to rest.
    ASSERT_TRUE(QmlHarness::WaitUntilStill(QmlHarness::Find(picker, QStringLiteral("SqlLoginChoice"))));
    QmlHarness::Click(QmlHarness::Find(picker, QStringLiteral("SqlLoginChoice")));
    ASSERT_TRUE(QmlHarness::WaitUntil([&] { return QmlHarness::IsShown(picker, QStringLiteral("PasswordBox")); },
                                      "the login fields to show"));
    QmlHarness::TypeInto(picker, QStringLiteral("ServerBox"), Server());
    QmlHarness::TypeInto(picker, QStringLiteral("UserBox"), User);
    QmlHarness::TypeInto(picker, QStringLiteral("PasswordBox"), Password);
    QmlHarness::Click(QmlHarness::Find(picker, QStringLiteral("TrustBox")));
    QmlHarness::TypeInto(picker, QStringLiteral("DatabaseBox"), QStringLiteral("Shop"));
    QmlHarness::SaveScreenshots(picker, QStringLiteral("app-e2e-picker"));
    QmlHarness::Click(QmlHarness::Find(picker, QStringLiteral("PickButton")));

    // Picking closes the picker, lists the database and reads it.
    ASSERT_TRUE(QmlHarness::WaitForWindowGone(QStringLiteral("PickDatabaseWindow"), QmlHarness::WorkPatience));
    ViewModels::MainViewModel* model = app.Main();
    ASSERT_TRUE(QmlHarness::WaitFor([&] {
        return model->Current() && !model->Current()->isBusy() && !model->Current()->Tables().empty();
    },
                                    QmlHarness::WorkPatience));
    EXPECT_EQ(model->Current()->property("error").toString(), QString());
    EXPECT_FALSE(QmlHarness::Find(main, QStringLiteral("EmptyState"))->isVisible());
    EXPECT_TRUE(QmlHarness::Find(main, QStringLiteral("ScrambleList"))->isVisible());

    QmlHarness::Click(QmlHarness::Find(main, QStringLiteral("AllTickedBox")));
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return model->Current()->AllTicked() == std::optional<bool>(true); }));
    QmlHarness::SaveScreenshots(main, QStringLiteral("app-e2e-main"));

    QmlHarness::Click(QmlHarness::Find(main, QStringLiteral("ScrambleButton")));
    QQuickWindow* confirm = QmlHarness::WaitForWindow(QStringLiteral("ScrambleWindow"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->transientParent(), main);
    QmlHarness::TypeInto(confirm, QStringLiteral("NameBox"), QStringLiteral("Shop"));
    // Enter in the name box is Cancel's: the window would close unconfirmed, so click Scramble.
    QmlHarness::Click(QmlHarness::Find(confirm, QStringLiteral("ScrambleButton")));

    ASSERT_TRUE(QmlHarness::WaitFor([&] { return !model->isScrambling() && !model->Current()->isBusy() &&
                                                 !model->Current()->property("message").toString().isEmpty(); },
                                    20000));
    EXPECT_EQ(model->Current()->property("error").toString(), QString());
    const std::vector<Tarvelin::StandIn::Row> after = Rows(QStringLiteral("Person"));
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NE(after, before);
    QmlHarness::SaveScreenshots(main, QStringLiteral("app-e2e-scrambled"));

    // Forgetting the password makes the next read ask for it; Enter on an empty box keeps the
    // prompt open.
    QmlHarness::Activate(main);
    model->forgetPasswordCommand()->execute();
    QTest::keyClick(main, Qt::Key_F5);
    QQuickWindow* prompt = QmlHarness::WaitForWindow(QStringLiteral("PasswordWindow"));
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(QmlHarness::Find(prompt, QStringLiteral("Heading"))->property("text").toString(),
              QStringLiteral("Password for ") + User + QStringLiteral(" on ") + Server());
    QTest::keyClick(prompt, Qt::Key_Return);
    QmlHarness::ProcessQueued();
    EXPECT_TRUE(prompt->isVisible());
    QmlHarness::TypeInto(prompt, QStringLiteral("PasswordBox"), Password);
    QTest::keyClick(prompt, Qt::Key_Return);
    ASSERT_TRUE(QmlHarness::WaitForWindowGone(QStringLiteral("PasswordWindow")));
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return !model->Current()->isBusy(); }, QmlHarness::WorkPatience));
    EXPECT_EQ(model->Current()->property("error").toString(), QString());
    EXPECT_EQ(model->Current()->Tables().size(), 3u);
}

}  // namespace
