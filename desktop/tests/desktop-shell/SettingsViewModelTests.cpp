#include "desktop-shell/Command.h"
#include "desktop-shell/FilePicker.h"
#include "desktop-shell/Launcher.h"
#include "desktop-shell/SettingsStore.h"
#include "desktop-shell/SettingsViewModel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorosignal.h>

#include <memory>

namespace Tarvelin::Desktop {
namespace {

class SettingsViewModelTest : public testing::Test {
protected:
    // A failed assertion here keeps the test body from running. Only the path is set, so a test
    // starts without a settings file unless it writes one.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        path = folder.filePath(QStringLiteral("desktop.json"));
    }

    // The file closes when the helper returns, so the bytes are written before a store is built on
    // them. A failed assertion leaves this helper only, not the test that called it.
    void WriteFile(const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Gives the raw bytes on disk, or an empty array if there is no file. Tests that must prove
    // nothing was written therefore ask QFile::exists instead.
    QByteArray Stored() const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder;
    QString path;
};

TEST_F(SettingsViewModelTest, OpensWithTheCurrentSettings) {
    WriteFile(QStringLiteral("desktop.json"),
              R"({"tenantId": "t1", "rulesFile": "/r/tarvelin.json", "useAzureCli": true, "theme": "Dark", "diagnostics": true})");
    SettingsStore store(path);
    SettingsViewModel model(store);
    EXPECT_EQ(model.TenantId(), QStringLiteral("t1"));
    EXPECT_EQ(model.RulesFile(), QStringLiteral("/r/tarvelin.json"));
    EXPECT_TRUE(model.UseAzureCli());
    EXPECT_EQ(model.ThemeIndex(), 1);
    EXPECT_TRUE(model.Diagnostics());
    EXPECT_EQ(model.Error(), std::nullopt);
    EXPECT_EQ(SettingsViewModel::ThemeNames(), (QStringList{QStringLiteral("Light"), QStringLiteral("Dark"), QStringLiteral("System")}));
    EXPECT_TRUE(SettingsViewModel::LogsFolder().endsWith(QStringLiteral("/logs")));
}

TEST_F(SettingsViewModelTest, ThemeIndexFollowsTheListOrderAndAnUnknownThemeSelectsNothingAndSavesSystem) {
    // The stored numbers differ from the list positions: 1 is Light at index 0, 2 is Dark at index
    // 1, and 0 is System at index 2. The number 7 has no place in the list and gives -1.
    const struct {
        QByteArray theme;
        int index;
    } cases[] = {{"\"Light\"", 0}, {"\"Dark\"", 1}, {"\"System\"", 2}, {"1", 0}, {"2", 1}, {"0", 2}, {"7", -1}};
    for (const auto& c : cases) {
        WriteFile(QStringLiteral("desktop.json"), "{\"theme\": " + c.theme + "}");
        SettingsStore store(path);
        SettingsViewModel model(store);
        EXPECT_EQ(model.ThemeIndex(), c.index) << c.theme.constData();
    }
    // The file still holds theme 7 from the last case, so this model opens with nothing selected
    // and its save must store System.
    SettingsStore store(path);
    SettingsViewModel model(store);
    model.Save();
    EXPECT_EQ(store.Current().Theme, ThemeChoice::System);
    EXPECT_TRUE(Stored().contains("\"theme\": \"System\""));
}

TEST_F(SettingsViewModelTest, SaveStoresABlankTenantAsNoneAndTrimsAndChecksThePaddedRulesPath) {
    WriteFile(QStringLiteral("tarvelin.json"), "{}");
    SettingsStore store(path);
    SettingsViewModel model(store);
    QSignalSpy saved(&model, &SettingsViewModel::saved);
    QSignalSpy changed(&store, &SettingsStore::Changed);
    model.SetTenantId(QStringLiteral("   \t"));
    model.SetRulesFile(QStringLiteral("  ") + folder.filePath(QStringLiteral("tarvelin.json")) + QStringLiteral("  "));
    model.SetUseAzureCli(true);
    model.SetThemeIndex(1);
    model.SetDiagnostics(true);
    // This save goes through the command, the later one calls Save directly, and both must store
    // trimmed values.
    model.SaveCommand()->execute();

    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    // The values are given by position, so they depend on the order of the fields in
    // DesktopSettings.
    const DesktopSettings expected{std::nullopt, folder.filePath(QStringLiteral("tarvelin.json")), true, ThemeChoice::Dark, true};
    EXPECT_EQ(store.Current(), expected);
    EXPECT_TRUE(Stored().contains("\"tenantId\": null"));
    EXPECT_EQ(model.Error(), std::nullopt);

    // A padded tenant is stored trimmed.
    model.SetTenantId(QStringLiteral(" contoso.onmicrosoft.com "));
    model.Save();
    EXPECT_EQ(store.Current().TenantId, QStringLiteral("contoso.onmicrosoft.com"));
}

TEST_F(SettingsViewModelTest, ARulesPathThatNamesNoFileIsRefusedAndNothingIsSaved) {
    SettingsStore store(path);
    SettingsViewModel model(store);
    QSignalSpy saved(&model, &SettingsViewModel::saved);
    QSignalSpy changed(&store, &SettingsStore::Changed);
    const QString missing = folder.filePath(QStringLiteral("missing.json"));
    // The first path names nothing and the second names a folder, and neither counts as a rules
    // file. The message must show the path without its padding.
    for (const QString& rules : {QStringLiteral(" ") + missing, folder.path()}) {
        model.SetRulesFile(rules);
        model.Save();
        EXPECT_EQ(model.Error(), QStringLiteral("Rules file not found: ") + rules.trimmed());
    }
    EXPECT_EQ(saved.count(), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(QFile::exists(path));

    // An empty path is no rules file at all.
    model.SetRulesFile(QStringLiteral("  "));
    model.Save();
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(store.Current().RulesFile, std::nullopt);
}

TEST_F(SettingsViewModelTest, ASaveThatCannotWriteShowsWhyAndKeepsTheOldSettings) {
    // A folder that not even root may write into.
    SettingsStore store(QStringLiteral("/proc/desktop.json"));
    SettingsViewModel model(store);
    QSignalSpy saved(&model, &SettingsViewModel::saved);
    model.SetThemeIndex(1);
    // Save must not let the write failure out as an exception; the reason belongs in Error, and
    // the store keeps its old theme.
    model.Save();
    ASSERT_TRUE(model.Error().has_value());
    EXPECT_TRUE(model.Error()->startsWith(QStringLiteral("Could not save the settings: The file /proc/desktop.json")))
        << model.Error()->toStdString();
    EXPECT_EQ(saved.count(), 0);
    EXPECT_EQ(store.Current().Theme, ThemeChoice::System);
}

TEST_F(SettingsViewModelTest, ThePickerFillsTheBoxWithALocalFileAndSavesNothing) {
    SettingsStore store(path);
    SettingsViewModel model(store);
    QSignalSpy changed(&store, &SettingsStore::Changed);
    // A web address has no local path, so the box must stay empty.
    model.ChooseRulesFile(QUrl(QStringLiteral("https://example.invalid/tarvelin.json")));
    EXPECT_EQ(model.RulesFile(), QString());
    model.ChooseRulesFile(QUrl::fromLocalFile(QStringLiteral("/home/me/my rules/tarvelin.json")));
    // The space must come back as a plain space, not in its URL-encoded form.
    EXPECT_EQ(model.RulesFile(), QStringLiteral("/home/me/my rules/tarvelin.json"));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(QFile::exists(path));
}

// A file picker the user leaves open until the test answers for them.
class HeldFilePicker : public IFilePicker {
public:
    // Suspends until the timer fires and then answers with a fixed path, whatever was asked for.
    // The timer belongs to the picker, so the picker has to live as long as the wait.
    QCoro::Task<std::optional<QString>> ChooseAsync(FileRequest, QWindow*) override {
        co_await qCoro(&answer, &QTimer::timeout);
        co_return QStringLiteral("/home/me/tarvelin.json");
    }
    QTimer answer;
};

// The settings window closes (its model dismissed, as the window service does) while the file
// picker it opened is still open: the picker's answer then finds the model gone and fills nothing;
// with the window still open it fills the box.
TEST_F(SettingsViewModelTest, APickerAnsweringAfterTheWindowClosedFindsTheModelGone) {
    SettingsStore store(path);
    auto picker = std::make_shared<HeldFilePicker>();
    picker->answer.setSingleShot(true);
    FilePicker::Install(picker);
    for (const bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "closed" : "open");
        // A QPointer turns null when its object is deleted, which lets the test see that the model
        // is gone.
        QPointer<SettingsViewModel> model(new SettingsViewModel(store));
        model->browseRulesFile(nullptr);
        if (closed) {
            model->Dismiss();
            // Deferred deletes normally wait for an event loop, which is not running here, so they
            // are delivered by hand.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_TRUE(model.isNull());
        }
        picker->answer.start(0);
        // The timer can fire only once wait runs the event loop, so a spy attached after the start
        // still sees it.
        QSignalSpy answered(&picker->answer, &QTimer::timeout);
        ASSERT_TRUE(answered.wait(2000));
        // Lets work still queued after the answer finish before the box is checked.
        QCoreApplication::processEvents();
        if (!closed) {
            EXPECT_EQ(model->RulesFile(), QStringLiteral("/home/me/tarvelin.json"));
        }
        // Frees the model of the open pass. In the closed pass the pointer is already null, and
        // deleting null does nothing.
        delete model.data();
    }
    FilePicker::Install(nullptr);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(SettingsViewModelTest, OpenLogsFolderMakesTheFolderAndHandsItToTheDesktop) {
    SettingsStore store(path);
    SettingsViewModel model(store);
    std::vector<QUrl> opened;
    Launcher::SetOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    model.OpenLogsFolderCommand()->execute();
    // The opener holds a reference to the local list, so it must be taken out before the test
    // returns.
    Launcher::SetOpener({});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(SettingsViewModel::LogsFolder()));
    EXPECT_TRUE(QDir(SettingsViewModel::LogsFolder()).exists());
}

}  // namespace
}  // namespace Tarvelin::Desktop
