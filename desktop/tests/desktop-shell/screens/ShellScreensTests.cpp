// Real windows on a display (Xvfb when there is none), saved as pictures in Light and Dark under
// <build>/screenshots, so people can look at them.
#include "QmlHarness.h"
#include "common/QtPrinters.h"

#include "base/Error.h"
#include "desktop-shell/AboutModel.h"
#include "desktop-shell/CrashReport.h"
#include "desktop-shell/CrashWindowModel.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QGuiApplication>
#include <QIcon>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

using namespace Tarvelin::Desktop;
using Testing::QmlHarness;

// The QML module whose windows Create makes by type name; the test-only windows come from files
// through CreateFromFile instead.
const QString kModule = QStringLiteral("Tarvelin.Desktop");
const QString kName = QStringLiteral("Tarvelin SQL Obscuron");

TEST(ShellScreens, GalleryOfTheSharedComponentsAndIcons) {
    // The folder macro is a string literal, which the compiler joins with the file name.
    auto window = QmlHarness::AsWindow(QmlHarness::CreateFromFile(QStringLiteral(TARVELIN_TEST_QML_DIR "/Gallery.qml")));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QmlHarness::ShowAndWait(window.get()));
    QmlHarness::ExpectTwoPictures(QmlHarness::SaveScreenshots(window.get(), QStringLiteral("shell-gallery")));
}

TEST(ShellScreens, ConfirmWindow) {
    // Both texts go in as initial properties, so this window needs no model object.
    auto window = QmlHarness::AsWindow(QmlHarness::Create(kModule, QStringLiteral("ConfirmWindow"),
                                                          {{QStringLiteral("questionText"), QStringLiteral("Remove the saved scramble of Sales on db01?")},
                                                           {QStringLiteral("detailText"), QStringLiteral("Its table and column choices are gone for good.")}}));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QmlHarness::ShowAndWait(window.get()));
    QmlHarness::ExpectTwoPictures(QmlHarness::SaveScreenshots(window.get(), QStringLiteral("shell-confirm")));
}

TEST(ShellScreens, CrashWindow) {
    // One failure wrapped in another, so the report has a cause to tell as well as the outer
    // message. make_exception_ptr builds them without a throw.
    const auto failure = std::make_exception_ptr(Tarvelin::IoError(
        QStringLiteral("The scramble of dbo.Customers stopped: the connection was closed by the server."),
        std::make_exception_ptr(Tarvelin::IoError(QStringLiteral("Connection reset by peer.")))));
    const QString report = CrashReport::Build(kName, failure, QDateTime::currentDateTime(), CrashPlace{true, true});
    // Declared before the window on purpose: locals are destroyed in reverse order, so the window,
    // which holds only a pointer to the model, goes first.
    CrashWindowModel model(kName, report, false);
    auto window = QmlHarness::AsWindow(QmlHarness::Create(kModule, QStringLiteral("CrashWindow"),
                                                          {{QStringLiteral("model"), QVariant::fromValue(&model)}}));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QmlHarness::ShowAndWait(window.get()));
    QmlHarness::ExpectTwoPictures(QmlHarness::SaveScreenshots(window.get(), QStringLiteral("shell-crash")));
}

TEST(ShellScreens, AboutWindowShowsTheRealVersion) {
    // As with the crash window, the model has to outlive the window that points to it.
    AboutModel model(kName, QStringLiteral("Signs in to Azure SQL with your Entra account, or to SQL Server with "
                                           "Windows sign-in or a SQL login."));
    auto window = QmlHarness::AsWindow(QmlHarness::Create(kModule, QStringLiteral("AboutWindow"),
                                                          {{QStringLiteral("model"), QVariant::fromValue(&model)}}));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QmlHarness::ShowAndWait(window.get()));
    // The title is the word About followed by the name given to the model.
    EXPECT_EQ(window->title(), QStringLiteral("About Tarvelin SQL Obscuron"));
    // The expected version is written out here, so it has to change together with the
    // application's version.
    EXPECT_EQ(QmlHarness::Find(window.get(), QStringLiteral("VersionText"))->property("text").toString(),
              QStringLiteral("Version 0.1.0"));
    QmlHarness::ExpectTwoPictures(QmlHarness::SaveScreenshots(window.get(), QStringLiteral("shell-about")));
}

TEST(ShellScreens, TheApplicationHasItsIcon) {
    const QImage icon = QGuiApplication::windowIcon().pixmap(64, 64).toImage();
    ASSERT_FALSE(icon.isNull());
    EXPECT_TRUE(icon.save(QStringLiteral(TARVELIN_SCREENSHOTS_FOLDER "/shell-app-icon.png")));
    // Column 32 is the middle of the 64 pixel picture and row 8 lies near its top. Only the blue
    // channel is compared.
    EXPECT_EQ(QColor(icon.pixel(32, 8)).blue(), 0xFF) << "the accent square";
}

