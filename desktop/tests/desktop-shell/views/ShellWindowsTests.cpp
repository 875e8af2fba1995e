// The account menu, the settings window and the status controls, offscreen, driven as a user would.
#include "AnsweringFilePicker.h"
#include "CommandBindings.h"
#include "QmlHarness.h"
#include "ShellWindowModels.h"

#include "desktop-shell/AccountViewModel.h"
#include "desktop-shell/Command.h"
#include "desktop-shell/FilePicker.h"
#include "desktop-shell/SettingsStore.h"
#include "desktop-shell/SettingsViewModel.h"
#include "desktop-shell/StatusHub.h"
#include "desktop-shell/ThemeSwitcher.h"
#include "desktop-shell/Guard.h"
#include "desktop-shell/Views/SettingsDialog.h"
#include "desktop-shell/Views/StatusItems.h"
#include "desktop-shell/Views/Windows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotask.h>

namespace Tarvelin::Desktop {
namespace {

using Testing::QmlHarness;
using Testing::ShellWindowModels;

const QString kModule = QStringLiteral("Tarvelin.Desktop");

// ---- Settings window

class SettingsWindowTest : public testing::Test {
protected:
    // The model is made over the store and the window is handed the model as a plain pointer, so
    // both must outlive the window. The ASSERTs need a function that returns void.
    void Open(const QString& settingsPath) {
        store = std::make_unique<SettingsStore>(settingsPath);
        model = std::make_unique<SettingsViewModel>(*store);
        window = QmlHarness::AsWindow(QmlHarness::Create(kModule, QStringLiteral("SettingsWindow"),
                                                         {{QStringLiteral("model"), QVariant::fromValue(model.get())}}));
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QmlHarness::ShowAndWait(window.get()));
        ASSERT_TRUE(QmlHarness::Activate(window.get()));
    }
    // The file is written and closed before Open makes the store, so its bytes are on disk by the
    // time the settings are read. A test picks its starting settings this way.
    void OpenWith(const QByteArray& file) {
        QFile out(folder.filePath(QStringLiteral("desktop.json")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(file);
        out.close();
        Open(folder.filePath(QStringLiteral("desktop.json")));
    }
    void Save() { QmlHarness::Click(QmlHarness::Find(window.get(), QStringLiteral("SaveButton"))); }

    // Members are destroyed from the last to the first: the window, then the model it shows, then
    // the store under the model, and the folder with the settings file at the end.
    QTemporaryDir folder;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<SettingsViewModel> model;
    std::unique_ptr<QQuickWindow> window;
};

TEST_F(SettingsWindowTest, ABlankTenantIsSavedAsNoneAPaddedRulesPathTrimmedAndTheWindowCloses) {
    // Saving refuses a rules path that names no file, so an empty file is made first; nothing here
    // depends on what is in it.
    QFile rules(folder.filePath(QStringLiteral("tarvelin.json")));
    ASSERT_TRUE(rules.open(QIODevice::WriteOnly));
    rules.close();
    OpenWith(R"({"tenantId": "old-tenant"})");
    EXPECT_EQ(QmlHarness::TextOf(window.get(), QStringLiteral("TenantBox")), QStringLiteral("old-tenant"));
    QmlHarness::Retype(QmlHarness::Find(window.get(), QStringLiteral("TenantBox")), QStringLiteral("   "), Qt::Key_unknown);
    // Two spaces before and one after: the padded text names no file, and the stored value must
    // equal the bare file name.
    QmlHarness::Retype(QmlHarness::Find(window.get(), QStringLiteral("RulesBox")),
                       QStringLiteral("  ") + rules.fileName() + QStringLiteral(" "), Qt::Key_unknown);
    Save();
    EXPECT_TRUE(QmlHarness::WaitFor([&] { return !window->isVisible(); }));
    EXPECT_TRUE(window->property("result").toBool());
    // Three spaces must end up as no value at all, not as an empty string and not as the old
    // tenant the file began with.
    EXPECT_EQ(store->Current().TenantId, std::nullopt);
    EXPECT_EQ(store->Current().RulesFile, rules.fileName());
}

TEST_F(SettingsWindowTest, ThemeSevenSelectsNothingAndEnterSavesSystem) {
    OpenWith(R"({"theme": 7})");
    QQuickItem* themes = QmlHarness::Find(window.get(), QStringLiteral("ThemeBox"));
    ASSERT_NE(themes, nullptr);
    // An index of -1 means that no entry is selected, so the number 7 is not mapped to the nearest
    // or the first theme.
    EXPECT_EQ(themes->property("currentIndex").toInt(), -1);
    EXPECT_EQ(themes->property("displayText").toString(), QString());
    // The key goes to the window, so Return has to save without the button being clicked. With
    // nothing selected, the save falls back to System.
    QmlHarness::PressKey(window.get(), Qt::Key_Return);
    EXPECT_TRUE(QmlHarness::WaitFor([&] { return !window->isVisible(); }));
    EXPECT_EQ(store->Current().Theme, ThemeChoice::System);
}

TEST_F(SettingsWindowTest, ARulesPathThatNamesNoFileIsShownAndTheWindowStaysOpen) {
    OpenWith("{}");
    const QString missing = folder.filePath(QStringLiteral("nowhere/tarvelin.json"));
    QmlHarness::Retype(QmlHarness::Find(window.get(), QStringLiteral("RulesBox")), missing, Qt::Key_unknown);
    Save();
    EXPECT_EQ(QmlHarness::TextOf(window.get(), QStringLiteral("ErrorText")), QStringLiteral("Rules file not found: ") + missing);
    EXPECT_TRUE(QmlHarness::IsShown(window.get(), QStringLiteral("ErrorText")));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(QFile::exists(store->Path()) && store->Current().RulesFile.has_value());
}

TEST_F(SettingsWindowTest, ASaveIntoAReadOnlyFolderShowsItsErrorAndTheWindowStaysOpen) {
    // Not even root may make files in /proc.
    Open(QStringLiteral("/proc/desktop.json"));
    Save();
    EXPECT_TRUE(QmlHarness::TextOf(window.get(), QStringLiteral("ErrorText")).startsWith(QStringLiteral("Could not save the settings: ")));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(SettingsWindowTest, BrowseAsksForARulesFileOverTheWindowAndTakesOnlyAChosenOne) {
    OpenWith("{}");
    // From here on file requests go to this picker, so the Browse button opens no real dialog; its
    // destructor puts the platform's picker back for the tests that follow.
    Testing::AnsweringFilePicker picker;
    const QString chosen = folder.filePath(QStringLiteral("tarvelin.json"));
    // The first click is answered with a cancel and the second with the chosen path. The path
    // needs no file behind it, as Browse fills the box and nothing is saved here.
    picker.answers = {std::nullopt, chosen};
    QmlHarness::Click(QmlHarness::Find(window.get(), QStringLiteral("BrowseButton")));
    ASSERT_TRUE(QmlHarness::WaitUntil([&] { return picker.asked.size() == 1; }, "the rules file to be asked for"));
    EXPECT_EQ(picker.asked[0].owner, window.get());
    EXPECT_EQ(picker.asked[0].request,
              (FileRequest{.Title = QStringLiteral("Choose a tarvelin.json rules file"),
                           .NameFilters = {QStringLiteral("Rules file (*.json)")}}));
    // Lets the cancelled answer travel back to the model. Without this, the empty path below could
    // mean just that the answer had not arrived yet.
    QmlHarness::ProcessQueued();
    EXPECT_EQ(model->RulesFile(), QString()) << "cancelled";

    QmlHarness::Click(QmlHarness::Find(window.get(), QStringLiteral("BrowseButton")));
    ASSERT_TRUE(QmlHarness::WaitUntil([&] { return model->RulesFile() == chosen; }, "the chosen file to fill the box"));
    EXPECT_EQ(QmlHarness::TextOf(window.get(), QStringLiteral("RulesBox")), chosen);
}

// Qt's picker is drawn inside our window: each of its texts must read against what is behind it,
// in the theme it opened in and after the theme changes while it is open.
TEST_F(SettingsWindowTest, TheRulesFilePickerReadsWellInLightAndDark) {
    // Puts the light theme back in its destructor, so it also happens when an ASSERT returns from
    // the middle of the test.
    struct LightAfterwards {
        ~LightAfterwards() { QmlHarness::SetDark(false); }
    } lightAfterwards;
    for (const bool openedDark : {false, true}) {
        SCOPED_TRACE(openedDark ? "opened in Dark" : "opened in Light");
        QmlHarness::SetDark(openedDark);
        OpenWith("{}");
        ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("rules")));
        FileRequest request = SettingsViewModel::RulesFileRequest();
        request.Folder = folder.path();
        // The task is kept, not awaited: the picker has to stay open while its texts are read, and
        // the task becomes ready when the picker is cancelled.
        QCoro::Task<std::optional<QString>> choosing = FilePicker::Current().ChooseAsync(request, window.get());
        QQuickItem* popups = QmlHarness::WaitForPicker(window.get(), QStringLiteral("desktop.json"));
        ASSERT_NE(popups, nullptr);
        // The theme the picker opened in comes first and the opposite one second, so opening in
        // Light reads Light, then Dark; with both openings that makes four readings.
        for (const bool dark : {openedDark, !openedDark}) {
            SCOPED_TRACE(dark ? "in Dark" : "in Light");
            QmlHarness::SetDark(dark);
            const Testing::TextReading reading = QmlHarness::ReadTexts(window.get(), popups);
            // Proves that the picker's title, a file, a folder and its labels were among the texts
            // judged. An empty list of faint texts would otherwise also come from reading nothing.
            EXPECT_THAT(reading.judged,
                        testing::IsSupersetOf<std::vector<std::string>>(
                            {"Choose a tarvelin.json rules file", "desktop.json", "rules", "Filter", "Cancel"}));
            EXPECT_THAT(reading.faint, testing::IsEmpty());
        }
        ASSERT_TRUE(QmlHarness::CancelPicker(window.get()));
        ASSERT_TRUE(QmlHarness::WaitFor([&] { return choosing.isReady(); }));
        // The window goes before the next pass, in which OpenWith replaces the store and the model
        // it is bound to.
        window.reset();
    }
}

TEST_F(SettingsWindowTest, EscapeClosesWithoutSaving) {
    OpenWith(R"({"tenantId": "old-tenant"})");
    QmlHarness::Retype(QmlHarness::Find(window.get(), QStringLiteral("TenantBox")), QStringLiteral("new-tenant"), Qt::Key_unknown);
    QmlHarness::PressKey(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(QmlHarness::WaitFor([&] { return !window->isVisible(); }));
    EXPECT_FALSE(window->property("result").toBool());
    EXPECT_EQ(store->Current().TenantId, QStringLiteral("old-tenant"));
}

TEST_F(SettingsWindowTest, ChoosingDarkTurnsEveryOpenWindowDarkBeforeTheSettingsWindowCloses) {
    auto other = QmlHarness::AsWindow(QmlHarness::Create(kModule, QStringLiteral("TarvelinWindow"),
                                                         {{QStringLiteral("width"), 300}, {QStringLiteral("height"), 200}}));
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(QmlHarness::ShowAndWait(other.get()));
    OpenWith(R"({"theme": "Light"})");
    // Called before the test connects its own handler: Qt runs the handlers of a signal in the
    // order they were connected, and the handler below expects the other window to be dark
    // already.
    ThemeSwitcher::Follow(*store);
    ASSERT_FALSE(ThemeSwitcher::Instance().IsDark());
    ASSERT_GT(other->color().lightnessF(), 0.5);

    // Both start at the failing value, false and 1.0, so a Changed signal that did not come would
    // fail the checks.
    bool settingsStillOpen = false;
    double otherLightness = 1.0;
    // Runs during the save, which is the moment the test is about: the settings window must still
    // be visible and the other one already recoloured. It refers to locals of this test, so the
    // store must not change once the body has returned.
    QObject::connect(store.get(), &SettingsStore::Changed, [&] {
        settingsStillOpen = window->isVisible();
        otherLightness = other->color().lightnessF();
    });
    QQuickItem* themes = QmlHarness::Find(window.get(), QStringLiteral("ThemeBox"));
    ASSERT_NE(themes, nullptr);
    themes->forceActiveFocus();
    QmlHarness::PressKey(window.get(), Qt::Key_Down);
    EXPECT_EQ(model->ThemeIndex(), 1);
    Save();
    EXPECT_TRUE(QmlHarness::WaitFor([&] { return !window->isVisible(); }));
    EXPECT_TRUE(settingsStillOpen);
    EXPECT_LT(otherLightness, 0.5);
    EXPECT_TRUE(ThemeSwitcher::Instance().IsDark());
    EXPECT_LT(other->color().lightnessF(), 0.5);

    // Back to light for the tests that follow.
    store->Save(DesktopSettings{});
}

// Opens the settings window through its dialog over an owner and keeps the answer.
struct SettingsRun {
    // A static function with a pointer parameter, because the coroutine keeps its own copy of the
    // pointer across the wait; the run it points to must live until the answer is set.
    static QCoro::Task<> Ask(SettingsRun* run) { run->answer = co_await SettingsDialog::ShowAsync(*run->store, run->owner.get()); }

    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<QQuickWindow> owner;
    std::optional<bool> answer;
};

TEST(SettingsDialog, OpensModallyOverItsOwnerAndTellsWhetherTheUserSaved) {
    QTemporaryDir folder;
    // Escape must give false and no Changed signal, Return true and exactly one, although nothing
    // was edited. Escape goes first, so no save precedes the Return pass.
    for (int key : {Qt::Key_Escape, Qt::Key_Return}) {
        SettingsRun run;
        run.store = std::make_unique<SettingsStore>(folder.filePath(QStringLiteral("desktop.json")));
        run.owner = QmlHarness::AsWindow(QmlHarness::Create(kModule, QStringLiteral("TarvelinWindow"),
                                                            {{QStringLiteral("width"), 700}, {QStringLiteral("height"), 700}}));
        ASSERT_NE(run.owner, nullptr);
        ASSERT_TRUE(QmlHarness::ShowAndWait(run.owner.get()));
        QSignalSpy changed(run.store.get(), &SettingsStore::Changed);
        // Detached, since the test itself has to go on and press the key that ends the dialog;
        // awaiting it here would wait for a key that is not pressed.
        Guard::Detach(SettingsRun::Ask(&run));
        QQuickWindow* dialog = QmlHarness::WaitForWindow(QStringLiteral("SettingsWindow"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->transientParent(), run.owner.get());
        EXPECT_EQ(dialog->modality(), Qt::ApplicationModal);
        EXPECT_EQ(dialog->title(), QStringLiteral("Settings"));
        ASSERT_TRUE(QmlHarness::Activate(dialog));
        QmlHarness::PressKey(dialog, key);
        ASSERT_TRUE(QmlHarness::WaitFor([&] { return run.answer.has_value(); }));
        EXPECT_EQ(*run.answer, key == Qt::Key_Return);
        EXPECT_EQ(changed.count(), key == Qt::Key_Return ? 1 : 0);
    }
}

// ---- Status bar and notes

class StatusWindowTest : public testing::Test {
protected:
    void Open(bool withBar) {
        window = QmlHarness::AsWindow(QmlHarness::CreateFromFile(QStringLiteral(TARVELIN_TEST_QML_DIR "/StatusWindow.qml"),
                                                                 {{QStringLiteral("withBar"), withBar}}));
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QmlHarness::ShowAndWait(window.get()));
    }
    // Runs the queued events after the change, so what the notes and the bar put off to the event
    // loop is done before a check. The name must be one that StatusWindow.qml declares, because
    // setProperty adds a dynamic property for a name it does not know.
    void Set(const char* name, const QVariant& value) {
        window->setProperty(name, value);
        QmlHarness::ProcessQueued();
    }
    QString Doing() { return QmlHarness::TextOf(window.get(), QStringLiteral("DoingText")); }
    QString Message() { return QmlHarness::TextOf(window.get(), QStringLiteral("MessageText")); }
    bool Busy() { return QmlHarness::IsShown(window.get(), QStringLiteral("Bar")); }
    bool BusyPointer() {
        QQuickItem* content = window->contentItem();
        return content->cursor().shape() == Qt::BusyCursor;
    }

    std::unique_ptr<QQuickWindow> window;
};

TEST_F(StatusWindowTest, TheBarShowsTheNewestBusyNoteAndTheOlderOneAgainWhenItStops) {
    Open(true);
    EXPECT_FALSE(Busy());
    EXPECT_EQ(Doing(), QString());
    EXPECT_FALSE(BusyPointer());

    Set("firstShown", true);
    // Shown second, so it is the newest and its text wins; the first note stays counted
    // underneath, which is why Showing gives 2 while one text is visible.
    Set("secondShown", true);
    EXPECT_TRUE(Busy());
    EXPECT_EQ(Doing(), QStringLiteral("Reading dbo.Person"));
    EXPECT_EQ(BusyNoteBase::Showing(window.get()), 2);
    EXPECT_TRUE(BusyPointer());

    Set("secondShown", false);
    EXPECT_EQ(Doing(), QStringLiteral("Reading Shop"));
    // The bar follows a note's text as it changes.
    Set("firstText", QStringLiteral("Reading Shop: 3 of 12 tables"));
    EXPECT_EQ(Doing(), QStringLiteral("Reading Shop: 3 of 12 tables"));
    // A text of nothing but spaces counts as blank, so the bar falls back to its own wording while
    // it stays busy.
    Set("firstText", QStringLiteral("  "));
    EXPECT_EQ(Doing(), QStringLiteral("Working..."));

    Set("firstShown", false);
    EXPECT_FALSE(Busy());
    EXPECT_EQ(Doing(), QString());
    EXPECT_EQ(BusyNoteBase::Showing(window.get()), 0);
    EXPECT_FALSE(BusyPointer());
    // Hiding what is hidden already counts nothing.
    Set("secondShown", false);
    // The second note was already hidden above; counting that hide again would take the number
    // below 0.
    EXPECT_EQ(BusyNoteBase::Showing(window.get()), 0);
}

TEST_F(StatusWindowTest, NotesGiveWayToTheBarAndShowThemselvesWithoutOne) {
    for (bool withBar : {true, false}) {
        SCOPED_TRACE(withBar ? "with a bar" : "without a bar");
        Open(withBar);
        Set("firstShown", true);
        Set("readText", QStringLiteral("Read 12 tables."));
        // The note is shown in its own place or by the bar, not in both: with a bar ReadNote and
        // Body are hidden, without one they are visible.
        EXPECT_EQ(QmlHarness::IsShown(window.get(), QStringLiteral("ReadNote")), !withBar);
        EXPECT_EQ(QmlHarness::IsShown(window.get(), QStringLiteral("Body")), !withBar);
        EXPECT_TRUE(BusyPointer());
        if (withBar) {
            EXPECT_EQ(Message(), QStringLiteral("Read 12 tables."));
        }
        Set("firstShown", false);
        EXPECT_FALSE(BusyPointer());
    }
}

TEST_F(StatusWindowTest, ABlankNoteClearsTheMessageOnlyWhenItSetIt) {
    Open(true);
    Set("readText", QStringLiteral("Read 12 tables."));
    Set("scrambleText", QStringLiteral("Scrambled 3 tables."));
    EXPECT_EQ(Message(), QStringLiteral("Scrambled 3 tables."));
    // The message was last set by the scramble note, so blanking the read note leaves it; when the
    // scramble note is blanked next, the message is its own and goes.
    Set("readText", QString());
    EXPECT_EQ(Message(), QStringLiteral("Scrambled 3 tables."));
    Set("scrambleText", QString());
    EXPECT_EQ(Message(), QString());
}

TEST_F(StatusWindowTest, ABarAttachedLaterMakesTheShownNotesStandBackAtOnce) {
    Open(false);
    Set("firstShown", true);
    Set("readText", QStringLiteral("Read 12 tables."));
    EXPECT_TRUE(QmlHarness::IsShown(window.get(), QStringLiteral("Body")));
    EXPECT_TRUE(QmlHarness::IsShown(window.get(), QStringLiteral("ReadNote")));
    // No note is touched between the checks above and those below, so the notes have to notice the
    // new bar by themselves, and the bar has to pick up what is already shown.
    Set("withBar", true);
    EXPECT_FALSE(QmlHarness::IsShown(window.get(), QStringLiteral("Body")));
    EXPECT_FALSE(QmlHarness::IsShown(window.get(), QStringLiteral("ReadNote")));
    EXPECT_TRUE(Busy());
    EXPECT_EQ(Doing(), QStringLiteral("Reading Shop"));
    EXPECT_EQ(Message(), QStringLiteral("Read 12 tables."));
    // Gone for good: the bar stays the window's even when it is taken away.
    Set("withBar", false);
    EXPECT_FALSE(QmlHarness::IsShown(window.get(), QStringLiteral("Body")));
}

TEST_F(StatusWindowTest, ANoteDestroyedWhileShownHarmsNothing) {
    Open(true);
    Set("firstShown", true);
    Set("secondShown", true);
    ASSERT_EQ(Doing(), QStringLiteral("Reading dbo.Person"));
    // Destroys the note while it is still shown, without hiding it first. The count must drop from
    // 2 to 1 and the bar return to the older note, just as if it had been hidden.
    Set("secondMade", false);
    EXPECT_EQ(BusyNoteBase::Showing(window.get()), 1);
    EXPECT_EQ(Doing(), QStringLiteral("Reading Shop"));
    EXPECT_EQ(StatusHub::Of(window.get())->Notes().size(), 1u);

    // The window goes with its notes and its hub still counted.
    QPointer<StatusHub> hub(StatusHub::Of(window.get()));
    // A QPointer turns null when its object is deleted, so it can be asked after the window is
    // gone. The queued events are run in between, so a deletion put off to the event loop counts
    // too.
    window.reset();
    QmlHarness::ProcessQueued();
    EXPECT_TRUE(hub.isNull());
}

// ---- Account menu

class AccountMenuTest : public testing::Test {
protected:
    void Open() {
        host = QmlHarness::AsWindow(QmlHarness::CreateFromFile(QStringLiteral(TARVELIN_TEST_QML_DIR "/AccountWindow.qml"),
                                                               {{QStringLiteral("model"), QVariant::fromValue(models.account.get())}}));
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(QmlHarness::ShowAndWait(host.get()));
    }
    // Waits for SettingsItem because that entry is in the menu whether or not an account is signed
    // in.
    void OpenMenu() {
        QmlHarness::Click(QmlHarness::Find(host.get(), QStringLiteral("AccountMenu")));
        // The menu opens with a transition: clicks must land where its items stay.
        ASSERT_TRUE(QmlHarness::WaitUntilStill(QmlHarness::WaitForShown(host.get(), QStringLiteral("SettingsItem"))));
    }

    // Declared before the window so that it is destroyed after it; the window holds a plain
    // pointer to models.account.
    ShellWindowModels models;
    std::unique_ptr<QQuickWindow> host;
};

TEST_F(AccountMenuTest, SignedOutOffersSignInAndSettings) {
    Open();
    QQuickItem* button = QmlHarness::Find(host.get(), QStringLiteral("AccountMenu"));
    EXPECT_FALSE(button->property("highlighted").toBool());
    OpenMenu();
    EXPECT_FALSE(QmlHarness::IsShown(host.get(), QStringLiteral("AccountItem")));
    EXPECT_TRUE(QmlHarness::IsShown(host.get(), QStringLiteral("SignInItem")));
    EXPECT_FALSE(QmlHarness::IsShown(host.get(), QStringLiteral("CancelSignInItem")));
    EXPECT_FALSE(QmlHarness::IsShown(host.get(), QStringLiteral("SignOutItem")));

    // The signal is named as text because the button is known here just as a QQuickItem, which has
    // no settingsClick member to point to.
    QSignalSpy settings(button, SIGNAL(settingsClick()));
    QmlHarness::Click(QmlHarness::Find(host.get(), QStringLiteral("SettingsItem")));
    EXPECT_EQ(settings.count(), 1);
}

TEST_F(AccountMenuTest, SignedInShowsTheAccountAndTenantAndOffersSignOut) {
    models.signIn->account = Core::Identity::SignInAccount{QStringLiteral("jane.doe@contoso.com"), QStringLiteral("home-tenant")};
    // The account model learns of the account through a refresh, which is waited for here so that
    // the window opens already signed in.
    QCoro::waitFor(models.account->RefreshAsync({}));
    Open();
    QQuickItem* button = QmlHarness::Find(host.get(), QStringLiteral("AccountMenu"));
    EXPECT_TRUE(button->property("highlighted").toBool());
    OpenMenu();
    EXPECT_TRUE(QmlHarness::IsShown(host.get(), QStringLiteral("AccountItem")));
    // The account line is a heading: clicking it neither closes the menu nor runs anything.
    QmlHarness::Click(QmlHarness::Find(host.get(), QStringLiteral("AccountItem")));
    QmlHarness::ProcessQueued();
    EXPECT_TRUE(QmlHarness::IsShown(host.get(), QStringLiteral("SettingsItem")));
    EXPECT_TRUE(models.account->IsSignedIn());
    EXPECT_FALSE(QmlHarness::IsShown(host.get(), QStringLiteral("SignInItem")));
    EXPECT_TRUE(QmlHarness::IsShown(host.get(), QStringLiteral("SignOutItem")));

    QmlHarness::Click(QmlHarness::Find(host.get(), QStringLiteral("SignOutItem")));
    EXPECT_TRUE(QmlHarness::WaitFor([&] { return !models.account->IsSignedIn(); }));
    EXPECT_FALSE(button->property("highlighted").toBool());
}

TEST_F(AccountMenuTest, SignInIsDisabledWhileASignInRunsAndEveryEntryFollowsItsCommand) {
    Open();
    // Set before the command runs: it keeps the browser sign-in from finishing, so the menu can be
    // looked at while one is running.
    models.signIn->holding = true;
    models.account->SignInCommand()->execute();
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return models.signIn->browserSignIns == 1; }));
    OpenMenu();
    QQuickItem* signInItem = QmlHarness::Find(host.get(), QStringLiteral("SignInItem"));
    ASSERT_NE(signInItem, nullptr);
    EXPECT_TRUE(signInItem->isVisible());
    EXPECT_FALSE(signInItem->isEnabled());
    EXPECT_TRUE(QmlHarness::IsShown(host.get(), QStringLiteral("CancelSignInItem")));
    EXPECT_TRUE(QmlHarness::Find(host.get(), QStringLiteral("CancelSignInItem"))->isEnabled());
    const Testing::CommandBindings found = Testing::WalkCommandBindings(host.get());
    // The names are sorted by the walk. SignOutItem is listed although nobody is signed in, as the
    // walk does not ask whether an item is visible; SettingsItem is missing because no command
    // action is behind it.
    EXPECT_EQ(found.bound, (QStringList{"CancelSignInItem", "SignInItem", "SignOutItem"}));
    EXPECT_EQ(found.faults, QStringList());

