// The application's windows on a real display (Xvfb when there is none): worked with real key and
// mouse events and saved as pictures in Light and Dark under <build>/screenshots.
#include "../views/Bundle.h"
#include "../views/Pending.h"
#include "QmlHarness.h"
#include "RealWindow.h"
#include "app/NamedServers.h"

#include "Tarvelin.Obscuron.Desktop/App/App.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/PickDatabaseViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleChoicesViewModel.h"
#include "desktop-shell/AccountViewModel.h"
#include "desktop-shell/Views/Windows.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// These QML modules are linked statically: the macro keeps each plugin in the program and
// registers it, without which importing the module from QML would fail at run time. It declares a
// symbol defined at global scope, so it must stay outside the namespaces below.
Q_IMPORT_QML_PLUGIN(Tarvelin_AssistantPlugin)
Q_IMPORT_QML_PLUGIN(Tarvelin_Obscuron_DesktopPlugin)

namespace {

using namespace Tarvelin::Obscuron::Desktop;
using Tarvelin::Desktop::Windows;
using Tarvelin::Desktop::Testing::QmlHarness;
using ViewModels::PickDatabaseViewModel;
using ViewModels::ScrambleChoicesViewModel;

// Opens the database picker for the model over the bundle's owner; done once it has closed.
Testing::Pending<bool> OpenPicker(Testing::Bundle& bundle, PickDatabaseViewModel& model) {
    // The coroutine takes the windows and the model as parameters instead of capturing them: the
    // lambda is a temporary that is gone once this statement ends, while the coroutine stays
    // suspended until the picker closes, and captures would dangle. Both parameters are
    // references, so the bundle and the model must outlive the returned Pending.
    return Testing::Pending<bool>([](Views::ObscuronWindows& windows, PickDatabaseViewModel& m) -> QCoro::Task<bool> {
        co_await windows.ShowPickDatabaseAsync(m);
        co_return true;
    }(bundle.windows, model));
}

// An owner window standing where the main window would.
class AppScreens : public testing::Test {
protected:
    void SetUp() override {
        // Create hands over an owning pointer to a general object; release() passes it through the
        // cast into owner_. An object that is not a window becomes null here and stops the test at
        // the assertion below.
        owner_.reset(qobject_cast<QQuickWindow*>(
            QmlHarness::Create(QStringLiteral("Tarvelin.Desktop"), QStringLiteral("TarvelinWindow"),
                               {{QStringLiteral("width"), 1100}, {QStringLiteral("height"), 900}})
                .release()));
        ASSERT_NE(owner_, nullptr);
        ASSERT_TRUE(QmlHarness::ShowAndWait(owner_.get()));
    }

    // Declared before bundle_, so it is destroyed after it and the bundle does not outlast its
    // owner window.
    std::unique_ptr<QQuickWindow> owner_;
    // The owner is given as a function because owner_ is still null when this member is built;
    // SetUp fills it later, and the lambda reads it at the time of each call.
    Testing::Bundle bundle_{[this] { return static_cast<QWindow*>(owner_.get()); }};
};

// How long the first frame takes is reported, not bounded: a machine busy with other work sets
// it, not the program.
TEST_F(AppScreens, TheMainWindowAtTheFirstStartDrawsItsFirstFrameAndTellsHowLongItTook) {
    // Started after SetUp, so the figure covers building and starting the App but not the owner
    // window.
    QElapsedTimer clock;
    clock.start();
    App app(&QmlHarness::Engine());
    ASSERT_TRUE(app.OnFrameworkInitializationCompleted());
    QQuickWindow* main = app.MainWindow();
    bool drawn = false;
    // Naming `main` as the context matters: with a threaded render loop frameSwapped is emitted on
    // the render thread, and the context makes Qt run the lambda on the window's own thread.
    // `drawn` is thus written and read on one thread.
    QObject::connect(main, &QQuickWindow::frameSwapped, main, [&] { drawn = true; });
    ASSERT_TRUE(QmlHarness::WaitUntil([&] { return drawn; }, "the main window's first frame", QmlHarness::WorkPatience));
    const qint64 firstFrame = clock.elapsed();
    // RecordProperty puts the number in the test report, and the line below prints it to the
    // console; neither can fail the test.
    RecordProperty("FirstFrameMilliseconds", static_cast<int>(firstFrame));
    std::printf("start to first frame of the main window: %lld ms\n", static_cast<long long>(firstFrame));
    // The account text may come later than the first frame, and the picture should not be taken
    // without it.
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return !app.Account()->AccountText().isEmpty(); }));
    QmlHarness::ExpectTwoPictures(QmlHarness::SaveScreenshots(main, QStringLiteral("app-main-empty")));
}