TEST(ShellScreens, TheThemeReachesEveryOpenWindowAtOnce) {
    auto first = QmlHarness::AsWindow(QmlHarness::Create(kModule, QStringLiteral("TarvelinWindow"),
                                                         {{QStringLiteral("width"), 200}, {QStringLiteral("height"), 150}}));
    auto second = QmlHarness::AsWindow(QmlHarness::Create(kModule, QStringLiteral("TarvelinWindow"),
                                                          {{QStringLiteral("width"), 200}, {QStringLiteral("height"), 150}}));
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(QmlHarness::ShowAndWait(first.get()));
    ASSERT_TRUE(QmlHarness::ShowAndWait(second.get()));
    QmlHarness::SetDark(false);
    // The windows are 200 by 150, so (100, 75) is the centre. qGray runs from 0 for black to 255
    // for white; above 200 counts as light and below 60 as dark, which leaves room for shades of
    // background.
    for (QQuickWindow* window : {first.get(), second.get()})
        EXPECT_GT(qGray(QmlHarness::Grab(window).pixel(100, 75)), 200) << "light";
    // One call for both windows: neither is told about the theme by itself.
    QmlHarness::SetDark(true);
    for (QQuickWindow* window : {first.get(), second.get()})
        EXPECT_LT(qGray(QmlHarness::Grab(window).pixel(100, 75)), 60) << "dark";
    // The theme is set for the whole process and not per window, so it is put back for the tests
    // that follow.
    QmlHarness::SetDark(false);
}

// A tooltip points at its control: a control that moves under a still pointer, or is disabled or
// hidden there, hides it until the pointer comes onto the control again.
TEST(HoverTip, ATooltipHidesWhenItsControlMovesOrIsDisabledUnderAStillPointer) {
    // The ways a control can slip away from a pointer that does not move: pushed along by a
    // neighbour, carried by its parent, or disabled where it stands.
    enum class Change { ShiftedByAButtonBefore,
                        HolderMoved,
                        Disabled };
    // Each change gets a new window, so nothing left from the one before can hide or show the
    // tooltip.
    for (const Change change : {Change::ShiftedByAButtonBefore, Change::HolderMoved, Change::Disabled}) {
        // Adds the number of the change to a failure message, such as 1 for HolderMoved.
        SCOPED_TRACE(static_cast<int>(change));
        auto window = QmlHarness::AsWindow(
            QmlHarness::CreateFromFile(QStringLiteral(TARVELIN_TEST_QML_DIR "/ShiftingTipWindow.qml")));
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QmlHarness::ShowAndWait(window.get()));
        QQuickItem* tipped = QmlHarness::Find(window.get(), QStringLiteral("Tipped"));
        ASSERT_NE(tipped, nullptr);
        // Worked out before the change and kept, only 2 pixels inside the left edge, so that a
        // small shift to the right is enough to leave the pointer outside.
        const QPoint over = tipped->mapToScene(QPointF(2, tipped->height() / 2)).toPoint();
        // From elsewhere onto it: a new window under a pointer already there hears no move.
        QTest::mouseMove(window.get(), QPoint(390, 190));
        // Lets the window handle the move to the far corner before the pointer comes onto the
        // control.
        ASSERT_TRUE(QmlHarness::WaitForFrame(window.get()));
        QTest::mouseMove(window.get(), over);
        ASSERT_TRUE(QmlHarness::WaitUntil([&] { return window->property("tipOnShow").toBool(); }, "the tooltip to show"));

        if (change == Change::ShiftedByAButtonBefore) window->setProperty("showBefore", true);
        // The holder goes from 20 to 24. The pointer was 2 pixels inside the control's left edge,
        // so after a shift of 4 it is 2 pixels outside, with no mouse event sent.
        if (change == Change::HolderMoved) QmlHarness::Find(window.get(), QStringLiteral("Holder"))->setX(24);
        if (change == Change::Disabled) window->setProperty("tippedEnabled", false);
        ASSERT_TRUE(QmlHarness::WaitForFrame(window.get()));
        // The wish for a tooltip must be gone after one frame, while the tooltip itself is given
        // time to disappear.
        EXPECT_FALSE(window->property("tipWanted").toBool());
        EXPECT_TRUE(QmlHarness::WaitUntil([&] { return !window->property("tipOnShow").toBool(); }, "the tooltip to hide"));

        // Back as it was and the pointer onto it afresh: the tooltip shows again.
        window->setProperty("showBefore", false);
        // All the changes are undone whichever was made; setting a value that already holds does
        // no harm.
        window->setProperty("tippedEnabled", true);
        QmlHarness::Find(window.get(), QStringLiteral("Holder"))->setX(20);
        // The pointer has to leave and come back, because the tooltip returns only when the
        // control is entered again.
        QTest::mouseMove(window.get(), QPoint(390, 190));
        ASSERT_TRUE(QmlHarness::WaitForFrame(window.get()));
        QTest::mouseMove(window.get(), over);
        EXPECT_TRUE(QmlHarness::WaitUntil([&] { return window->property("tipOnShow").toBool(); }, "the tooltip to show again"));
    }
    // Covers the whole loop: none of the windows may have caused a QML warning.
    EXPECT_TRUE(QmlHarness::TakeWarnings().isEmpty());
}

}  // namespace
