// The password prompt as the workflow meets it: through the window service, over an owner window.
#include "Pending.h"
#include "QmlHarness.h"

#include "Tarvelin.Obscuron.Desktop/Views/ObscuronWindows.h"
#include "desktop-shell/Views/Windows.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Opens the password prompt over a real owner window, works it with keys and clicks, and checks
// the answer that the asking task ends with. Ask starts the task and waits for the prompt, the
// test then acts on it, and Finish waits for the task to end and reads its answer. The fixture
// holds one task at a time, so an Ask is finished before the next one. The last test uses a
// service with no owner instead. The two imports link the QML modules' static plugins into the
// test program.
Q_IMPORT_QML_PLUGIN(Tarvelin_AssistantPlugin)
Q_IMPORT_QML_PLUGIN(Tarvelin_Obscuron_DesktopPlugin)

namespace {

using namespace Tarvelin::Obscuron::Desktop;
using Tarvelin::Desktop::Windows;
using Tarvelin::Desktop::Testing::QmlHarness;
using Answer = std::optional<Services::SqlPasswordAnswer>;

// An owner window and the window service over it.
class PasswordWindowTest : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests use owner_ without
    // checking it.
    void SetUp() override {
        owner_.reset(qobject_cast<QQuickWindow*>(
            QmlHarness::Create(QStringLiteral("Tarvelin.Desktop"), QStringLiteral("TarvelinWindow"),
                               {{QStringLiteral("width"), 800}, {QStringLiteral("height"), 600}})
                .release()));
        ASSERT_NE(owner_, nullptr);
        ASSERT_TRUE(QmlHarness::ShowAndWait(owner_.get()));
    }

    // Asks, and gives the prompt once it shows.
    QQuickWindow* Ask(std::optional<QString> problem = std::nullopt) {
        // The server comes first and the login second, which the heading "Password for sa on db01"
        // turns around. Emplacing drops the task of an earlier Ask.
        pending_.emplace(windows_.AskPasswordAsync(QStringLiteral("db01"), QStringLiteral("sa"), problem));
        return QmlHarness::WaitForWindow(QStringLiteral("PasswordWindow"));
    }

    // Result reads a value that is missing until the task is done, so a timeout gives an empty
    // answer instead. That looks like a cancel, but the failed expectation has already been
    // recorded.
    Answer Finish() {
        EXPECT_TRUE(QmlHarness::WaitFor([&] { return pending_->Done(); }));
        return pending_->Done() ? pending_->Result() : Answer{};
    }

    std::unique_ptr<QQuickWindow> owner_;
    // The owner is looked up when the service asks for it, so the service can be built before
    // SetUp has made the window.
    Views::ObscuronWindows windows_{[this] { return static_cast<QWindow*>(owner_.get()); }};
    // Declared last and so destroyed first: the task goes before the service it runs in and the
    // window it is shown over.
    std::optional<Testing::Pending<Answer>> pending_;
};

TEST_F(PasswordWindowTest, ShowsTheLoginAndServerAndStartsEmptyAndUnticked) {
    QQuickWindow* prompt = Ask();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->title(), QStringLiteral("SQL login password"));
    EXPECT_EQ(prompt->width(), 460);
    EXPECT_EQ(prompt->modality(), Qt::ApplicationModal);
    EXPECT_EQ(prompt->transientParent(), owner_.get());
    EXPECT_EQ(QmlHarness::Find(prompt, QStringLiteral("Heading"))->property("text").toString(),
              QStringLiteral("Password for sa on db01"));
    EXPECT_FALSE(QmlHarness::Find(prompt, QStringLiteral("Reason"))->isVisible());
    EXPECT_FALSE(QmlHarness::Find(prompt, QStringLiteral("RememberBox"))->property("checked").toBool());
    QQuickItem* box = QmlHarness::Find(prompt, QStringLiteral("PasswordBox"));
    // Later tests send their typing to the window and not to the box, so they rely on the focus
    // being here from the start.
    EXPECT_TRUE(box->hasActiveFocus());
    EXPECT_EQ(box->property("passwordCharacter").toString(), QStringLiteral("\u2022"));
    EXPECT_EQ(box->property("placeholderText").toString(), QStringLiteral("Password"));
    QmlHarness::PressKey(prompt, Qt::Key_Escape);
    EXPECT_EQ(Finish(), std::nullopt);
}

TEST_F(PasswordWindowTest, EnterOnAnEmptyBoxKeepsTheWindowOpenWithTheFocusInTheBox) {
    QQuickWindow* prompt = Ask();
    ASSERT_NE(prompt, nullptr);
    // Clicking the tick box can take the focus from the password box, so the check below shows
    // that a refused answer puts it back.
    QmlHarness::Click(QmlHarness::Find(prompt, QStringLiteral("RememberBox")));
    QmlHarness::PressKey(prompt, Qt::Key_Return);
    QmlHarness::Click(QmlHarness::Find(prompt, QStringLiteral("OkButton")));
    // Lets a close that was merely queued take effect; without it the checks could pass just
    // before the window goes.
    QmlHarness::ProcessQueued();
    EXPECT_TRUE(prompt->isVisible());
    EXPECT_FALSE(pending_->Done());
    EXPECT_TRUE(QmlHarness::Find(prompt, QStringLiteral("PasswordBox"))->hasActiveFocus());
    QmlHarness::Click(QmlHarness::Find(prompt, QStringLiteral("CancelButton")));
    EXPECT_EQ(Finish(), std::nullopt);
}

