/*
 * Builds the shell's QML controls and windows for real, drives them with keys and clicks, and
 * reads the outcome back through their properties. Most steps go through QmlHarness, which creates
 * a type from the module or a test file with initial properties, then shows, activates and
 * searches it. C++ models and commands handed to QML are declared before the item that binds to
 * them, so they are destroyed after it. QML warnings collect behind the harness's static calls,
 * and several tests end by taking them and expecting none. Confirmations run as a coroutine:
 * ConfirmRun starts it, the dialog is acted on, and the answer comes back through the event loop.
 */
#include "CommandBindings.h"
#include "QmlHarness.h"
#include "ShellWindowModels.h"

#include "desktop-shell/AboutModel.h"
#include "desktop-shell/Command.h"
#include "desktop-shell/CrashWindowModel.h"
#include "desktop-shell/Guard.h"
#include "desktop-shell/Launcher.h"
#include "desktop-shell/Views/DialogService.h"
#include "desktop-shell/Views/MenuKeys.h"
#include "desktop-shell/Views/Windows.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>

#include <optional>

namespace {

using namespace Tarvelin::Desktop;
using Testing::QmlHarness;

// The import name that Create resolves types from. The extra fixtures, such as MenuWindow.qml, are
// not taken from it but loaded by path from TARVELIN_TEST_QML_DIR.
const QString kModule = QStringLiteral("Tarvelin.Desktop");

// Server messages and paths reach these labels; read as markup, an <img> in them would be fetched.
TEST(ShellQml, SharedLabelsShowMarkupAsPlainText) {
    const QString markup = QStringLiteral("<img src=\"http://127.0.0.1:9/x.png\"><b>bold</b>");
    // A new label type that shows text from outside belongs in this list. The trace names the type
    // in a failure, as the checks are the same for each.
    for (const QString& type : {QStringLiteral("ErrorLabel"), QStringLiteral("MutedLabel"), QStringLiteral("ElidedLabel"),
                                QStringLiteral("ValueLabel"), QStringLiteral("HeadingLabel"), QStringLiteral("ColumnLabel"),
                                QStringLiteral("LinkLabel"), QStringLiteral("StatusNote")}) {
        SCOPED_TRACE(type.toStdString());
        auto item = QmlHarness::Create(kModule, type, {{QStringLiteral("text"), markup}});
        ASSERT_NE(item, nullptr);
        QObject* label = item.get();
        // A type that wraps its text has no textFormat of its own, so property() gives an invalid
        // QVariant and isNull() is true. The check then moves on to the first item found beneath
        // it, and the assert below stops the test if there is none.
        if (label->property("textFormat").isNull()) label = item->findChild<QQuickItem*>();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->property("textFormat").toInt(), 0);  // Text.PlainText
    }
    auto delegate = QmlHarness::Create(kModule, QStringLiteral("PlainDelegate"), {{QStringLiteral("text"), markup}});
    ASSERT_NE(delegate, nullptr);
    // A control draws its text through its contentItem, so the format has to be read there and not
    // on the delegate itself. value() gives null if the property is missing or is no item, hence
    // the assert before it is used.
    auto* delegateText = delegate->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(delegateText, nullptr);
    // The text must arrive with its tags intact: plain text means shown literally, not stripped.
    EXPECT_EQ(delegateText->property("text").toString(), markup);
    EXPECT_EQ(delegateText->property("textFormat").toInt(), 0);
    auto tag = QmlHarness::Create(kModule, QStringLiteral("Tag"), {{QStringLiteral("text"), markup}});
    ASSERT_NE(tag, nullptr);
    auto* contentItem = tag->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(contentItem, nullptr);
    EXPECT_EQ(contentItem->property("textFormat").toInt(), 0);
    EXPECT_TRUE(QmlHarness::TakeWarnings().isEmpty());
}

