// The scramble confirmation and the database picker, shown by the window service over an owner.
#include "Pending.h"
#include "QmlHarness.h"

#include "Tarvelin.Obscuron.Desktop/Services/ObscuronServices.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/PickDatabaseViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleChoicesViewModel.h"
#include "Tarvelin.Obscuron.Desktop/Views/ObscuronWindows.h"
#include "Tarvelin.Obscuron.Desktop/Views/Placement.h"
#include "desktop-shell/SettingsStore.h"
#include "sql/FakeSecretStore.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace Tarvelin::Obscuron::Desktop;
using Tarvelin::Desktop::Testing::QmlHarness;
using ViewModels::PickDatabaseViewModel;
using ViewModels::ScrambleChoicesViewModel;

// Members are destroyed in reverse order, so windows_ goes before the owner_ that its callback
// reads.
class WorkflowWindowTest : public testing::Test {
protected:
    // GoogleTest skips the test body when a fatal assertion fails here, so the tests can rely on
    // an owner that exists and is shown.
    void SetUp() override {
        // release() hands the new object to owner_. The cast gives null if the root is not a
        // QQuickWindow, and the first assertion stops there.
        owner_.reset(qobject_cast<QQuickWindow*>(
            QmlHarness::Create(QStringLiteral("Tarvelin.Desktop"), QStringLiteral("TarvelinWindow"),
                               {{QStringLiteral("width"), 1000}, {QStringLiteral("height"), 900}})
                .release()));
        ASSERT_NE(owner_, nullptr);
        ASSERT_TRUE(QmlHarness::ShowAndWait(owner_.get()));
    }

    // One argument sets two fields to opposite values: with canBackUp false the next field is
    // true, which is the Azure case. Both defaults in the inner braces start as true, so a false
    // one in a test was changed by the dialog or the model.
    static ScrambleChoicesViewModel::Setup Choices(bool canBackUp) {
        return {QStringLiteral("Scramble Shop on db01?"), QStringLiteral("Three tables change in place."), QStringLiteral("Shop"), canBackUp, !canBackUp, {true, true}};
    }

    QTemporaryDir dir_;
    std::unique_ptr<QQuickWindow> owner_;
    // The callback is made while owner_ is still null and reads it at each call, so it gives the
    // window that SetUp creates later. A plain pointer taken here would stay null.
    Views::ObscuronWindows windows_{[this] { return static_cast<QWindow*>(owner_.get()); }};
};

TEST_F(WorkflowWindowTest, ScrambleIsEnabledOnlyByTheDatabasesNameInAnyCaseWithBlanksAround) {
    ScrambleChoicesViewModel model(Choices(true));
    // The lambda captures nothing and takes its objects as parameters, because the lambda itself
    // is gone after this statement while its coroutine still waits for the dialog. The references
    // stay valid: model is declared before shown, and windows_ belongs to the fixture.
    Testing::Pending<bool> shown([](Views::ObscuronWindows& windows, ScrambleChoicesViewModel& m) -> QCoro::Task<bool> {
        co_await windows.ShowScrambleAsync(m);
        co_return true;
    }(windows_, model));
    QQuickWindow* window = QmlHarness::WaitForWindow(QStringLiteral("ScrambleWindow"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title(), QStringLiteral("Scramble Shop on db01?"));
    EXPECT_EQ(window->width(), 600);
    EXPECT_EQ(window->modality(), Qt::ApplicationModal);
    QQuickItem* scramble = QmlHarness::Find(window, QStringLiteral("ScrambleButton"));
    EXPECT_FALSE(scramble->isEnabled());
    EXPECT_TRUE(QmlHarness::Find(window, QStringLiteral("NameBox"))->hasActiveFocus());
    QmlHarness::Type(window, QStringLiteral("Sho"));
    EXPECT_FALSE(scramble->isEnabled());
    // The box now holds ShopX. Neither the start of the name nor the name with a letter after it
    // is enough.
    QmlHarness::Type(window, QStringLiteral("pX"));
    EXPECT_FALSE(scramble->isEnabled());
    // Backspace brings back Shop. One blank is added behind it, then the cursor moves to 0 so that
    // the second goes in front.
    QTest::keyClick(window, Qt::Key_Backspace);
    QmlHarness::Type(window, QStringLiteral(" "));
    QmlHarness::Find(window, QStringLiteral("NameBox"))->setProperty("cursorPosition", 0);
    QmlHarness::Type(window, QStringLiteral(" "));
    // The model keeps the blanks as typed, so it is the check for the button that has to ignore
    // them.
    EXPECT_EQ(model.typed(), QStringLiteral(" Shop "));
    EXPECT_TRUE(scramble->isEnabled());
    // The box starts ticked through Choices, so a single click clears it.
    QmlHarness::Click(QmlHarness::Find(window, QStringLiteral("ReadAfterBox")));
    EXPECT_FALSE(model.readAfter());
    QmlHarness::Click(scramble);
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return shown.Done(); }));
    EXPECT_TRUE(model.confirmed());
    // The first default is untouched and the second follows the click.
    EXPECT_EQ(model.Defaults(), (Services::ScrambleDefaults{true, false}));
}

