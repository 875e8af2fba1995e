// Saving a project over a file that exists is asked about first, in our own words (Qt's picker
// does not ask); the picker itself is replaced by answers queued in advance. Qt's picker reads
// well in both themes.
#include "Pending.h"
#include "QmlHarness.h"

#include "Tarvelin.Obscuron.Desktop/Views/ObscuronWindows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <deque>

namespace {

using namespace Tarvelin::Obscuron::Desktop;
using Tarvelin::Desktop::Testing::QmlHarness;
using Path = std::optional<QString>;

class QueuedPicker : public Views::ObscuronWindows {
public:
    using ObscuronWindows::ObscuronWindows;

    std::deque<Path> answers;
    QStringList suggestions;

protected:
    QCoro::Task<Path> PickAsync(QWindow*, bool, QString suggestedName) override {
        suggestions << suggestedName;
        Path answer = answers.empty() ? Path() : answers.front();
        if (!answers.empty()) answers.pop_front();
        co_return answer;
    }
};

class SaveProjectTest : public testing::Test {
protected:
    void SetUp() override {
        owner_.reset(qobject_cast<QQuickWindow*>(
            QmlHarness::Create(QStringLiteral("Tarvelin.Desktop"), QStringLiteral("TarvelinWindow"),
                               {{QStringLiteral("width"), 800}, {QStringLiteral("height"), 600}}).release()));
        ASSERT_NE(owner_, nullptr);
        ASSERT_TRUE(QmlHarness::ShowAndWait(owner_.get()));
        existing_ = folder_.filePath(QStringLiteral("Sales.obscuron.json"));
        QFile file(existing_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
    }

    QQuickWindow* Confirm() {
        QQuickWindow* window = nullptr;
        QmlHarness::WaitFor([&] { return (window = QmlHarness::VisibleWindowNamed(QStringLiteral("ConfirmWindow"))) != nullptr; });
        return window;
    }

    QTemporaryDir folder_;
    QString existing_;
    std::unique_ptr<QQuickWindow> owner_;
    QueuedPicker windows_{[this] { return static_cast<QWindow*>(owner_.get()); }};
};

TEST_F(SaveProjectTest, ANewFileIsTakenWithoutAQuestion) {
    const QString fresh = folder_.filePath(QStringLiteral("New.obscuron.json"));
    windows_.answers = {fresh};
    Testing::Pending<Path> chosen(windows_.PickSaveProjectAsync(QStringLiteral("New.obscuron.json")));
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return chosen.Done(); }));
    EXPECT_EQ(chosen.Result(), Path(fresh));
    EXPECT_EQ(windows_.suggestions, QStringList{QStringLiteral("New.obscuron.json")});
}

TEST_F(SaveProjectTest, AnExistingFileIsAskedAboutAndNoGoesBackToThePicker) {
    windows_.answers = {existing_, existing_};
    Testing::Pending<Path> chosen(windows_.PickSaveProjectAsync(QStringLiteral("Shop.obscuron.json")));
    QQuickWindow* confirm = Confirm();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->transientParent(), owner_.get());
    EXPECT_EQ(QmlHarness::Find(confirm, QStringLiteral("QuestionText"))->property("text").toString(),
              QStringLiteral("Replace Sales.obscuron.json?"));
    QPointer<QQuickWindow> first = confirm;
    QmlHarness::Click(QmlHarness::Find(confirm, QStringLiteral("NoButton")));
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return windows_.suggestions.size() == 2; }));
    // Back in the picker, suggesting the name just refused; the second time Yes takes it.
    EXPECT_EQ(windows_.suggestions.last(), QStringLiteral("Sales.obscuron.json"));
    ASSERT_TRUE(QmlHarness::WaitFor([&] {
        confirm = QmlHarness::VisibleWindowNamed(QStringLiteral("ConfirmWindow"));
        return confirm != nullptr && (!first || confirm != first.data());
    }));
    QmlHarness::Click(QmlHarness::Find(confirm, QStringLiteral("YesButton")));
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return chosen.Done(); }));
    EXPECT_EQ(chosen.Result(), Path(existing_));
}

TEST_F(SaveProjectTest, CancellingThePickerGivesNone) {
    Testing::Pending<Path> chosen(windows_.PickSaveProjectAsync(QStringLiteral("Shop.obscuron.json")));
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return chosen.Done(); }));
    EXPECT_EQ(chosen.Result(), std::nullopt);
}

// Qt's picker is drawn inside the owner window. Opened in Dark, as a user in Dark opens it, and
// then switched to Light, each of its texts reads against what is behind it, for opening and saving.
TEST_F(SaveProjectTest, ThePickerReadsWellInDarkAndLight) {
    struct LightAfterwards {
        ~LightAfterwards() { QmlHarness::SetDark(false); }
    } lightAfterwards;
    Views::ObscuronWindows windows{[this] { return static_cast<QWindow*>(owner_.get()); }};
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "saving" : "opening");
        QmlHarness::SetDark(true);
        Testing::Pending<Path> chosen(save ? windows.PickSaveProjectAsync(QStringLiteral("Shop.obscuron.json"))
                                           : windows.PickProjectAsync());
        QPointer<QObject> picker;
        ASSERT_TRUE(QmlHarness::WaitFor([&] {
            picker = owner_->findChild<QObject*>(QStringLiteral("ProjectFileDialog"));
            return picker && picker->property("visible").toBool();
        }));
        picker->setProperty("currentFolder", QUrl::fromLocalFile(folder_.path()));
        ASSERT_TRUE(QmlHarness::WaitFor([&] { return QmlHarness::Find(owner_.get(), QStringLiteral("fileDialogDelegate0")); }));
        QQuickItem* shown = QmlHarness::Find(owner_.get(), QStringLiteral("fileDialogListView"))->parentItem();
        for (const bool dark : {true, false}) {
            SCOPED_TRACE(dark ? "in Dark" : "in Light");
            QmlHarness::SetDark(dark);
            const Tarvelin::Desktop::Testing::TextReading reading = QmlHarness::ReadTexts(owner_.get(), shown);
            std::vector<std::string> expected{
                (save ? Views::ObscuronWindows::SaveTitle() : Views::ObscuronWindows::OpenTitle()).toStdString(),
                "Sales.obscuron.json", "Filter", "Cancel"};
            if (save) expected.push_back("File name");
            EXPECT_THAT(reading.judged, testing::IsSupersetOf(expected));
            EXPECT_THAT(reading.faint, testing::IsEmpty());
        }
        QMetaObject::invokeMethod(picker, "reject");
        ASSERT_TRUE(QmlHarness::WaitFor([&] { return chosen.Done(); }));
        EXPECT_EQ(chosen.Result(), std::nullopt);
    }
}

}  // namespace