// Every ToolTip.text is drawn by the engine's one shared tooltip: it must not read markup either.
TEST(ShellQml, TheSharedTooltipShowsMarkupAsPlainText) {
    const QString markup = QStringLiteral("<img src=\"http://127.0.0.1:9/x.png\"><b>bold</b>");
    auto label = QmlHarness::Create(kModule, QStringLiteral("ElidedLabel"), {{QStringLiteral("text"), markup}});
    ASSERT_NE(label, nullptr);
    QObject* attached = nullptr;
    // The object behind ToolTip.text is a child of the item it is attached to. Its class is
    // private to Qt Quick Controls, so it is recognised by class name and not by a cast.
    for (QObject* child : label->children()) {
        if (child->inherits("QQuickToolTipAttached")) attached = child;
    }
    ASSERT_NE(attached, nullptr);
    // Shows that the label passes its own text on to the tooltip, so the format checked below
    // applies to the same markup.
    EXPECT_EQ(attached->property("text").toString(), markup);
    // The attached object's toolTip property leads to the one instance shared across the engine.
    // Checking its contentItem here therefore covers the other users of ToolTip.text as well.
    auto* shared = attached->property("toolTip").value<QObject*>();
    ASSERT_NE(shared, nullptr);
    auto* content = shared->property("contentItem").value<QObject*>();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->property("textFormat").toInt(), 0);  // Text.PlainText
    EXPECT_TRUE(QmlHarness::TakeWarnings().isEmpty());
}

TEST(ShellQml, EveryFileOfTheModuleLoadsWithoutAWarning) {
    // Parent of the models created with new below. It frees them at the end of the test, and it
    // must outlive the load call, since the factories capture it by reference.
    QObject models;
    // For types that need no initial property. A type that cannot do without a model gets its own
    // factory below.
    auto none = [] { return QVariantMap{}; };
    auto crash = [&] {
        return QVariantMap{{QStringLiteral("model"),
                            QVariant::fromValue(new CrashWindowModel(QStringLiteral("Tarvelin SQL Obscuron"),
                                                                     QStringLiteral("report"), false, &models))}};
    };
    auto about = [&] {
        return QVariantMap{{QStringLiteral("model"), QVariant::fromValue(new AboutModel(QStringLiteral("Tarvelin SQL Obscuron"),
                                                                                        QStringLiteral("note"), &models))}};
    };
    // Keeps ownership of the account and settings models. The factories only hand out the raw
    // pointers, so this object has to live until the loading is done.
    Testing::ShellWindowModels windowModels;
    auto account = [&] { return QVariantMap{{QStringLiteral("model"), QVariant::fromValue(windowModels.account.get())}}; };
    auto settings = [&] { return QVariantMap{{QStringLiteral("model"), QVariant::fromValue(windowModels.settings.get())}}; };
    // Each type is paired with a function and not with a ready map, so a crash or about model is
    // created only when its factory is called. A type added to the module needs a row here, with a
    // factory if it has to be given a model.
    QmlHarness::ExpectEveryTypeLoads(kModule, {
                                                  {QStringLiteral("AboutWindow"), about},
                                                  {QStringLiteral("AccountButton"), none},
                                                  {QStringLiteral("AccountMenu"), account},
                                                  {QStringLiteral("SettingsWindow"), settings},
                                                  {QStringLiteral("StatusBar"), none},
                                                  {QStringLiteral("StatusNote"), none},
                                                  {QStringLiteral("BusyNote"), none},
                                                  {QStringLiteral("StatusButton"), none},
                                                  {QStringLiteral("TabItem"), none},
                                                  {QStringLiteral("Card"), none},
                                                  {QStringLiteral("ChoiceRow"), none},
                                                  {QStringLiteral("ColumnLabel"), none},
                                                  {QStringLiteral("CommandAction"), none},
                                                  {QStringLiteral("CommandButton"), none},
                                                  {QStringLiteral("HoverTip"), none},
                                                  {QStringLiteral("PlainDelegate"), none},
                                                  {QStringLiteral("ConfirmWindow"), none},
                                                  {QStringLiteral("CrashWindow"), crash},
                                                  {QStringLiteral("DialogWindow"), none},
                                                  {QStringLiteral("ElidedLabel"), none},
                                                  {QStringLiteral("ErrorLabel"), none},
                                                  {QStringLiteral("FilePickerDialog"), none},
                                                  {QStringLiteral("HeaderBar"), none},
                                                  {QStringLiteral("HeadingLabel"), none},
                                                  {QStringLiteral("IconButton"), none},
                                                  {QStringLiteral("LinkLabel"), none},
                                                  {QStringLiteral("MutedLabel"), none},
                                                  {QStringLiteral("PasswordBox"), none},
                                                  {QStringLiteral("PathIcon"), none},
                                                  {QStringLiteral("RowFrame"), none},
                                                  {QStringLiteral("SmallButton"), none},
                                                  {QStringLiteral("StatusBarFrame"), none},
                                                  {QStringLiteral("Tag"), none},
                                                  {QStringLiteral("TarvelinWindow"), none},
                                                  {QStringLiteral("ValueLabel"), none},
                                              });
}