TEST_F(WorkflowWindowTest, EnterInTheNameBoxAndTheCloseBoxNeverConfirm) {
    // Way 0 presses Return and way 1 closes the window. Each round has a new model, since the
    // typed name and the confirmation live in it.
    for (int way = 0; way < 2; ++way) {
        ScrambleChoicesViewModel model(Choices(true));
        Testing::Pending<bool> shown([](Views::ObscuronWindows& windows, ScrambleChoicesViewModel& m) -> QCoro::Task<bool> {
            co_await windows.ShowScrambleAsync(m);
            co_return true;
        }(windows_, model));
        QQuickWindow* window = QmlHarness::WaitForWindow(QStringLiteral("ScrambleWindow"));
        ASSERT_NE(window, nullptr);
        QmlHarness::Type(window, QStringLiteral("Shop"));
        // The name is accepted at this point, so a missing confirmation below comes from how the
        // dialog ended, not from a wrong name.
        EXPECT_TRUE(model.canScramble());
        if (way == 0) QmlHarness::PressKey(window, Qt::Key_Return);
        if (way == 1) window->close();
        ASSERT_TRUE(QmlHarness::WaitFor([&] { return shown.Done(); })) << "way " << way;
        EXPECT_FALSE(model.confirmed()) << "way " << way;
        // The next round looks for a window of the same name and must not find this one.
        QmlHarness::WaitForWindowGone(QStringLiteral("ScrambleWindow"));
    }
}

TEST_F(WorkflowWindowTest, WithoutABackUpTheBoxIsClearedAndDisabledAndTheNoteSpeaksOfAzure) {
    ScrambleChoicesViewModel model(Choices(false));
    Testing::Pending<bool> shown([](Views::ObscuronWindows& windows, ScrambleChoicesViewModel& m) -> QCoro::Task<bool> {
        co_await windows.ShowScrambleAsync(m);
        co_return true;
    }(windows_, model));
    QQuickWindow* window = QmlHarness::WaitForWindow(QStringLiteral("ScrambleWindow"));
    ASSERT_NE(window, nullptr);
    QQuickItem* backUp = QmlHarness::Find(window, QStringLiteral("BackUpBox"));
    // Choices asks for a back-up by default, so the clear box shows that being unable to make one
    // overrules the default.
    EXPECT_FALSE(backUp->property("checked").toBool());
    EXPECT_FALSE(backUp->isEnabled());
    EXPECT_EQ(QmlHarness::Find(window, QStringLiteral("BackUpNote"))->property("text").toString(),
              QStringLiteral("Azure SQL keeps its own point-in-time backups, so Tarvelin does not back it up."));
    QmlHarness::PressKey(window, Qt::Key_Escape);
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return shown.Done(); }));
    EXPECT_FALSE(model.confirmed());
}

TEST(Placement, HalfTheGrowthGoesAboveInWholeDevicePixelsAndNeverAboveTheWorkArea) {
    struct Case {
        int top, oldHeight, newHeight;
        double scaling;
        // Without a value there is no upper bound: a growth of 200 moves the top from 40 to -60,
        // where a work area starting at 30 holds it at 30.
        std::optional<int> workTop;
        int expected;
    };
    const Case cases[] = {
        {300, 400, 500, 1.0, 0, 250},  // grows by 100: 50 above
        {300, 500, 400, 1.0, 0, 350},  // shrinks: moves down
        {300, 400, 401, 1.0, 0, 299},  // half a pixel rounds away from zero
        {300, 400, 403, 1.5, 0, 299},  // 2.25 device pixels -> 2 -> one unit
        {40, 400, 600, 1.0, 30, 30},   // stops at the top of the work area
        {40, 400, 600, 1.0, std::nullopt, -60},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Views::Placement::CentredTop(c.top, c.oldHeight, c.newHeight, c.scaling, c.workTop), c.expected)
            << c.top << " " << c.oldHeight << "->" << c.newHeight << " at " << c.scaling;
    }
}

TEST(Placement, TheFirstGeometryIsCentredWithItsFrameInsideTheWorkingAreaAndNeverBelowTheMinimum) {
    struct Case {
        QRect work;
        QMargins frame;
        // The expected rectangle excludes the frame. In the second case the outer size is
        // 1282x825, so the left is (1600 - 1282) / 2 + 1 = 160 and the top is 187 + 24 = 211, the
        // half pixel being dropped.
        QRect expected;
    };
    // The size shrinks to the work area less its frame, but not below the minimum. A work area
    // 1024 wide leaves 1022, so the width stays 1040 and the window runs over the right edge,
    // while its left and top frame stay inside.
    const QSize wanted(1280, 800), minimum(1040, 480);
    const Case cases[] = {
        {{0, 0, 1600, 1200}, {}, {160, 200, 1280, 800}},             // room to spare: centred
        {{0, 0, 1600, 1200}, {1, 24, 1, 1}, {160, 211, 1280, 800}},  // centred with its frame
        {{0, 0, 1280, 800}, {1, 24, 1, 1}, {1, 24, 1278, 775}},      // a screen of its size
        {{0, 30, 1280, 770}, {2, 20, 2, 2}, {2, 50, 1276, 748}},     // a panel above
        {{0, 0, 1024, 600}, {1, 24, 1, 1}, {1, 24, 1040, 575}},      // below the minimum width
        {{100, 0, 800, 400}, {0, 0, 0, 0}, {100, 0, 1040, 480}},     // smaller than the minimum
    };
    for (const Case& c : cases) {
        // The first two cases share a work area, so the frame's top is printed to tell them apart.
        EXPECT_EQ(Views::Placement::FirstGeometry(wanted, minimum, c.work, c.frame), c.expected)
            << "work area " << c.work.width() << "x" << c.work.height() << " frame top " << c.frame.top();
    }
}

}  // namespace
