// Saving a project over a file that exists is asked about first, in our own words (Qt's picker
// does not ask); the file picker is answered in the user's place. Qt's picker reads well in both
// themes.
#include "AnsweringFilePicker.h"
#include "Pending.h"
#include "QmlHarness.h"

#include "Tarvelin.Obscuron.Desktop/Views/ObscuronWindows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

namespace {

using namespace Tarvelin::Obscuron::Desktop;
using Tarvelin::Desktop::Testing::QmlHarness;
using Path = std::optional<QString>;

// Runs the window service's open and save pickers and checks both what they request and which path
// comes back. In the fixture an answering picker stands in for the user: a test queues paths in
// answers, starts the task, waits for it and reads the recorded requests from asked. Saving over
// an existing file brings up a confirm window in between, where No leads back to the picker and
// Yes ends the task with the path. The last test works without the fixture and reads the texts of
// the picker drawn inside its owner window.
class SaveProjectTest : public testing::Test {
protected:
    void SetUp() override {
        owner_.reset(qobject_cast<QQuickWindow*>(
            QmlHarness::Create(QStringLiteral("Tarvelin.Desktop"), QStringLiteral("TarvelinWindow"),
                               {{QStringLiteral("width"), 800}, {QStringLiteral("height"), 600}})
                .release()));
        ASSERT_NE(owner_, nullptr);
        ASSERT_TRUE(QmlHarness::ShowAndWait(owner_.get()));
        existing_ = folder_.filePath(QStringLiteral("Sales.obscuron.json"));
        // The local file object closes the file when SetUp returns, so it is on disk before a test
        // starts. Its content is of no interest; what counts is that the name is taken.
        QFile file(existing_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
    }

    // Declared first and so destroyed last, which keeps the folder and its files in place while
    // the window and the service still exist.
    QTemporaryDir folder_;
    QString existing_;
    std::unique_ptr<QQuickWindow> owner_;
    // The service's constructor takes just the owner, so this picker takes effect by existing and
    // not by being passed on. Removing it as unused would leave the tests without their answers.
    Tarvelin::Desktop::Testing::AnsweringFilePicker picker_;
    Views::ObscuronWindows windows_{[this] { return static_cast<QWindow*>(owner_.get()); }};

    // The names the save picker suggested, one a request.
    QStringList Suggestions() const {
        // Kept in the order of asking, so the last name belongs to the newest request.
        QStringList names;
        for (const auto& asked : picker_.asked) names << asked.request.SuggestedName;
        return names;
    }
};

TEST_F(SaveProjectTest, ANewFileIsTakenWithoutAQuestion) {
    const QString fresh = folder_.filePath(QStringLiteral("New.obscuron.json"));
    picker_.answers = {fresh};
    Testing::Pending<Path> chosen(windows_.PickSaveProjectAsync(QStringLiteral("New.obscuron.json")));
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return chosen.Done(); }));
    EXPECT_EQ(chosen.Result(), Path(fresh));
    // One request and a finished task show that the path was accepted directly, since this test
    // answers no confirm window.
    ASSERT_EQ(picker_.asked.size(), 1u);
    EXPECT_EQ(picker_.asked[0].owner, owner_.get());
    const Tarvelin::Desktop::FileRequest& request = picker_.asked[0].request;
    EXPECT_TRUE(request.Save);
    EXPECT_EQ(request.Title, QStringLiteral("Save the SQL Obscuron project file"));
    EXPECT_EQ(request.NameFilters, QStringList{QStringLiteral("SQL Obscuron project (*.obscuron.json)")});
    EXPECT_EQ(request.Folder, QDir::homePath());
    EXPECT_EQ(request.SuggestedName, QStringLiteral("New.obscuron.json"));
    EXPECT_EQ(request.DefaultSuffix, QStringLiteral("json"));
}

TEST_F(SaveProjectTest, AnExistingFileIsAskedAboutAndNoGoesBackToThePicker) {
    // Two answers are needed because No asks the picker again: the first path is refused and the
    // second, the same one, is accepted. The suggested name is a different one, Shop, so that the
    // second suggestion can be seen to come from the refused path.
    picker_.answers = {existing_, existing_};
    Testing::Pending<Path> chosen(windows_.PickSaveProjectAsync(QStringLiteral("Shop.obscuron.json")));
    QQuickWindow* confirm = QmlHarness::WaitForWindow(QStringLiteral("ConfirmWindow"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->transientParent(), owner_.get());
    EXPECT_EQ(QmlHarness::Find(confirm, QStringLiteral("QuestionText"))->property("text").toString(),
              QStringLiteral("Replace Sales.obscuron.json?"));
    // Remembers the first confirm window without keeping it alive, and turns null if it is
    // deleted.
    QPointer<QQuickWindow> first = confirm;
    QmlHarness::Click(QmlHarness::Find(confirm, QStringLiteral("NoButton")));
    ASSERT_TRUE(QmlHarness::WaitUntil([&] { return picker_.asked.size() == 2; }, "the picker to be asked again"));
    // Back in the picker, suggesting the name just refused; the second time Yes takes it.
    EXPECT_EQ(Suggestions().last(), QStringLiteral("Sales.obscuron.json"));
    // The first window may still be closing, so a visible confirm window counts as the second when
    // the first is gone or is a different object. A plain pointer would not do, since a new window
    // can be given the address of a deleted one.
    ASSERT_TRUE(QmlHarness::WaitUntil([&] {
        confirm = QmlHarness::VisibleWindowNamed(QStringLiteral("ConfirmWindow"));
        return confirm != nullptr && (!first || confirm != first.data());
    },
                                      "a second confirm window to show"));
    QmlHarness::Click(QmlHarness::Find(confirm, QStringLiteral("YesButton")));
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return chosen.Done(); }));
    EXPECT_EQ(chosen.Result(), Path(existing_));
}