TEST(ShellQml, ATestWindowWithABrokenBindingIsCaught) {
    // The harness's own promise: a warning printed by QML reaches the test.
    QmlHarness::TakeWarnings();
    // The null is passed as a typed QObject pointer, so QML sees the property command as null.
    // Using a member of null is what raises the TypeError this test counts on.
    auto window = QmlHarness::AsWindow(QmlHarness::CreateFromFile(QStringLiteral(TARVELIN_TEST_QML_DIR "/FailingWindow.qml"),
                                                                  {{QStringLiteral("command"), QVariant::fromValue<QObject*>(nullptr)}}));
    ASSERT_NE(window, nullptr);
    // The button is clicked before the window is shown and again afterwards. The warnings are
    // taken only once, at the end, so one from either click is enough.
    QmlHarness::Click(QmlHarness::Find(window.get(), QStringLiteral("FailingButton")));  // null command: a TypeError
    window->show();
    QmlHarness::Click(QmlHarness::Find(window.get(), QStringLiteral("FailingButton")));
    EXPECT_FALSE(QmlHarness::TakeWarnings().isEmpty());
}

TEST(ShellQml, ABindingLoopReachesTheTestAsAWarning) {
    // Empties what earlier tests left behind. Without this, an old warning could satisfy the check
    // at the end.
    QmlHarness::TakeWarnings();
    auto item = QmlHarness::CreateFromFile(QStringLiteral(TARVELIN_TEST_QML_DIR "/LoopingItem.qml"), {});
    ASSERT_NE(item, nullptr);
    // A change after creation makes the bindings that depend on room run again. The warnings are
    // taken after this step, so a loop reported at creation or at the change counts.
    item->setProperty("room", 50);
    // Keeps only the messages that contain this text, so an unrelated warning does not pass for
    // the loop.
    EXPECT_FALSE(QmlHarness::TakeWarnings().filter(QStringLiteral("Binding loop detected")).isEmpty());
}

// Opens a confirmation over an owner, lets the user act, and gives the answer.
struct ConfirmRun {
    // A plain function: a lambda coroutine's captures would die with the lambda.
    static QCoro::Task<> Ask(ConfirmRun* run) {
        // The service is a local of the coroutine, so it stays alive in the frame while
        // ConfirmAsync is suspended. The lambda reads the owner through run each time it is
        // called, which means the ConfirmRun must outlive the question.
        DialogService service([run] { return static_cast<QWindow*>(run->owner.get()); });
        // Suspends here while the dialog is open. The answer is written only when the coroutine
        // resumes, and the service is destroyed right after that.
        run->answer = co_await service.ConfirmAsync(QStringLiteral("Remove the saved scramble?"),
                                                    QStringLiteral("Its choices are gone for good."));
    }

    // The window the question is asked over. It is owned here and must stay alive while the dialog
    // is open.
    std::unique_ptr<QQuickWindow> owner;
    // Empty until the coroutine has finished, which keeps "not answered yet" apart from an answer
    // of No (false).
    std::optional<bool> answer;
    // Not owned. It stays null if Start stops before it has found the dialog.
    QQuickWindow* dialog = nullptr;

