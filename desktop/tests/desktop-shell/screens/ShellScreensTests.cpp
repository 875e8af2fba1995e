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

namespace {

using namespace Tarvelin::Desktop;
using Testing::QmlHarness;

const QString kModule = QStringLiteral("Tarvelin.Desktop");
const QString kName = QStringLiteral("Tarvelin SQL Obscuron");

TEST(ShellScreens, GalleryOfTheSharedComponentsAndIcons) {
    auto window = QmlHarness::AsWindow(QmlHarness::CreateFromFile(QStringLiteral(TARVELIN_TEST_QML_DIR "/Gallery.qml")));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QmlHarness::ShowAndWait(window.get()));
    QmlHarness::ExpectTwoPictures(QmlHarness::SaveScreenshots(window.get(), QStringLiteral("shell-gallery")));
}

TEST(ShellScreens, ConfirmWindow) {
    auto window = QmlHarness::AsWindow(QmlHarness::Create(kModule, QStringLiteral("ConfirmWindow"),
                                              {{QStringLiteral("questionText"), QStringLiteral("Remove the saved scramble of Sales on db01?")},
                                               {QStringLiteral("detailText"), QStringLiteral("Its table and column choices are gone for good.")}}));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QmlHarness::ShowAndWait(window.get()));
    QmlHarness::ExpectTwoPictures(QmlHarness::SaveScreenshots(window.get(), QStringLiteral("shell-confirm")));
}

TEST(ShellScreens, CrashWindow) {
    const auto failure = std::make_exception_ptr(Tarvelin::IoError(
        QStringLiteral("The scramble of dbo.Customers stopped: the connection was closed by the server."),
        std::make_exception_ptr(Tarvelin::IoError(QStringLiteral("Connection reset by peer.")))));
    const QString report = CrashReport::Build(kName, failure, QDateTime::currentDateTime(), CrashPlace{true, true});
    CrashWindowModel model(kName, report, false);
    auto window = QmlHarness::AsWindow(QmlHarness::Create(kModule, QStringLiteral("CrashWindow"),
                                              {{QStringLiteral("model"), QVariant::fromValue(&model)}}));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QmlHarness::ShowAndWait(window.get()));
    QmlHarness::ExpectTwoPictures(QmlHarness::SaveScreenshots(window.get(), QStringLiteral("shell-crash")));
}

TEST(ShellScreens, AboutWindowShowsTheRealVersion) {
    AboutModel model(kName, QStringLiteral("Signs in to Azure SQL with your Entra account, or to SQL Server with "
                                           "Windows sign-in or a SQL login."));
    auto window = QmlHarness::AsWindow(QmlHarness::Create(kModule, QStringLiteral("AboutWindow"),
                                              {{QStringLiteral("model"), QVariant::fromValue(&model)}}));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QmlHarness::ShowAndWait(window.get()));
    EXPECT_EQ(window->title(), QStringLiteral("About Tarvelin SQL Obscuron"));
    EXPECT_EQ(QmlHarness::Find(window.get(), QStringLiteral("VersionText"))->property("text").toString(),
              QStringLiteral("Version 0.1.0"));
    QmlHarness::ExpectTwoPictures(QmlHarness::SaveScreenshots(window.get(), QStringLiteral("shell-about")));
}

TEST(ShellScreens, TheApplicationHasItsIcon) {
    const QImage icon = QGuiApplication::windowIcon().pixmap(64, 64).toImage();
    ASSERT_FALSE(icon.isNull());
    EXPECT_TRUE(icon.save(QStringLiteral(TARVELIN_SCREENSHOTS_FOLDER "/shell-app-icon.png")));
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
    for (QQuickWindow* window : {first.get(), second.get()})
        EXPECT_GT(qGray(QmlHarness::Grab(window).pixel(100, 75)), 200) << "light";
    QmlHarness::SetDark(true);
    for (QQuickWindow* window : {first.get(), second.get()})
        EXPECT_LT(qGray(QmlHarness::Grab(window).pixel(100, 75)), 60) << "dark";
    QmlHarness::SetDark(false);
}

}  // namespace