// Under a window manager the frame counts: on a screen of 1280x800 the title bar must not push
// the window's bottom off the screen. The ctest entry "...-small-screen-openbox" runs this on such
// a screen; on larger ones it shows the window centred.
TEST_F(AppScreens, TheMainWindowAtTheFirstStartStandsWithItsFrameInsideTheWorkingAreaCentred) {
    App app(&QmlHarness::Engine());
    ASSERT_TRUE(app.OnFrameworkInitializationCompleted());
    QQuickWindow* main = app.MainWindow();
    ASSERT_TRUE(QmlHarness::ShowAndWait(main));
    // The available geometry leaves out panels and docks that the desktop reserves.
    const QRect work = main->screen()->availableGeometry();
    // Set when the run has a window manager. Without one a window gets no frame, and waiting for
    // frame margins would never end well.
    const bool framed = !qEnvironmentVariableIsEmpty("TARVELIN_WINDOW_MANAGER");
    // Margins reach Qt some time after the window is shown. Until then the frame geometry equals
    // the bare window, which could fit while the real frame does not, so a framed run also waits
    // for margins that are not null.
    const auto inside = [&] { return work.contains(main->frameGeometry()) && (!framed || !main->frameMargins().isNull()); };
    ASSERT_TRUE(QmlHarness::WaitFor(inside, 5000))
        << "frame " << main->frameGeometry().x() << "," << main->frameGeometry().y() << " "
        << main->frameGeometry().width() << "x" << main->frameGeometry().height() << " in working area "
        << work.width() << "x" << work.height();
    const QRect frame = main->frameGeometry();
    // Compares the gaps on both sides. In a working area 1920 wide, a frame 1280 wide at x = 320
    // ends at 1599, leaving 320 on the left and 1919 - 1599 = 320 on the right. Two pixels are
    // allowed for rounding when the space left over is odd.
    EXPECT_LE(std::abs((frame.left() - work.left()) - (work.right() - frame.right())), 2);
    EXPECT_LE(std::abs((frame.top() - work.top()) - (work.bottom() - frame.bottom())), 2);
    EXPECT_LE(main->width(), 1280);
    EXPECT_LE(main->height(), 800);
    // The window may give up at most 8 pixels on each side of a narrow screen: 1280 wide allows
    // down to 1264, while 1920 requires the full 1280, which together with the upper bound above
    // fixes the width exactly.
    EXPECT_GE(main->width(), std::min(1280, work.width() - 2 * 8));
}

TEST_F(AppScreens, PasswordWindowWithTheServersRefusal) {
    // The call opens the window and stays suspended until it closes, so the result is kept in a
    // Pending while the test works the window.
    Testing::Pending<std::optional<Services::SqlPasswordAnswer>> answer(bundle_.windows.AskPasswordAsync(
        QStringLiteral("sqlhost\\test"), QStringLiteral("app_reader"),
        QStringLiteral("Login failed for user 'app_reader'. The password may have changed.")));
    QQuickWindow* window = QmlHarness::WaitForWindow(QStringLiteral("PasswordWindow"));
    ASSERT_NE(window, nullptr);
    QmlHarness::Type(window, QStringLiteral("secret"));
    QmlHarness::ExpectTwoPictures(QmlHarness::SaveScreenshots(window, QStringLiteral("app-password")));
    QmlHarness::PressKey(window, Qt::Key_Escape);
    // Waits for the coroutine to end, so that it is not left suspended when the test's objects are
    // destroyed. What it answered is not checked.
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return answer.Done(); }));
}