    // A failed ASSERT leaves only this method, not the test that called it. The caller therefore
    // has to check dialog for null before using it.
    void Start() {
        owner = QmlHarness::AsWindow(QmlHarness::Create(kModule, QStringLiteral("TarvelinWindow"),
                                                        {{QStringLiteral("width"), 400}, {QStringLiteral("height"), 300}}));
        ASSERT_NE(owner, nullptr);
        ASSERT_TRUE(QmlHarness::ShowAndWait(owner.get()));
        // A QCoro task starts running at once, so Ask has reached its first suspension by the time
        // this returns. The owner must already be shown, since the service asks for it during that
        // first stretch.
        Guard::Detach(Ask(this));
        dialog = QmlHarness::WaitForWindow(QStringLiteral("ConfirmWindow"));
        ASSERT_NE(dialog, nullptr);
        // Key presses go to the active window, so without this the Enter and Escape cases could
        // miss the dialog.
        ASSERT_TRUE(QmlHarness::Activate(dialog));
    }
};

TEST(ConfirmWindow, ShowsTheTextsOverItsOwnerAndEveryWayOutButYesAnswersNo) {
    struct Case {
        const char* name;
        // What the user does to the dialog. It is run once, after the texts have been checked.
        std::function<void(QQuickWindow*)> act;
        bool expected;
    };
    // Yes is the only row that expects true. Enter must not confirm, because the question is about
    // something that cannot be undone. Qt has separate codes for the main Enter key (Key_Return)
    // and the keypad one (Key_Enter), so each has its own row.
    const std::vector<Case> cases = {
        {"Enter", [](QQuickWindow* w) { QmlHarness::PressKey(w, Qt::Key_Return); }, false},
        {"keypad Enter", [](QQuickWindow* w) { QmlHarness::PressKey(w, Qt::Key_Enter); }, false},
        {"Escape", [](QQuickWindow* w) { QmlHarness::PressKey(w, Qt::Key_Escape); }, false},
        {"No", [](QQuickWindow* w) { QmlHarness::Click(QmlHarness::Find(w, QStringLiteral("NoButton"))); }, false},
        {"close box", [](QQuickWindow* w) { w->close(); }, false},
        {"Yes", [](QQuickWindow* w) { QmlHarness::Click(QmlHarness::Find(w, QStringLiteral("YesButton"))); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh run for each case: a dialog gives one answer and is then finished, and the
        // optional has to start out empty.
        ConfirmRun run;
        run.Start();
        ASSERT_NE(run.dialog, nullptr);
        // The transient parent keeps the dialog above its owner, and the application modality
        // blocks input to the other windows until it is answered.
        EXPECT_EQ(run.dialog->transientParent(), run.owner.get());
        EXPECT_EQ(run.dialog->modality(), Qt::ApplicationModal);
        EXPECT_EQ(run.dialog->title(), QStringLiteral("Tarvelin"));
        EXPECT_EQ(QmlHarness::Find(run.dialog, QStringLiteral("QuestionText"))->property("text").toString(),
                  QStringLiteral("Remove the saved scramble?"));
        EXPECT_EQ(QmlHarness::Find(run.dialog, QStringLiteral("DetailText"))->property("text").toString(),
                  QStringLiteral("Its choices are gone for good."));
        // Nothing reads run.dialog after this. The run does not own it, and the service that
        // opened it goes away with the coroutine frame once the answer is in.
        c.act(run.dialog);
        // The answer is delivered through the event loop, so it has to be waited for. The assert
        // keeps the next line from reading an empty optional.
        ASSERT_TRUE(QmlHarness::WaitFor([&] { return run.answer.has_value(); }));
        EXPECT_EQ(*run.answer, c.expected);
    }
}

TEST(ConfirmWindow, WithNoOwnerTheAnswerIsNoAndNothingIsShown) {
    // topLevelWindows() also lists windows that are not visible, so the comparison at the end
    // catches a dialog that was created but not shown.
    const qsizetype windowsBefore = QGuiApplication::topLevelWindows().size();
    DialogService service([] { return static_cast<QWindow*>(nullptr); });
    std::optional<bool> answer;
    // The closure, and with it the captured references, lives only until the end of this
    // statement. That is enough because with no owner the coroutine finishes inside the call. A
    // question that really waits has to go through a plain function, as in ConfirmRun::Ask.
    Guard::Detach([&]() -> QCoro::Task<> { answer = co_await service.ConfirmAsync(QStringLiteral("Q"), QStringLiteral("D")); }());
    // There is no WaitFor here on purpose: the event loop has not run since the call, so a value
    // can only be present if ConfirmAsync finished without suspending.
    ASSERT_TRUE(answer.has_value()) << "answered at once";
    EXPECT_FALSE(*answer);
    EXPECT_EQ(QGuiApplication::topLevelWindows().size(), windowsBefore);
}

TEST(AboutWindow, ItsLinksOpenTheWebSiteAndAMailToSupportWithNameAndVersion) {
    AboutModel model(QStringLiteral("Tarvelin SQL Obscuron"), QStringLiteral("How it signs in."));
    auto window = QmlHarness::AsWindow(QmlHarness::Create(kModule, QStringLiteral("AboutWindow"),
                                                          {{QStringLiteral("model"), QVariant::fromValue(&model)}}));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QmlHarness::ShowAndWait(window.get()));
    std::vector<QUrl> opened;
    // The opener is static and so shared by the whole process. Replacing it records the addresses
    // instead of starting a browser or mail program, and returning true reports each one as
    // opened.
    Launcher::SetOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    QmlHarness::Click(QmlHarness::Find(window.get(), QStringLiteral("WebsiteLink")));
    QmlHarness::Click(QmlHarness::Find(window.get(), QStringLiteral("SupportLink")));
    // The recorder holds a reference to the local vector, so it has to be removed before the test
    // returns. This comes ahead of the first ASSERT below, because a failing one would leave the
    // test early.
    Launcher::SetOpener({});
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://tarvelin.example")));
    // Compared in encoded form, where each space is %20. The subject is the name given to the
    // model, a space and the version. The test does not pass the version in, so a new version
    // means changing this text.
    EXPECT_EQ(opened[1].toString(QUrl::FullyEncoded),
              QStringLiteral("mailto:support@tarvelin.example?subject=Tarvelin%20SQL%20Obscuron%200.1.0"));
    EXPECT_EQ(QmlHarness::Find(window.get(), QStringLiteral("NoteText"))->property("text").toString(),
              QStringLiteral("How it signs in."));
}

TEST(MenuKeys, AGestureRunsItsActionSubMenusIncludedAndDoesNothingWhileDisabled) {
    auto window = QmlHarness::AsWindow(QmlHarness::CreateFromFile(QStringLiteral(TARVELIN_TEST_QML_DIR "/MenuWindow.qml")));
    ASSERT_NE(window, nullptr);
    // The three are Ctrl+O, Ctrl+N and Ctrl+S, each pressed below. Bind returns how many gestures
    // it took over in this call.
    EXPECT_EQ(MenuKeys::Bind(window.get()), 3) << "the action without a gesture gets none";
    ASSERT_TRUE(QmlHarness::ShowAndWait(window.get()));
    ASSERT_TRUE(QmlHarness::Activate(window.get()));

    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
    // Bind is not called again after this change, so the gesture has to follow the enabled state
    // as it is when the key is pressed.
    window->setProperty("canSave", false);
    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(window->property("opened").toInt(), 1);
    // Ctrl+N belongs to the entry in the submenu, which runs although no menu has been opened.
    EXPECT_EQ(window->property("nested").toInt(), 1);
    EXPECT_EQ(window->property("saved").toInt(), 0);
    window->setProperty("canSave", true);
    // The same key now works, which shows that the 0 above came from the disabled state and not
    // from a gesture that was never bound.
    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(window->property("saved").toInt(), 1);
    // Counts the action that has no gesture; none of the keys above may set it off.
    EXPECT_EQ(window->property("plain").toInt(), 0);
}

// The menu bar by keyboard: F10 opens the first menu at its first entry and closes it again, the
// arrows and Enter run an entry, and Alt with the underlined letter opens the menu too.
TEST(MenuKeys, F10OpensTheFirstMenuAtItsFirstEntryAndClosesItAndAltWithItsLetterOpensIt) {
    auto window = QmlHarness::AsWindow(QmlHarness::CreateFromFile(QStringLiteral(TARVELIN_TEST_QML_DIR "/MenuWindow.qml")));
    ASSERT_NE(window, nullptr);
    // Has to come before the window is shown, because Attach does its binding when the window
    // opens.
    MenuKeys::Attach(window.get());
    ASSERT_TRUE(QmlHarness::ShowAndWait(window.get()));
    ASSERT_TRUE(QmlHarness::Activate(window.get()));
    QObject* file = window->findChild<QObject*>(QStringLiteral("FileMenu"));
    ASSERT_NE(file, nullptr);
    // Not simply opposites: a popup's opened turns true only when it has finished opening, while
    // visible stays true until it has finished closing. Waiting on the matching one keeps the next
    // key from landing in the middle of a transition.
    const auto opened = [&] { return file->property("opened").toBool(); };
    const auto closed = [&] { return !file->property("visible").toBool(); };

    QTest::keyClick(window.get(), Qt::Key_F10);
    ASSERT_TRUE(QmlHarness::WaitFor(opened));
    EXPECT_EQ(file->property("currentIndex").toInt(), 0);
    // Moves from entry 0 to entry 1, and Return then runs entry 1, so it is the saved counter that
    // goes up.
    QTest::keyClick(window.get(), Qt::Key_Down);
    EXPECT_EQ(file->property("currentIndex").toInt(), 1);
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_TRUE(QmlHarness::WaitFor(closed));
    EXPECT_EQ(window->property("saved").toInt(), 1);

    QTest::keyClick(window.get(), Qt::Key_F10);
    ASSERT_TRUE(QmlHarness::WaitFor(opened));
    QTest::keyClick(window.get(), Qt::Key_F10);
    EXPECT_TRUE(QmlHarness::WaitFor(closed)) << "F10 again closes it";

    QTest::keyClick(window.get(), Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(QmlHarness::WaitFor(opened));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(QmlHarness::WaitFor(closed));
    // This is the window's counter for the Ctrl+O action, not the menu's property of the same
    // name. It stays 0 through all three openings, so opening and closing the menu did not run
    // that action.
    EXPECT_EQ(window->property("opened").toInt(), 0);
    EXPECT_TRUE(QmlHarness::TakeWarnings().isEmpty());
}

TEST(CommandAction, IsEnabledExactlyWhileItsCommandCanExecuteAndTriggeringRunsIt) {
    bool can = false;
    int runs = 0;
    // The second function is asked afresh each time and reads can by reference, so the test
    // decides the answer by setting the variable.
    Command command([&] { ++runs; }, [&] { return can; });
    auto action = QmlHarness::Create(kModule, QStringLiteral("CommandAction"),
                                     {{QStringLiteral("command"), QVariant::fromValue<QObject*>(&command)},
                                      {QStringLiteral("keys"), QStringLiteral("Ctrl+E")}});
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->property("shortcut").toString(), QStringLiteral("Ctrl+E"));
    EXPECT_FALSE(action->property("enabled").toBool());
    // Calls trigger directly, without a click or key, to show that a disabled action does not run
    // its command by this way either.
    QMetaObject::invokeMethod(action.get(), "trigger");
    EXPECT_EQ(runs, 0);
    can = true;
    // Changing the variable tells nobody. This signal is what makes the QML binding ask the
    // command again, and without it enabled would keep its old value.
    command.RaiseCanExecuteChanged();
    EXPECT_TRUE(action->property("enabled").toBool());
    QMetaObject::invokeMethod(action.get(), "trigger");
    EXPECT_EQ(runs, 1);
    // Taking the command away must disable the action and not break its bindings. A TypeError on
    // the null would show up in the warnings taken below.
    action->setProperty("command", QVariant::fromValue(static_cast<Command*>(nullptr)));
    EXPECT_FALSE(action->property("enabled").toBool());
    EXPECT_TRUE(QmlHarness::TakeWarnings().isEmpty());
}

TEST(CommandAction, ShowsItsKeysInItsTooltipAndTakesThemOnlyWhenAskedTo) {
    Command command([] {});
    auto action = QmlHarness::Create(kModule, QStringLiteral("CommandAction"),
                                     {{QStringLiteral("command"), QVariant::fromValue<QObject*>(&command)},
                                      {QStringLiteral("keys"), QStringLiteral("F5")},
                                      {QStringLiteral("tip"), QStringLiteral("Read again. This only reads.")},
                                      {QStringLiteral("takesKeys"), false}});
    ASSERT_NE(action, nullptr);
    // The keys go in before the full stop of the first sentence, not at the end: "Read again."
    // with F5 becomes "Read again (F5)." and the second sentence follows unchanged.
    EXPECT_EQ(action->property("toolTip").toString(), QStringLiteral("Read again (F5). This only reads."));
    // With takesKeys false the keys are still shown in the tooltip but no shortcut is registered.
    // The test above leaves takesKeys unset and gets its shortcut, so taking the keys is the
    // default.
    EXPECT_EQ(action->property("shortcut").toString(), QString());
    action->setProperty("takesKeys", true);
    EXPECT_EQ(action->property("shortcut").toString(), QStringLiteral("F5"));
    EXPECT_TRUE(QmlHarness::TakeWarnings().isEmpty());
}

TEST(ShellCommands, NoFileOfTheModuleRunsOrAsksACommandByHand) {
    // Looks in the module's folder inside the compiled-in resources. Comparing with an empty list,
    // and not just testing for emptiness, makes a failure print the entries found.
    EXPECT_EQ(Testing::HandWiredCommands(QStringLiteral(":/qt/qml/Tarvelin/Desktop")), QStringList());
}

// Every control bound to a command in the shell's windows is enabled only while its command can
// execute, and every command action has its command.
TEST(ShellCommands, EveryControlOfTheShellWindowsActsOnlyWhenItsCommandCan) {
    // Parent of the crash and about models in the table, which it frees at the end. Each window is
    // destroyed within its own round of the loop and so goes before its model.
    QObject models;
    Testing::ShellWindowModels windowModels;
    struct Case {
        QString type;
        QObject* model;
        // The names expected from the walk. The lists are compared in order and are written
        // alphabetically here, so a new control has to be put in its place.
        QStringList bound;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("SettingsWindow"), windowModels.settings.get(), {"OpenLogsButton", "SaveButton"}},
        {QStringLiteral("CrashWindow"),
         new CrashWindowModel(QStringLiteral("Tarvelin SQL Obscuron"), QStringLiteral("report"), false, &models),
         {"CopyButton", "EmailButton", "OpenLogsButton"}},
        {QStringLiteral("AboutWindow"), new AboutModel(QStringLiteral("Tarvelin SQL Obscuron"), QStringLiteral("note"), &models), {"SupportLink", "WebsiteLink"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        auto window = QmlHarness::AsWindow(QmlHarness::Create(kModule, c.type, {{QStringLiteral("model"), QVariant::fromValue(c.model)}}));
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QmlHarness::ShowAndWait(window.get()));
        const Testing::CommandBindings found = Testing::WalkCommandBindings(window.get());
        // Needed next to the faults check: a control that lost its binding might cause no fault,
        // but its name would be missing from this list.
        EXPECT_EQ(found.bound, c.bound);
        EXPECT_EQ(found.faults, QStringList());
    }
    EXPECT_TRUE(QmlHarness::TakeWarnings().isEmpty());
}

TEST(MenuKeys, AttachBindsAtOpeningOnce) {
    auto window = QmlHarness::AsWindow(QmlHarness::CreateFromFile(QStringLiteral(TARVELIN_TEST_QML_DIR "/MenuWindow.qml")));
    ASSERT_NE(window, nullptr);
    MenuKeys::Attach(window.get());
    ASSERT_TRUE(QmlHarness::ShowAndWait(window.get()));
    // Hiding and showing again gives the window a second opening, at which Attach must not bind
    // the gestures once more.
    window->hide();
    ASSERT_TRUE(QmlHarness::ShowAndWait(window.get()));
    EXPECT_EQ(MenuKeys::Bind(window.get()), 0) << "the first opening took every gesture over";
    ASSERT_TRUE(QmlHarness::Activate(window.get()));
    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    // With two shortcuts on the same key, Qt treats the press as ambiguous and runs neither, which
    // would leave 0 here. A second handler that did run would make it 2.
    EXPECT_EQ(window->property("opened").toInt(), 1) << "one run: neither ambiguous nor twice";
}

}  // namespace
