// A scramble saved as a project file and opened again through the application's own file picker
// (Qt's picker drawn inside the main window), with real key and mouse events.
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
    // The picker's name box once the picker shows, or null.
    QQuickItem* SavePicker() {
        QQuickItem* box = nullptr;
        QmlHarness::WaitFor([&] {
            box = QmlHarness::Find(main_, QStringLiteral("fileNameTextField"));
            return box && box->isVisible();
        });
        return box && box->isVisible() ? box : nullptr;
    }

    bool PickerShown() {
        QQuickItem* list = QmlHarness::Find(main_, QStringLiteral("fileDialogListView"));
        return list && list->isVisible();
    }

    // Types a path into the picker's location box (Ctrl+L) and presses Enter, as a user does.
    void TypeLocation(const QString& path) {
        Chord(main_, Qt::Key_L, Qt::ControlModifier);
        QTest::keyClick(main_, Qt::Key_A, Qt::ControlModifier);
        QmlHarness::Type(main_, path);
        QTest::keyClick(main_, Qt::Key_Return);
    }

    QQuickWindow* Confirm(const QPointer<QQuickWindow>& not_ = {}) {
        QQuickWindow* window = nullptr;
        QmlHarness::WaitFor([&] {
            window = QmlHarness::VisibleWindowNamed(QStringLiteral("ConfirmWindow"));
            return window && window != not_.data();
        }, 10000);
        return window && window != not_.data() ? window : nullptr;
    }

    static QString Question(QQuickWindow* confirm) {
        return QmlHarness::Find(confirm, QStringLiteral("QuestionText"))->property("text").toString();
    }

    // A folder name as users write them, with a blank.
    QTemporaryDir folder_{QDir::tempPath() + QStringLiteral("/Shop projects-XXXXXX")};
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
    TypeInto(main_, QStringLiteral("SeedBox"), QStringLiteral("4242"));
    QTest::keyClick(main_, Qt::Key_Tab);
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return scramble->property("seed").toInt() == 4242; }));

    // Save as project: the picker suggests the database's name; the user goes to the folder and
    // saves under that name, which is there already.
    Chord(main_, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QQuickItem* nameBox = SavePicker();
    ASSERT_NE(nameBox, nullptr);
    EXPECT_EQ(nameBox->property("text").toString(), QStringLiteral("Shop.obscuron.json"));
    QQuickItem* save = ButtonNamed(main_, QStringLiteral("Save"));
    ASSERT_NE(save, nullptr) << "a save picker's button says Save";
    QmlHarness::SaveScreenshots(main_, QStringLiteral("app-e2e-save-picker"));
    TypeLocation(folder_.path());
    ASSERT_TRUE(QmlHarness::WaitFor([&] {
        return QmlHarness::Find(main_, QStringLiteral("fileDialogDelegate0")) != nullptr;
    })) << "the folder's file is listed";
    QMetaObject::invokeMethod(nameBox, "forceActiveFocus");
    QTest::keyClick(main_, Qt::Key_A, Qt::ControlModifier);
    QmlHarness::Type(main_, QStringLiteral("Shop.obscuron.json"));
    QTest::keyClick(main_, Qt::Key_Return);
    QmlHarness::Click(ButtonNamed(main_, QStringLiteral("Save")));

    QPointer<QQuickWindow> confirm = Confirm();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(Question(confirm), QStringLiteral("Replace Shop.obscuron.json?"));
    EXPECT_EQ(confirm->transientParent(), main_);
    QmlHarness::SaveScreenshots(confirm, QStringLiteral("app-e2e-replace"));
    QmlHarness::Click(QmlHarness::Find(confirm, QStringLiteral("NoButton")));

    // No goes back to the picker, and the old file stays as it was.
    nameBox = SavePicker();
    ASSERT_NE(nameBox, nullptr);
    EXPECT_EQ(nameBox->property("text").toString(), QStringLiteral("Shop.obscuron.json"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("{\"old\": true}"));
    }
    // This time the whole path is typed into the location box; Yes replaces the file.
    TypeLocation(path);
    QPointer<QQuickWindow> again = Confirm(confirm);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Question(again), QStringLiteral("Replace Shop.obscuron.json?"));
    QmlHarness::Click(QmlHarness::Find(again, QStringLiteral("YesButton")));
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return !Model().property("message").toString().isEmpty(); }, 10000));
    EXPECT_EQ(Model().property("message").toString(), QStringLiteral("Saved the scramble to ") + path + u'.');
    EXPECT_EQ(Model().property("error").toString(), QString());
    EXPECT_FALSE(PickerShown());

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

    Chord(main_, Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(QmlHarness::WaitFor([&] { return PickerShown(); }));
    EXPECT_EQ(ButtonNamed(main_, QStringLiteral("Save")), nullptr);
    QmlHarness::SaveScreenshots(main_, QStringLiteral("app-e2e-open-picker"));
    TypeLocation(path);
    ASSERT_TRUE(QmlHarness::WaitFor([&] {
        return Model().Current() && !Model().Current()->isBusy() && !Model().Current()->Tables().empty();
    }, 15000));
    EXPECT_FALSE(PickerShown());
    EXPECT_FALSE(Model().isEmpty());
    scramble = Model().Current();
    EXPECT_EQ(scramble->property("title").toString(), QStringLiteral("Shop"));
    EXPECT_EQ(scramble->property("seed").toInt(), 4242);
    EXPECT_EQ(scramble->AllTicked(), std::optional<bool>(true));
    EXPECT_EQ(QmlHarness::Find(main_, QStringLiteral("SeedBox"))->property("text").toString(), QStringLiteral("4242"));
    QTest::qWait(100);
    QmlHarness::SaveScreenshots(main_, QStringLiteral("app-e2e-opened"));
}

}  // namespace