TEST_F(AppScreens, ScrambleWindowWithTheNameTyped) {
    ScrambleChoicesViewModel model({QStringLiteral("Scramble Shop on sqlhost?"),
                                    QStringLiteral("3 tables change in place: dbo.Customer, dbo.Person and dbo.Address. "
                                                   "Each table changes in one transaction; a failed table is rolled back."),
                                    QStringLiteral("Shop"),
                                    true,
                                    false,
                                    {false, true}});
    // Built like OpenPicker, with parameters in place of captures for the same reason.
    Testing::Pending<bool> shown([](Views::ObscuronWindows& windows, ScrambleChoicesViewModel& m) -> QCoro::Task<bool> {
        co_await windows.ShowScrambleAsync(m);
        co_return true;
    }(bundle_.windows, model));
    QQuickWindow* window = QmlHarness::WaitForWindow(QStringLiteral("ScrambleWindow"));
    ASSERT_NE(window, nullptr);
    // Lower case on purpose: the model expects "Shop", and the button below must be enabled all
    // the same, so the comparison ignores case.
    QmlHarness::Type(window, QStringLiteral("shop"));
    EXPECT_TRUE(QmlHarness::Find(window, QStringLiteral("ScrambleButton"))->isEnabled());
    QmlHarness::ExpectTwoPictures(QmlHarness::SaveScreenshots(window, QStringLiteral("app-scramble-confirm")));
    QmlHarness::PressKey(window, Qt::Key_Escape);
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return shown.Done(); }));
    // A matching name only enables the button. Leaving with Escape must not count as consent, even
    // with the name typed correctly.
    EXPECT_FALSE(model.confirmed());
}

TEST_F(AppScreens, PickerShowsTheFieldsOfItsModeAndSignInAndStaysCentredAsItGrows) {
    PickDatabaseViewModel model(
        bundle_.services, [] { return false; },
        QStringLiteral("The test or dev copy to scramble, never the live database"));
    Testing::Pending<bool> shown = OpenPicker(bundle_, model);
    QQuickWindow* window = QmlHarness::WaitForWindow(QStringLiteral("PickDatabaseWindow"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->width(), 640);
    // The transient parent ties the picker to its owner, so the window system keeps it above that
    // window.
    EXPECT_EQ(window->transientParent(), owner_.get());
    // The picker opens in Azure mode, where the fields for a server by name are hidden.
    EXPECT_TRUE(QmlHarness::Find(window, QStringLiteral("AzureNote"))->isVisible());
    EXPECT_FALSE(QmlHarness::Find(window, QStringLiteral("ByName"))->isVisible());
    EXPECT_FALSE(QmlHarness::Find(window, QStringLiteral("DatabaseBox"))->isVisible());
    QmlHarness::ExpectTwoPictures(QmlHarness::SaveScreenshots(window, QStringLiteral("app-picker-azure")));
    const int height = window->height();
    // The middle of the window before it grows. With y = 100 and height 300 it is 250; at height
    // 400 the window must have moved up to y = 50.
    const int centre = window->y() + height / 2;

    QmlHarness::Click(QmlHarness::Find(window, QStringLiteral("ByNameChoice")));
    EXPECT_FALSE(model.isAzure());
    EXPECT_FALSE(QmlHarness::Find(window, QStringLiteral("AzureNote"))->isVisible());
    EXPECT_TRUE(QmlHarness::Find(window, QStringLiteral("ByName"))->isVisible());
    EXPECT_TRUE(QmlHarness::Find(window, QStringLiteral("DatabaseBox"))->isVisible());
    // The new height comes with a later layout pass. Without this wait the centre check could pass
    // on the old size, before anything had moved.
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return window->height() > height; }));
    // The result is dropped because the line below repeats the check and prints both numbers when
    // it fails. One pixel is allowed, since halving an odd height rounds down.
    QmlHarness::WaitFor([&] { return std::abs(window->y() + window->height() / 2 - centre) <= 1; });
    EXPECT_NEAR(window->y() + window->height() / 2, centre, 1);

    // Choosing a server by name does not bring up the login fields; only the SQL login does.
    EXPECT_FALSE(QmlHarness::Find(window, QStringLiteral("LoginFields"))->isVisible());
    QmlHarness::Click(QmlHarness::Find(window, QStringLiteral("SqlLoginChoice")));
    EXPECT_TRUE(model.useSqlLogin());
    EXPECT_FALSE(model.useWindows());
    EXPECT_TRUE(QmlHarness::Find(window, QStringLiteral("LoginFields"))->isVisible());
    EXPECT_TRUE(QmlHarness::Find(window, QStringLiteral("RememberBox"))->isVisible());
    // The window moves as it grows; focus the box rather than click where it was.
    QmlHarness::TypeInto(window, QStringLiteral("ServerBox"), QStringLiteral("sqlhost"));
    // Shows that typed text reaches the model through the binding and does not merely stand in the
    // box.
    EXPECT_EQ(model.serverName(), QStringLiteral("sqlhost"));
    QmlHarness::TypeInto(window, QStringLiteral("UserBox"), QStringLiteral("sa"));
    EXPECT_EQ(model.userName(), QStringLiteral("sa"));
    QmlHarness::ExpectTwoPictures(QmlHarness::SaveScreenshots(window, QStringLiteral("app-picker-by-name")));
    // A click is aimed at the item's current position, so it could miss a button that is still
    // moving.
    ASSERT_TRUE(QmlHarness::WaitUntilStill(QmlHarness::Find(window, QStringLiteral("WindowsChoice"))));  // the window grew
    QmlHarness::Click(QmlHarness::Find(window, QStringLiteral("WindowsChoice")));
    EXPECT_FALSE(QmlHarness::Find(window, QStringLiteral("LoginFields"))->isVisible());
    EXPECT_FALSE(QmlHarness::Find(window, QStringLiteral("RememberBox"))->isVisible());

    QmlHarness::Click(QmlHarness::Find(window, QStringLiteral("CancelButton")));
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return shown.Done(); }));
    // Cancel leaves nothing picked, although a server and a user had been filled in.
    EXPECT_EQ(model.Picked(), std::nullopt);
}