TEST_F(PasswordWindowTest, APasswordWithBlanksAroundItIsHandedOnExactlyAndTheBoxIsEmptied) {
    QQuickWindow* prompt = Ask();
    ASSERT_NE(prompt, nullptr);
    // The box may be deleted with its window once the task ends. The guarded pointer then turns
    // null, and the check that the box was emptied is skipped.
    QPointer<QQuickItem> box = QmlHarness::Find(prompt, QStringLiteral("PasswordBox"));
    QmlHarness::Type(prompt, QStringLiteral(" pw "));
    EXPECT_EQ(box->property("text").toString(), QStringLiteral(" pw "));
    QmlHarness::PressKey(prompt, Qt::Key_Return);
    EXPECT_EQ(Finish(), (Services::SqlPasswordAnswer{QStringLiteral(" pw "), false}));
    if (box) {
        EXPECT_EQ(box->property("text").toString(), QString());
    }
}

TEST_F(PasswordWindowTest, RememberTickedIsPartOfTheAnswer) {
    QQuickWindow* prompt = Ask();
    ASSERT_NE(prompt, nullptr);
    QmlHarness::Type(prompt, QStringLiteral("s3cret"));
    QmlHarness::Click(QmlHarness::Find(prompt, QStringLiteral("RememberBox")));
    QmlHarness::Click(QmlHarness::Find(prompt, QStringLiteral("OkButton")));
    EXPECT_EQ(Finish(), (Services::SqlPasswordAnswer{QStringLiteral("s3cret"), true}));
}

TEST_F(PasswordWindowTest, CancelEscapeAndTheCloseBoxGiveNoAnswer) {
    for (int way = 0; way < 3; ++way) {
        QQuickWindow* prompt = Ask();
        ASSERT_NE(prompt, nullptr);
        // Something is typed first, so that the missing answer comes from the way of leaving and
        // not from an empty box.
        QmlHarness::Type(prompt, QStringLiteral("pw"));
        if (way == 0) QmlHarness::Click(QmlHarness::Find(prompt, QStringLiteral("CancelButton")));
        if (way == 1) QmlHarness::PressKey(prompt, Qt::Key_Escape);
        if (way == 2) prompt->close();
        EXPECT_EQ(Finish(), std::nullopt) << "way " << way;
        // The next turn finds its prompt by name, and a window still closing could be mistaken for
        // the new one.
        QmlHarness::WaitForWindowGone(QStringLiteral("PasswordWindow"));
    }
}

TEST_F(PasswordWindowTest, TheRefusalIsShownAndABlankProblemIsNot) {
    QQuickWindow* prompt = Ask(QStringLiteral("Login failed for user 'sa'."));
    ASSERT_NE(prompt, nullptr);
    QQuickItem* reason = QmlHarness::Find(prompt, QStringLiteral("Reason"));
    EXPECT_TRUE(reason->isVisible());
    EXPECT_EQ(reason->property("text").toString(), QStringLiteral("Login failed for user 'sa'."));
    QmlHarness::PressKey(prompt, Qt::Key_Escape);
    // The answer does not matter here, but the task has to end before the next Ask replaces it.
    Finish();
    QmlHarness::WaitForWindowGone(QStringLiteral("PasswordWindow"));

    // A problem made of spaces and a tab counts as no problem, so the reason line stays hidden.
    prompt = Ask(QStringLiteral("  \t "));
    ASSERT_NE(prompt, nullptr);
    EXPECT_FALSE(QmlHarness::Find(prompt, QStringLiteral("Reason"))->isVisible());
    QmlHarness::PressKey(prompt, Qt::Key_Escape);
    Finish();
}

TEST(WindowService, WithNoOwnerEveryOperationEndsAtOnceWithTheEmptyResult) {
    Views::ObscuronWindows windows([] { return static_cast<QWindow*>(nullptr); });
    Testing::Pending<Answer> password(windows.AskPasswordAsync(QStringLiteral("db01"), QStringLiteral("sa"), std::nullopt));
    Testing::Pending<std::optional<QString>> open(windows.PickProjectAsync());
    Testing::Pending<std::optional<QString>> save(windows.PickSaveProjectAsync(QStringLiteral("Sales.obscuron.json")));
    // No events are processed between the calls and this check, so the tasks must have ended while
    // they were being started.
    ASSERT_TRUE(password.Done() && open.Done() && save.Done());
    EXPECT_EQ(password.Result(), std::nullopt);
    EXPECT_EQ(open.Result(), std::nullopt);
    EXPECT_EQ(save.Result(), std::nullopt);
    // This looks at the top-level windows of the whole process, so a window left showing by an
    // earlier test fails it too.
    for (QWindow* window : QGuiApplication::topLevelWindows()) EXPECT_FALSE(window->isVisible());
}

}  // namespace
