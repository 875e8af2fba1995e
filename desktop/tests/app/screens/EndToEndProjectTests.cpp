// A scramble saved as a project file and opened again, with real key and mouse events; the
// file picker is answered in the user's place.
#include "AnsweringFilePicker.h"
#include "EndToEndSupport.h"

#include "scrambler/ObscuronProject.h"

#include <QFile>
#include <QPointer>

namespace {

using namespace Tarvelin::Obscuron;
using namespace Tarvelin::Obscuron::Desktop;
using Tarvelin::Desktop::Testing::QmlHarness;

class EndToEndProject : public Testing::EndToEndFixture {
protected:
    // The confirm window shown once it shows, when it is not the one given.
    QQuickWindow* Confirm(const QPointer<QQuickWindow>& not_ = {}) {
        QQuickWindow* window = nullptr;
        QmlHarness::WaitUntil([&] {
            window = QmlHarness::VisibleWindowNamed(QStringLiteral("ConfirmWindow"));
            return window && window != not_.data();
        },
                              "a new confirm window to show");
        return window && window != not_.data() ? window : nullptr;
    }

    static QString Question(QQuickWindow* confirm) {
        return QmlHarness::Find(confirm, QStringLiteral("QuestionText"))->property("text").toString();
    }

    // A folder name as users write them, with a blank.
    QTemporaryDir folder_{QDir::tempPath() + QStringLiteral("/Shop projects-XXXXXX")};
    Tarvelin::Desktop::Testing::AnsweringFilePicker picker_;
};

TEST_F(EndToEndProject, SavingOverAFileAsksFirstAndOpeningTheFileShowsTheScrambleAgain) {
    ListShop();
    const QString path = folder_.filePath(QStringLiteral("Shop.obscuron.json"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("{\"old\": true}");
    }
    Start();
    ASSERT_TRUE(SelectAndReadShop());
    ViewModels::ScrambleViewModel* scramble = Model().Current();
    QmlHarness::Click(QmlHarness::Find(main_, QStringLiteral("AllTickedBox")));
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return scramble->AllTicked() == std::optional<bool>(true); }));
    QmlHarness::TypeInto(main_, QStringLiteral("SeedBox"), QStringLiteral("4242"));
    QTest::keyClick(main_, Qt::Key_Tab);
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return scramble->property("seed").toInt() == 4242; }));

    // Save as project: the picker is asked with the database's name; the user chooses that name
    // in the folder, where it is already.
    picker_.answers = {path};
    QmlHarness::Chord(main_, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QPointer<QQuickWindow> confirm = Confirm();
    ASSERT_NE(confirm, nullptr);
    ASSERT_EQ(picker_.asked.size(), 1u);
    EXPECT_TRUE(picker_.asked[0].request.Save);
    EXPECT_EQ(picker_.asked[0].request.SuggestedName, QStringLiteral("Shop.obscuron.json"));
    EXPECT_EQ(picker_.asked[0].owner, main_);
    EXPECT_EQ(Question(confirm), QStringLiteral("Replace Shop.obscuron.json?"));
    EXPECT_EQ(confirm->transientParent(), main_);
    QmlHarness::SaveScreenshots(confirm, QStringLiteral("app-e2e-replace"));

    // No goes back to the picker, with the same name, and the old file stays as it was; the
    // second time Yes replaces it.
    picker_.answers = {path};
    QmlHarness::Click(QmlHarness::Find(confirm, QStringLiteral("NoButton")));
    QPointer<QQuickWindow> again = Confirm(confirm);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(picker_.asked.size(), 2u);
    EXPECT_EQ(picker_.asked[1].request.SuggestedName, QStringLiteral("Shop.obscuron.json"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("{\"old\": true}"));
    }
    EXPECT_EQ(Question(again), QStringLiteral("Replace Shop.obscuron.json?"));
    QmlHarness::Click(QmlHarness::Find(again, QStringLiteral("YesButton")));
    ASSERT_TRUE(QmlHarness::WaitUntil([&] { return !Model().property("message").toString().isEmpty(); }, "the saved message"));
    EXPECT_EQ(Model().property("message").toString(), QStringLiteral("Saved the scramble to ") + path + u'.');
    EXPECT_EQ(Model().property("error").toString(), QString());

    // The file holds the database, without its password, and every choice on show.
    const ObscuronProject saved = ObscuronProject::LoadAsync(path);
    EXPECT_EQ(saved.Target, Target());
    EXPECT_EQ(saved.Options.Seed, std::optional<std::int32_t>(4242));
    EXPECT_EQ(saved.Options.Tables->size(), 3u);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    ASSERT_EQ(app_->Store()->Scrambles().size(), 1u);
    const Services::SavedScramble& listed = app_->Store()->Scrambles()[0];
    EXPECT_EQ(text, ObscuronProject::ToJson(listed.Target, listed.Options));
    EXPECT_FALSE(text.contains(Password));

    // Removed from the list, then opened from the file: the list shows it again, read, with the
    // file's choices.
    QQuickItem* list = QmlHarness::Find(main_, QStringLiteral("ScrambleList"));
    QMetaObject::invokeMethod(list, "forceActiveFocus");
    QTest::keyClick(main_, Qt::Key_Delete);
    QQuickWindow* remove = Confirm(again);
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(Question(remove), QStringLiteral("Remove Shop from the list?"));
    QmlHarness::Click(QmlHarness::Find(remove, QStringLiteral("YesButton")));
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return Model().isEmpty(); }));

    picker_.answers = {path};
    QmlHarness::Chord(main_, Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(QmlHarness::WaitUntil([&] {
        return Model().Current() && !Model().Current()->isBusy() && !Model().Current()->Tables().empty();
    },
                                      "the opened project to be read", QmlHarness::WorkPatience));
    ASSERT_EQ(picker_.asked.size(), 3u);
    EXPECT_FALSE(picker_.asked[2].request.Save);
    EXPECT_FALSE(Model().isEmpty());
    scramble = Model().Current();
    EXPECT_EQ(scramble->property("title").toString(), QStringLiteral("Shop"));
    EXPECT_EQ(scramble->property("seed").toInt(), 4242);
    EXPECT_EQ(scramble->AllTicked(), std::optional<bool>(true));
    EXPECT_EQ(QmlHarness::Find(main_, QStringLiteral("SeedBox"))->property("text").toString(), QStringLiteral("4242"));
    QmlHarness::SaveScreenshots(main_, QStringLiteral("app-e2e-opened"));
}

}  // namespace