// The picker opens with its chosen mode focused. Each group of radio buttons is one Tab stop on its
// chosen button, and the arrow keys choose as a click does, wrapping at the ends.
TEST_F(AppScreens, PickersChoicesAreOneTabStopEachAndTheArrowKeysChoose) {
    PickDatabaseViewModel model(
        bundle_.services, [] { return false; }, QStringLiteral("The copy"));
    Testing::Pending<bool> shown = OpenPicker(bundle_, model);
    QQuickWindow* window = QmlHarness::WaitForWindow(QStringLiteral("PickDatabaseWindow"));
    ASSERT_NE(window, nullptr);
    // Looks the item up by name on each call and asks for active focus, which an item has only
    // while its window is active too.
    const auto focused = [&](const char* name) { return QmlHarness::Find(window, QString::fromLatin1(name))->hasActiveFocus(); };

    // Activation comes from the window system and takes a moment; keys sent earlier could be lost.
    EXPECT_TRUE(QmlHarness::WaitFor([&] { return focused("AzureChoice"); })) << "the opened window's first key acts";
    QTest::keyClick(window, Qt::Key_Right);
    // The arrow both moves the focus and chooses, with no Space or Enter needed.
    EXPECT_FALSE(model.isAzure());
    EXPECT_TRUE(focused("ByNameChoice"));
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_TRUE(QmlHarness::WaitFor([&] { return focused("ServerBox"); })) << "Tab leaves the group";
    QTest::keyClick(window, Qt::Key_Backtab);
    EXPECT_TRUE(focused("ByNameChoice")) << "Shift+Tab comes back to the chosen button";
    // Azure is the first of two buttons: the first Left steps back to it, and the second runs off
    // the start and lands on the by-name button again.
    QTest::keyClick(window, Qt::Key_Left);
    EXPECT_TRUE(model.isAzure());
    QTest::keyClick(window, Qt::Key_Left);
    EXPECT_FALSE(model.isAzure()) << "wraps";

    // The wrap above left the picker in by-name mode, which this group belongs to. Focus is set
    // directly, so the steps below start from a known button: Down goes from Windows to Entra,
    // Right to the SQL login, Right again wraps to Windows, and Up wraps back to the SQL login.
    // Both arrow axes thus walk the same ring.
    QMetaObject::invokeMethod(QmlHarness::Find(window, QStringLiteral("WindowsChoice")), "forceActiveFocus");
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_TRUE(model.useEntra());
    QTest::keyClick(window, Qt::Key_Right);
    EXPECT_TRUE(model.useSqlLogin());
    EXPECT_TRUE(focused("SqlLoginChoice"));
    QTest::keyClick(window, Qt::Key_Right);
    EXPECT_TRUE(model.useWindows()) << "wraps";
    QTest::keyClick(window, Qt::Key_Up);
    EXPECT_TRUE(model.useSqlLogin());
    // Sent from the last button of the group. If every button were its own Tab stop, the focus
    // would land on the Entra button and not on the server box.
    QTest::keyClick(window, Qt::Key_Backtab);
    EXPECT_TRUE(QmlHarness::WaitFor([&] { return focused("ServerBox"); }))
        << "one stop back is the server box, not " << (window->activeFocusItem() ? qPrintable(window->activeFocusItem()->objectName()) : "none");

    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return shown.Done(); }));
}

