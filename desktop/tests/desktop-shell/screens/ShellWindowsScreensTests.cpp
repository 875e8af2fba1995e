// The settings window, the account menu and the status controls on a real display, saved as
// pictures in Light and Dark under <build>/screenshots.
#include "QmlHarness.h"
#include "ShellWindowModels.h"

#include "desktop-shell/AccountViewModel.h"
#include "desktop-shell/FilePicker.h"
#include "desktop-shell/SettingsViewModel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

namespace Tarvelin::Desktop {
namespace {

using Testing::QmlHarness;

TEST(ShellWindowsScreens, SettingsWindowWithARulesFileThatIsMissing) {
    // Declared before the window, which gets a bare pointer to the settings model, so the models
    // are destroyed after it.
    Testing::ShellWindowModels models;
    models.settings->SetTenantId(QStringLiteral("contoso.onmicrosoft.com"));
    // A path with no file behind it, so the window has a missing rules file to show.
    models.settings->SetRulesFile(QStringLiteral("/home/me/rules/tarvelin.json"));
    models.settings->SetThemeIndex(2);
    models.settings->SetDiagnostics(true);
    // Saved before the window is made, so it opens on settings that are already stored.
    models.settings->Save();
    auto window = QmlHarness::AsWindow(QmlHarness::Create(QStringLiteral("Tarvelin.Desktop"), QStringLiteral("SettingsWindow"),
                                                          {{QStringLiteral("model"), QVariant::fromValue(models.settings.get())}}));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QmlHarness::ShowAndWait(window.get()));
    EXPECT_TRUE(window->isVisible());
    QmlHarness::ExpectTwoPictures(QmlHarness::SaveScreenshots(window.get(), QStringLiteral("shell-settings")));
}

TEST(ShellWindowsScreens, SettingsWindowWithTheRulesFilePickerOpen) {
    Testing::ShellWindowModels models;
    QTemporaryDir folder;
    // A folder next to the file below gives the picker one entry of each kind to draw.
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("rules")));
    QFile rules(folder.filePath(QStringLiteral("tarvelin.json")));
    ASSERT_TRUE(rules.open(QIODevice::WriteOnly));
    rules.write("{}");
    // Closing writes out the buffer, so the file is complete on disk before the picker lists the
    // folder.
    rules.close();
    auto window = QmlHarness::AsWindow(QmlHarness::Create(QStringLiteral("Tarvelin.Desktop"), QStringLiteral("SettingsWindow"),
                                                          {{QStringLiteral("model"), QVariant::fromValue(models.settings.get())}}));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QmlHarness::ShowAndWait(window.get()));
    // The pointer rests on Browse, as after the user's click.
    QQuickItem* browse = QmlHarness::Find(window.get(), QStringLiteral("BrowseButton"));
    ASSERT_NE(browse, nullptr);
    QTest::mouseMove(window.get(), browse->mapToScene(QPointF(browse->width() / 2, browse->height() / 2)).toPoint());
    // Takes the view model's own request and replaces only the folder, so the picture shows known
    // entries and not whatever the machine holds.
    FileRequest request = SettingsViewModel::RulesFileRequest();
    request.Folder = folder.path();
    // The task starts running at the call and is deliberately not awaited here: the test must go
    // on to drive the picker that the task is waiting for.
    QCoro::Task<std::optional<QString>> choosing = FilePicker::Current().ChooseAsync(request, window.get());
    // Waits until the picker lists the file, so the pictures do not catch it still empty.
    ASSERT_NE(QmlHarness::WaitForPicker(window.get(), QStringLiteral("tarvelin.json")), nullptr);
    QmlHarness::ExpectTwoPictures(QmlHarness::SaveScreenshots(window.get(), QStringLiteral("shell-settings-rules-picker")));
    ASSERT_TRUE(QmlHarness::CancelPicker(window.get()));
    // Cancelling has to finish the pending choice too, not just close the picker.
    EXPECT_TRUE(QmlHarness::WaitFor([&] { return choosing.isReady(); }));
}

TEST(ShellWindowsScreens, AccountMenuOpenWhileSignedIn) {
    Testing::ShellWindowModels models;
    // Set straight on the fake service, so no browser sign-in runs. The view model was built while
    // this was still empty.
    models.signIn->account = Core::Identity::SignInAccount{QStringLiteral("jane.doe@contoso.com"), QStringLiteral("home-tenant")};
    // Lets the view model pick up the account before the window is drawn; waitFor runs the event
    // loop until the refresh is done.
    QCoro::waitFor(models.account->RefreshAsync({}));
    auto window = QmlHarness::AsWindow(QmlHarness::CreateFromFile(QStringLiteral(TARVELIN_TEST_QML_DIR "/AccountWindow.qml"),
                                                                  {{QStringLiteral("model"), QVariant::fromValue(models.account.get())}}));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QmlHarness::ShowAndWait(window.get()));
    // Taken with the menu still closed, so the button has pictures of its own.
    QmlHarness::ExpectTwoPictures(QmlHarness::SaveScreenshots(window.get(), QStringLiteral("shell-account-button")));
    QmlHarness::Click(QmlHarness::Find(window.get(), QStringLiteral("AccountMenu")));
    // First waits for an item of the menu to show, then for it to stop moving, so the pictures do
    // not catch the menu while it opens.
    ASSERT_TRUE(QmlHarness::WaitUntilStill(QmlHarness::WaitForShown(window.get(), QStringLiteral("SettingsItem"))));
    QmlHarness::ExpectTwoPictures(QmlHarness::SaveScreenshots(window.get(), QStringLiteral("shell-account-menu")));
}

TEST(ShellWindowsScreens, StatusBarAndNotes) {
    // The same note and message are drawn twice, once in a window with a status bar and once in a
    // window without.
    for (bool withBar : {true, false}) {
        auto window = QmlHarness::AsWindow(QmlHarness::CreateFromFile(
            QStringLiteral(TARVELIN_TEST_QML_DIR "/StatusWindow.qml"),
            {{QStringLiteral("withBar"), withBar},
             {QStringLiteral("firstShown"), true},
             {QStringLiteral("readText"), QStringLiteral("Read 12 tables, 3 of them look personal and are not ticked yet.")}}));
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QmlHarness::ShowAndWait(window.get()));
        // Each layout saves under its own name; with a shared one the second round would overwrite
        // the first.
        QmlHarness::ExpectTwoPictures(QmlHarness::SaveScreenshots(window.get(), withBar ? QStringLiteral("shell-status-bar")
                                                                                        : QStringLiteral("shell-status-notes")));
    }
}

}  // namespace
}  // namespace Tarvelin::Desktop
