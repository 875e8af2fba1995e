// The main window and the start-up that shows it.
#include "Bundle.h"
#include "CommandBindings.h"
#include "QmlHarness.h"

#include "Tarvelin.Obscuron.Desktop/App/App.h"
#include "Tarvelin.Obscuron.Desktop/Services/ScrambleStore.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/PickDatabaseViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleChoicesViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleColumnViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleViewModel.h"
#include "fill-rules/FillType.h"
#include "desktop-shell/AccountViewModel.h"
#include "desktop-shell/Views/MenuKeys.h"
#include "desktop-shell/Views/Windows.h"
#include "core/TarvelinPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QShortcut>

namespace {

using namespace Tarvelin::Obscuron::Desktop;
using Tarvelin::Desktop::Windows;
using Tarvelin::Desktop::Testing::QmlHarness;

// Loads the module's QML types through the harness, then works the main window on its own and as
// the real App starts it. Tests that need just the window build it directly, without App, while
// the start-up test lets App build it and reads the resulting window, store and account. The
// dialog tests show the window first, trigger one of its actions by object name, then wait for the
// new top-level window by name. The main window registered with Windows is shared by the whole
// process, so a test that sets it for a local window also clears it.
const QString kModule = QStringLiteral("Tarvelin.Obscuron.Desktop");

// Gives null when the module's object is not a window, so callers assert on the result before
// using it.
std::unique_ptr<QQuickWindow> MainWindowWith(QObject* model) {
    std::unique_ptr<QObject> made = QmlHarness::Create(kModule, QStringLiteral("MainWindow"),
                                                       {{QStringLiteral("model"), QVariant::fromValue(model)}});
    auto* window = qobject_cast<QQuickWindow*>(made.get());
    // Ownership moves over only after the cast has succeeded; an object of another type stays with
    // made and is deleted on return.
    if (window) made.release();
    return std::unique_ptr<QQuickWindow>(window);
}

// Each QML type is paired with a function that builds the properties it is created with, so types
// that need a model get one and the others get an empty map.
TEST(AppQml, EveryFileOfTheModuleLoadsWithoutAWarning) {
    auto none = [] { return QVariantMap{}; };
    Testing::Bundle bundle([] { return nullptr; });
    // Parent of the models the functions below create, so none is deleted before the test ends. It
    // is declared after the bundle and therefore destroyed first, while the services the models
    // were given still exist.
    QObject models;
    auto picker = [&] {
        auto* model = new ViewModels::PickDatabaseViewModel(
            bundle.services, [] { return false; },
            QStringLiteral("Pick"), std::nullopt, &models);
        return QVariantMap{{QStringLiteral("model"), QVariant::fromValue(model)}};
    };
    auto choices = [&] {
        auto* model = new ViewModels::ScrambleChoicesViewModel(
            {QStringLiteral("Scramble Shop?"), QStringLiteral("Detail"), QStringLiteral("Shop"), true, false, {}}, &models);
        return QVariantMap{{QStringLiteral("model"), QVariant::fromValue(model)}};
    };
    // The target names a server, but the bundle was given no SQL factory and its default returns
    // null, so these views load without a SQL service.
    auto scramble = [&] {
        auto* model = new ViewModels::ScrambleViewModel(
            bundle.services,
            Services::SavedScramble(Tarvelin::Sql::SqlTarget{QStringLiteral("sqlhost"), QStringLiteral("Shop"), Tarvelin::Sql::SqlSignIn::Windows, false, {}}),
            &models);
        return QVariantMap{{QStringLiteral("model"), QVariant::fromValue(model)}};
    };
    // The fill type is parsed from the type text set on the column one line earlier, so the name
    // and type must be filled in before the parse.
    auto column = [&] {
        Tarvelin::Obscuron::ColumnPlan plan;
        plan.Column.Edit().Name = QStringLiteral("Email");
        plan.Column.Edit().Type = QStringLiteral("nvarchar(100)");
        plan.Type = Tarvelin::Vellicor::FillType::Parse(plan.Column->Type);
        plan.Rule = Tarvelin::Obscuron::ScrambleRule::Fake;
        auto* model = new ViewModels::ScrambleColumnViewModel(
            plan, {Tarvelin::Obscuron::ScrambleRule::Keep, Tarvelin::Obscuron::ScrambleRule::Fake}, std::nullopt, {}, &models);
        return QVariantMap{{QStringLiteral("column"), QVariant::fromValue(model)}};
    };
    // The two kinds of table type take the same model under different property names, "item" or
    // "table". The returned function copies the name pointer, because the parameter is gone once
    // this call returns, and refers to models, which outlives it.
    auto table = [&](const char* property) {
        return [&models, property] {
            auto* model = new ViewModels::ScrambleTableViewModel({}, QStringLiteral("dbo.Person"), &models);
            return QVariantMap{{QString::fromLatin1(property), QVariant::fromValue(model)}};
        };
    };
    auto range = [&] {
        auto* model = new ViewModels::NumberRangeViewModel(Tarvelin::Obscuron::MaskKeepRange, &models);
        return QVariantMap{{QStringLiteral("range"), QVariant::fromValue(model)}};
    };
    // The property name has to match what the QML type declares: scramble, picker and choices fill
    // "model", column fills "column" and range fills "range". A type with another property name
    // needs a function of its own.
    QmlHarness::ExpectEveryTypeLoads(kModule, {
                                                  {QStringLiteral("MainWindow"), none},
                                                  {QStringLiteral("ScrambleView"), scramble},
                                                  {QStringLiteral("DatabaseHeader"), scramble},
                                                  {QStringLiteral("RunSettings"), scramble},
                                                  {QStringLiteral("ScrambleCommandBar"), scramble},
                                                  {QStringLiteral("SuggestionBar"), scramble},
                                                  {QStringLiteral("ProblemList"), scramble},
                                                  {QStringLiteral("TablesPane"), scramble},
                                                  {QStringLiteral("TableRow"), table("item")},
                                                  {QStringLiteral("TableRowContent"), table("table")},
                                                  {QStringLiteral("PickedTablePane"), scramble},
                                                  {QStringLiteral("ColumnsPage"), table("table")},
                                                  {QStringLiteral("PreviewPage"), scramble},
                                                  {QStringLiteral("NoteLines"), none},
                                                  {QStringLiteral("SettingNumberBox"), range},
                                                  {QStringLiteral("ColumnRow"), column},
                                                  {QStringLiteral("NumberBox"), none},
                                                  {QStringLiteral("PreviewGrid"), none},
                                                  {QStringLiteral("ShortcutMenuItem"), none},
                                                  {QStringLiteral("PickDatabaseWindow"), picker},
                                                  {QStringLiteral("ScrambleWindow"), choices},
                                                  {QStringLiteral("PasswordWindow"), none},
                                              });
}

// Comparing with an empty list, rather than testing for emptiness, makes a failure print the
// entries that were found.
TEST(AppQml, NoFileOfTheModuleRunsOrAsksACommandByHand) {
    EXPECT_EQ(Tarvelin::Desktop::Testing::HandWiredCommands(QStringLiteral(":/qt/qml/Tarvelin/Obscuron/Desktop")), QStringList());
}

TEST(StartUp, WithNoApplicationFolderShowsTheEmptyListAndASignedOutAccount) {
    // The premise of the test: with a folder left from earlier use, the list might not be empty.
    // Asserting it here ends the test before an App is made.
    ASSERT_FALSE(QDir(Tarvelin::Core::TarvelinPaths::AppDataFolder()).exists());
    App app(&QmlHarness::Engine());
    ASSERT_TRUE(app.OnFrameworkInitializationCompleted());
    QQuickWindow* main = app.MainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(Windows::MainWindow(), main);
    // The frame margins are read after the window is exposed, because the platform knows the frame
    // only once the window is really shown.
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return main->isExposed(); }));
    EXPECT_EQ(main->title(), QStringLiteral("Tarvelin SQL Obscuron"));
    // 1280x800 where the screen has room for it with the frame, else as much as its working area holds.
    const QRect work = main->screen()->availableGeometry();
    const QMargins frame = main->frameMargins();
    // With a 1366x728 working area and a frame of 8 left, 8 right, 31 top and 8 bottom, 1350x689
    // is left, so the window is 1280x689. With 1024x600, 1008x561 is left and the minimum wins on
    // width, giving 1040x561 although that is wider than the room.
    EXPECT_EQ(main->size(),
              QSize(1280, 800).boundedTo(work.size().shrunkBy(frame)).expandedTo(QSize(1040, 480)));
    EXPECT_EQ(main->minimumSize(), QSize(1040, 480));
    EXPECT_TRUE(QmlHarness::Find(main, QStringLiteral("EmptyState"))->isVisible());
    EXPECT_FALSE(QmlHarness::Find(main, QStringLiteral("ScrambleList"))->isVisible());
    EXPECT_TRUE(QmlHarness::Find(main, QStringLiteral("PickHint"))->isVisible());
    // Checked beside the visible state, so that the empty look is known to come from an empty
    // store and not from a list that failed to show.
    EXPECT_TRUE(app.Store()->Scrambles().empty());
    // The account is refreshed by the posted start job, after the window exists.
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return app.Account()->AccountText() == Tarvelin::Desktop::AccountViewModel::NotSignedIn(); }));
    EXPECT_FALSE(app.Account()->IsSignedIn());
    // Being signed out is not an error: the view model then holds no error value, and the QML text
    // bound for it reads as an empty string.
    EXPECT_EQ(app.Account()->Error(), std::nullopt);
    EXPECT_EQ(QmlHarness::Find(main, QStringLiteral("AccountError"))->property("text").toString(), QString());
}