    // Chosen anyway, it starts nothing; Cancel sign in ends the running one.
    QmlHarness::Click(signInItem);
    QmlHarness::ProcessQueued();
    EXPECT_EQ(models.signIn->browserSignIns, 1);
    // The click on the disabled entry may or may not have closed the menu, so it is opened again
    // when its items are gone; clicking the button of an open menu could close it.
    if (!QmlHarness::IsShown(host.get(), QStringLiteral("CancelSignInItem"))) OpenMenu();
    QmlHarness::Click(QmlHarness::Find(host.get(), QStringLiteral("CancelSignInItem")));
    EXPECT_TRUE(QmlHarness::WaitFor([&] { return !models.account->IsBusy(); }));
    EXPECT_TRUE(models.account->SignInCommand()->canExecute());
    // Walked a second time because the state has changed: the entries must have followed their
    // commands back from running to idle.
    EXPECT_EQ(Testing::WalkCommandBindings(host.get()).faults, QStringList());
}

}  // namespace
}  // namespace Tarvelin::Desktop

namespace Tarvelin::Desktop {
namespace {

using Testing::QmlHarness;

// Makes the window without showing it, since the order of showing is what the test turns on. The
// result is null when the window could not be made, so it is tested before use.
std::unique_ptr<QQuickWindow> PlainWindow(const char* name) {
    auto window = QmlHarness::AsWindow(QmlHarness::Create(QStringLiteral("Tarvelin.Desktop"), QStringLiteral("TarvelinWindow"),
                                                          {{QStringLiteral("width"), 400}, {QStringLiteral("height"), 300}}));
    if (window) window->setObjectName(QString::fromLatin1(name));
    return window;
}

// A window QML makes and shows by itself (the assistant's popped-out window) counts as opened
// when it shows, so what opens while the user works there goes over it, not over the main window.
TEST(Windows, AWindowShownByQmlItselfOwnsTheNextWindowUntilItIsHiddenAndThenTheLastVisibleOneDoes) {
    auto main = PlainWindow("Main");
    auto poppedOut = PlainWindow("PoppedOut");
    auto other = PlainWindow("Other");
    ASSERT_TRUE(main && poppedOut && other);
    Windows::SetMainWindow(main.get());
    ASSERT_TRUE(QmlHarness::ShowAndWait(main.get()));
    EXPECT_EQ(Windows::Owner(), main.get());

    ASSERT_TRUE(QmlHarness::ShowAndWait(poppedOut.get()));
    EXPECT_EQ(Windows::Owner(), poppedOut.get()) << "shown without the window service";
    ASSERT_TRUE(QmlHarness::ShowAndWait(other.get()));
    EXPECT_EQ(Windows::Owner(), other.get());
    // With Main, PoppedOut and Other shown in that order, hiding Other makes PoppedOut the owner,
    // and hiding PoppedOut leaves Main.
    other->hide();
    EXPECT_EQ(Windows::Owner(), poppedOut.get()) << "the last visible one";
    poppedOut->hide();
    EXPECT_EQ(Windows::Owner(), main.get());
    poppedOut.reset();
    EXPECT_EQ(Windows::Owner(), main.get()) << "a deleted window is passed over";
    // The main window is kept outside this test, so it is cleared before main is destroyed at the
    // end of the body.
    Windows::SetMainWindow(nullptr);
}

}  // namespace

}  // namespace Tarvelin::Desktop