TEST_F(SaveProjectTest, CancellingThePickerGivesNone) {
    // No answer is queued, which the answering picker treats as the user cancelling.
    Testing::Pending<Path> chosen(windows_.PickSaveProjectAsync(QStringLiteral("Shop.obscuron.json")));
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return chosen.Done(); }));
    EXPECT_EQ(chosen.Result(), std::nullopt);
}

TEST_F(SaveProjectTest, OpeningAsksForAProjectOrJsonFileWithoutASuggestedName) {
    const QString project = folder_.filePath(QStringLiteral("Shop.obscuron.json"));
    picker_.answers = {project};
    Testing::Pending<Path> chosen(windows_.PickProjectAsync());
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return chosen.Done(); }));
    EXPECT_EQ(chosen.Result(), Path(project));
    ASSERT_EQ(picker_.asked.size(), 1u);
    const Tarvelin::Desktop::FileRequest& request = picker_.asked[0].request;
    EXPECT_FALSE(request.Save);
    EXPECT_EQ(request.Title, QStringLiteral("Choose a SQL Obscuron project file"));
    // Opening offers plain JSON files as a second filter, which saving does not.
    EXPECT_EQ(request.NameFilters,
              (QStringList{QStringLiteral("SQL Obscuron project (*.obscuron.json)"), QStringLiteral("JSON (*.json)")}));
    EXPECT_EQ(request.SuggestedName, QString());
}

// Qt's picker is drawn inside the owner window. Opened in Dark, as a user in Dark opens it, and
// then switched to Light, each of its texts reads against what is behind it, for opening and saving.
TEST(ProjectPicker, ThePlatformPickerReadsWellInDarkAndLight) {
    // Puts the Light theme back even when an assertion ends the test early, because the theme
    // would otherwise carry over to later tests. Declared before the owner, it acts after the
    // owner is destroyed.
    struct LightAfterwards {
        ~LightAfterwards() { QmlHarness::SetDark(false); }
    } lightAfterwards;
    auto owner = QmlHarness::AsWindow(QmlHarness::Create(QStringLiteral("Tarvelin.Desktop"), QStringLiteral("TarvelinWindow"),
                                                         {{QStringLiteral("width"), 800}, {QStringLiteral("height"), 600}}));
    ASSERT_NE(owner, nullptr);
    ASSERT_TRUE(QmlHarness::ShowAndWait(owner.get()));
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("Sales.obscuron.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "saving" : "opening");
        // Set anew for each turn, since the turn before ended in Light.
        QmlHarness::SetDark(true);
        Tarvelin::Desktop::FileRequest request = Views::ObscuronWindows::ProjectRequest(save, QStringLiteral("Shop.obscuron.json"));
        // Replaces the request's own folder with one that holds a single known file, so that the
        // wait below has a name to look for.
        request.Folder = folder.path();
        Testing::Pending<Path> chosen(Tarvelin::Desktop::FilePicker::Current().ChooseAsync(request, owner.get()));
        QQuickItem* popups = QmlHarness::WaitForPicker(owner.get(), QStringLiteral("Sales.obscuron.json"));
        ASSERT_NE(popups, nullptr);
        for (const bool dark : {true, false}) {
            SCOPED_TRACE(dark ? "in Dark" : "in Light");
            QmlHarness::SetDark(dark);
            const Tarvelin::Desktop::Testing::TextReading reading = QmlHarness::ReadTexts(owner.get(), popups);
            // Demanding these texts among those judged keeps the check for faint ones from passing
            // because nothing was read. The picker may show further texts, hence a superset and
            // not an exact list.
            std::vector<std::string> expected{request.Title.toStdString(), "Sales.obscuron.json", "Filter", "Cancel"};
            // The field for the file name belongs to the picker for saving.
            if (save) expected.push_back("File name");
            EXPECT_THAT(reading.judged, testing::IsSupersetOf(expected));
            EXPECT_THAT(reading.faint, testing::IsEmpty());
        }
        // The picker has to be closed and its task ended before the next turn opens another over
        // the same owner.
        ASSERT_TRUE(QmlHarness::CancelPicker(owner.get()));
        ASSERT_TRUE(QmlHarness::WaitFor([&] { return chosen.Done(); }));
        EXPECT_EQ(chosen.Result(), std::nullopt);
    }
}

}  // namespace