TEST(MainWindow, TheMenuKeysAreTheWindowsOwnShortcuts) {
    auto window = MainWindowWith(nullptr);
    ASSERT_NE(window, nullptr);
    // The count has to agree with the seven keys listed below, so adding or removing a menu
    // shortcut means changing both.
    EXPECT_EQ(Tarvelin::Desktop::MenuKeys::Bind(window.get()), 7);
    QStringList keys;
    for (QShortcut* shortcut : window->findChildren<QShortcut*>()) keys << shortcut->key().toString();
    // findChildren follows the object tree, whose order is of no interest here, so the keys are
    // sorted; the expected list must be kept in sorted order too.
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("Ctrl+E"), QStringLiteral("Ctrl+N"), QStringLiteral("Ctrl+O"),
                                 QStringLiteral("Ctrl+P"), QStringLiteral("Ctrl+Shift+A"), QStringLiteral("Ctrl+Shift+S"),
                                 QStringLiteral("F5")}));
}

TEST(MainWindow, AboutOpensModallyOverTheMainWindow) {
    auto window = MainWindowWith(nullptr);
    ASSERT_NE(window, nullptr);
    // About is expected to take the registered main window as its parent, so the registration
    // comes before the action is triggered.
    Windows::SetMainWindow(window.get());
    ASSERT_TRUE(QmlHarness::ShowAndWait(window.get()));
    auto* about = window->findChild<QObject*>(QStringLiteral("AboutAction"));
    ASSERT_NE(about, nullptr);
    // The action is triggered by method name through the meta-object, so no C++ type for the QML
    // action is needed.
    QMetaObject::invokeMethod(about, "trigger");
    QQuickWindow* shown = QmlHarness::WaitForWindow(QStringLiteral("AboutWindow"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->transientParent(), window.get());
    EXPECT_EQ(shown->modality(), Qt::ApplicationModal);
    EXPECT_TRUE(QmlHarness::Find(shown, QStringLiteral("NoteText"))->property("text").toString().startsWith(QStringLiteral("Tarvelin signs in as you:")));
    shown->close();
    // Cleared before the local window is destroyed, so the registration does not outlive it.
    Windows::SetMainWindow(nullptr);
}

TEST(MainWindow, SettingsOpensTheSettingsWindowModallyOverIt) {
    Testing::Bundle bundle([] { return nullptr; });
    // MainWindowWith passes nothing but a model, so the window is created here directly with the
    // bundle's settings instead. This test registers no main window, and the dialog must still
    // take this one as its parent.
    std::unique_ptr<QObject> made = QmlHarness::Create(
        kModule, QStringLiteral("MainWindow"), {{QStringLiteral("settings"), QVariant::fromValue<QObject*>(&bundle.settings)}});
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(made.release()));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QmlHarness::ShowAndWait(window.get()));
    QMetaObject::invokeMethod(window->findChild<QObject*>(QStringLiteral("SettingsAction")), "trigger");
    QQuickWindow* shown = QmlHarness::WaitForWindow(QStringLiteral("SettingsWindow"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->transientParent(), window.get());
    EXPECT_EQ(shown->modality(), Qt::ApplicationModal);
    shown->close();
    // Closing may finish later, so the test waits until the dialog is gone before the main window
    // and the bundle's settings are destroyed.
    QmlHarness::WaitForWindowGone(QStringLiteral("SettingsWindow"));
}

}  // namespace