// The picker as the display shows it: after every change of mode, sign-in, list and error, the
// window the X server has is as tall as the content asks (at most 780) and every control lies
// inside it. Under a window manager this holds only when the size hints follow the content.
TEST_F(AppScreens, PickerOnTheDisplayHoldsEveryControlAsItGrowsListsAndShowsAnErrorAndStaysAtMost780High) {
    // A bundle of its own instead of the fixture's, because its service factory answers with 40
    // named databases whatever target it is asked for.
    Testing::Bundle bundle([this] { return static_cast<QWindow*>(owner_.get()); },
                           [](auto) { return std::make_shared<Testing::NamedServers>(QStringLiteral("sqlhost"), 40); });
    PickDatabaseViewModel model(
        bundle.services, [] { return false; },
        QStringLiteral("The test or dev copy to scramble, never the live database"));
    Testing::Pending<bool> shown = OpenPicker(bundle, model);
    QQuickWindow* window = QmlHarness::WaitForWindow(QStringLiteral("PickDatabaseWindow"));
    ASSERT_NE(window, nullptr);
    // Stops here when the display cannot be read: every later comparison would otherwise wait for
    // its full time-out against an empty rectangle.
    ASSERT_TRUE(Testing::RealGeometry(window)) << "xwininfo reads the display";
    const QString manager = Testing::WindowManager();
    std::printf("window manager: %s\n", manager.isEmpty() ? "none" : qPrintable(manager));

    // Waits until the display shows the height the content asks for, then checks every control.
    auto settled = [&](const char* step) {
        QmlHarness::WaitForFrame(window);  // the content lays itself out in the next frame
        // Read after the frame, because before it the property may still hold the height of the
        // previous step.
        const int wanted = window->property("fittedHeight").toInt();
        QRect real;
        // Qt's idea of the height and the display's own can differ for a while, or for good if a
        // window manager refuses the size, so both must reach the wanted value. A failed reading
        // becomes an empty rectangle and is simply tried again.
        const bool done = QmlHarness::WaitFor([&] {
            real = Testing::RealGeometry(window).value_or(QRect());
            return window->height() == wanted && real.height() == wanted && real.width() == 640;
        });
        // An expectation and not an assertion: the lambda returns a value, which ASSERT_TRUE does
        // not allow, and the remaining checks still tell more about a failed step.
        EXPECT_TRUE(done) << step << ": the display shows " << real.width() << "x" << real.height() << ", the content asks "
                          << wanted << ", Qt says " << window->height();
        EXPECT_LE(real.height(), 780) << step;
        // The content follows the size the display gave once Qt has heard of it.
        QStringList outside;
        // The last list is kept when the wait runs out, so the message below can name the controls
        // that are cut off.
        QmlHarness::WaitFor([&] {
            outside = Testing::ItemsOutside(window->contentItem(), QRect(0, 0, real.width(), real.height()));
            return outside.isEmpty();
        });
        EXPECT_TRUE(outside.isEmpty()) << step << ": cut off: " << outside.join(QStringLiteral(", ")).toStdString();
        EXPECT_FALSE(window->property("scrolls").toBool()) << step << ": everything fits without scrolling";
        // Returned so that the steps can be compared with each other.
        return real.height();
    };

    // The heights are taken in order of growing content: Azure, then by name, then with the login
    // fields. Going back to the Windows account must give exactly the by-name height again, so no
    // space is left behind by the hidden fields.
    const int azure = settled("Azure SQL");
    QmlHarness::Click(QmlHarness::Find(window, QStringLiteral("ByNameChoice")));
    const int byName = settled("SQL Server by name");
    EXPECT_GT(byName, azure);
    QmlHarness::Click(QmlHarness::Find(window, QStringLiteral("SqlLoginChoice")));
    const int sqlLogin = settled("SQL login");
    EXPECT_GT(sqlLogin, byName);
    QmlHarness::Click(QmlHarness::Find(window, QStringLiteral("WindowsChoice")));
    EXPECT_EQ(settled("Windows account"), byName) << "it shrinks back";

    QmlHarness::TypeInto(window, QStringLiteral("ServerBox"), QStringLiteral("sqlhost"));
    QmlHarness::Click(QmlHarness::Find(window, QStringLiteral("ListButton")));
    // Waits for both: the rows alone do not tell that the command has ended, and the window could
    // still change after it.
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return model.choices()->rowCount() == 40 && !model.isBusy(); }));
    // Forty rows ask for more than there is room for, so the height must be exactly the limit, not
    // merely below it.
    EXPECT_EQ(settled("40 databases listed"), 780) << "the list fills what is left up to the limit";
    // The window manager's name goes into the file name, so runs with and without one keep
    // separate pictures.
    QmlHarness::ExpectTwoPictures(QmlHarness::SaveScreenshots(
        window, manager.isEmpty() ? QStringLiteral("app-picker-listed") : QStringLiteral("app-picker-listed-") + manager));

    // By keys alone: Tab from List databases reaches the list, whose arrows and End pick.
    QQuickItem* list = QmlHarness::Find(window, QStringLiteral("Choices"));
    QMetaObject::invokeMethod(QmlHarness::Find(window, QStringLiteral("ListButton")), "forceActiveFocus");
    QTest::keyClick(window, Qt::Key_Tab);
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return list->hasActiveFocus(); }));
    // Nothing is picked yet, so the first Down picks row 0 and the second row 1.
    QTest::keyClick(window, Qt::Key_Down);
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_EQ(model.choices()->indexOf(model.SelectedChoice()), 1);
    QTest::keyClick(window, Qt::Key_End);
    EXPECT_EQ(model.choices()->indexOf(model.SelectedChoice()), 39);
    // The model's pick and the view's current row are separate values and must agree after a key.
    EXPECT_EQ(list->property("currentIndex").toInt(), 39);
    // The list scrolls to the pick, whichever key made it.
    const auto inView = [&](int row) {
        QQuickItem* item = nullptr;
        // Gives null for a row the list has not created an item for, which counts as out of view.
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
        const qreal top = list->property("contentY").toReal();
        // An item's y is measured in the scrolled content, so it is compared with contentY. In a
        // list 300 high scrolled to 900, a row from 1170 to 1200 is fully in view, as 900 + 300 =
        // 1200. Half a pixel absorbs fractional positions.
        return item && item->y() >= top - 0.5 && item->y() + item->height() <= top + list->height() + 0.5;
    };
    EXPECT_TRUE(QmlHarness::WaitFor([&] { return inView(39); }))
        << "End shows the last database: contentY " << list->property("contentY").toReal() << " height "
        << list->height();
    QTest::keyClick(window, Qt::Key_Home);
    // Waits for the top before paging, so the two page steps start from row 0.
    EXPECT_TRUE(QmlHarness::WaitFor([&] { return inView(0); })) << "Home shows the first";
    QTest::keyClick(window, Qt::Key_PageDown);
    QTest::keyClick(window, Qt::Key_PageDown);
    const int paged = list->property("currentIndex").toInt();
    // Two pages from row 0 must pass row 10, which tells paging from single steps.
    EXPECT_GT(paged, 10);
    EXPECT_TRUE(QmlHarness::WaitFor([&] { return inView(paged); })) << "pages show the pick";

    // A page pasted into the server box: the error repeats it cut, and the window keeps its limit.
    model.setServerName(QString(8000, u'x'));
    QmlHarness::Click(QmlHarness::Find(window, QStringLiteral("ListButton")));
    // Clearing the busy state is awaited as well, so that the measurement sees the final layout.
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return model.Error().has_value() && !model.isBusy(); }));
    settled("the error of a pasted server name");
    // Allows a few lines of text; 8000 characters shown in full would need far more.
    EXPECT_LT(QmlHarness::Find(window, QStringLiteral("Error"))->height(), 80);
    QmlHarness::ExpectTwoPictures(QmlHarness::SaveScreenshots(
        window, manager.isEmpty() ? QStringLiteral("app-picker-error") : QStringLiteral("app-picker-error-") + manager));

    QmlHarness::Click(QmlHarness::Find(window, QStringLiteral("AzureChoice")));
    // Checks that the picker fits again after the list and the error; the height is not compared
    // with the first Azure one.
    settled("back to Azure SQL");

    QmlHarness::Click(QmlHarness::Find(window, QStringLiteral("CancelButton")));
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return shown.Done(); }));
}

}  // namespace