namespace Tarvelin::Desktop {
namespace {

using Testing::QmlHarness;

// The size hints move with the content, so a window manager lets the window follow it; past the
// limit the window stays at the limit and the content scrolls.
TEST(DialogWindow, FollowsItsContentWithItsSizeHintsUpToItsLimitAndScrollsPastIt) {
    auto window = QmlHarness::AsWindow(QmlHarness::CreateFromFile(QStringLiteral(TARVELIN_TEST_QML_DIR "/TallDialog.qml")));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QmlHarness::ShowAndWait(window.get()));
    // The expected height is the block plus 40, held to at most 300, and scrolls is true when the
    // sum goes over 300.
    struct Case {
        int block;
        int height;
        bool scrolls;
    };
    // 260 + 40 is exactly 300 and does not scroll, while 261 + 40 is 301 and does. The one window
    // goes through the cases in turn, so it also has to shrink, from 300 to 90 at block 50, and
    // grow again at 400.
    const std::vector<Case> cases = {{100, 140, false}, {260, 300, false}, {600, 300, true}, {261, 300, true}, {50, 90, false}, {400, 300, true}};
    for (const Case& c : cases) {
        window->setProperty("blockHeight", c.block);
        QQuickItem* scroller = QmlHarness::Find(window.get(), QStringLiteral("DialogScroller"));
        ASSERT_NE(scroller, nullptr);
        // The content lays itself out in the next frame; the window follows.
        EXPECT_TRUE(QmlHarness::WaitFor([&] {
            // Both halves are needed: from block 260 to 600 the window height stays at 300, so the
            // content height alone tells that the new block has been laid out.
            return scroller->property("contentHeight").toInt() == c.block + 40 && window->height() == c.height;
        })) << c.block
            << ": " << window->height();
        // With minimum and maximum both equal to the height, the window cannot be dragged to
        // another height, and the hints must move down as well as up.
        EXPECT_EQ(window->minimumHeight(), c.height) << c.block;
        EXPECT_EQ(window->maximumHeight(), c.height) << c.block;
        EXPECT_EQ(window->property("scrolls").toBool(), c.scrolls) << c.block;
        EXPECT_EQ(scroller->property("interactive").toBool(), c.scrolls) << c.block;
    }
}

}  // namespace
}  // namespace Tarvelin::Desktop
