/*
 * Checks how the settings store loads, saves and announces settings, each test using a file in its
 * own temporary folder. Loading is covered for good, missing, damaged and unreadable files. Saving
 * is covered for its exact bytes, its signal, and failures that must leave the file, the current
 * settings and the listeners as they were. The last test reads the settings from several threads
 * while the test's own thread saves.
 */
#include "desktop-shell/SettingsStore.h"

#include "base/Error.h"
#include "core/StoreFile.h"
#include "common/FailingFileCalls.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace Tarvelin::Desktop;
using Tarvelin::IoError;
using Tarvelin::Core::StoreFile;

// A file that cannot be opened gives an empty array as well, so a match with non-empty bytes also
// proves that the file exists.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

DesktopSettings DarkSettings() {
    DesktopSettings s;
    s.Theme = ThemeChoice::Dark;
    return s;
}

// One file content with the settings it must load as. An empty expected value means the defaults,
// and keptAside tells whether a copy ending in .damaged must appear.
struct FileCase {
    const char* name;
    QByteArray content;
    DesktopSettings expected;
    bool keptAside;
};

TEST(SettingsStore, ReadsEachKindOfFileAndKeepsADamagedOneAside) {
    DesktopSettings full;
    full.TenantId = QStringLiteral("contoso.example");
    full.RulesFile = QStringLiteral("/r/tarvelin.json");
    full.UseAzureCli = true;
    full.Theme = ThemeChoice::Light;
    full.Diagnostics = true;
    // A theme number without a member is kept as it stands and is no damage, unlike an unknown
    // theme name, which gives the defaults and a copy set aside.
    DesktopSettings seven;
    seven.Theme = static_cast<ThemeChoice>(7);

    const std::vector<FileCase> cases = {
        {"empty object", "{}", {}, false},
        {"JSON null", "null", {}, false},
        {"theme by name", R"({"theme": "Dark"})", DarkSettings(), false},
        {"theme by number", R"({"theme": 2})", DarkSettings(), false},
        {"theme number that is no member", R"({"theme": 7})", seven, false},
        {"every key, unknown keys ignored",
         R"({"tenantId":"contoso.example","rulesFile":"/r/tarvelin.json","useAzureCli":true,"theme":"Light","diagnostics":true,"other":[1]})",
         full, false},
        {"texts as null", R"({"tenantId":null,"rulesFile":null})", {}, false},
        {"byte-order mark", "\xef\xbb\xbf{\"theme\":\"Dark\"}", DarkSettings(), false},
        {"unknown theme name", R"({"theme": "Purple"})", {}, true},
        {"broken JSON", R"({"theme": "Dark")", {}, true},
        {"wrong type for a flag", R"({"useAzureCli": "yes"})", {}, true},
        {"wrong type for a text", R"({"tenantId": 5})", {}, true},
        {"not an object", "[1,2]", {}, true},
        {"empty file", "", {}, true},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("desktop.json"));
        StoreFile::Write(path, c.content);
        SettingsStore store(path);
        EXPECT_EQ(store.Current(), c.expected) << store.Current().ToString().toStdString();
        EXPECT_EQ(QFile::exists(path + QStringLiteral(".damaged")), c.keptAside);
        if (c.keptAside) {
            // The copy must hold the damaged bytes exactly, so that nothing the user wrote is
            // lost.
            EXPECT_EQ(ReadAll(path + QStringLiteral(".damaged")), c.content);
        }
        EXPECT_EQ(ReadAll(path), c.content) << "loading never rewrites the file";
    }
}

TEST(SettingsStore, AMissingFileGivesTheDefaultsAndWritesNothing) {
    QTemporaryDir dir;
    // The folder sub does not exist either, and that must count as a missing file, not as an
    // error.
    const QString path = dir.filePath(QStringLiteral("sub/desktop.json"));
    SettingsStore store(path);
    EXPECT_EQ(store.Current(), DesktopSettings{});
    EXPECT_FALSE(QFile::exists(path));
}

TEST(SettingsStore, AnUnreadableFileFailsTheStart) {
    QTemporaryDir dir;
    // A folder where the file should be cannot be read as a file, even by root.
    const QString path = dir.filePath(QStringLiteral("desktop.json"));
    ASSERT_TRUE(QDir().mkpath(path));
    // A missing or damaged file gives the defaults, but one that cannot be read must throw from
    // the constructor.
    EXPECT_THROW(SettingsStore{path}, IoError);
}

TEST(SettingsStore, SavingTheDefaultsWritesTheExactBytes) {
    QTemporaryDir dir;
    // The folder new does not exist yet, so Save has to create it.
    const QString path = dir.filePath(QStringLiteral("new/desktop.json"));
    SettingsStore store(path);
    store.Save(DesktopSettings{});
    // The bytes fix the key order, the two-space indent, unset texts as null, the theme by name
    // and the lack of a final line break.
    EXPECT_EQ(ReadAll(path), QByteArray("{\n"
                                        "  \"tenantId\": null,\n"
                                        "  \"rulesFile\": null,\n"
                                        "  \"useAzureCli\": false,\n"
                                        "  \"theme\": \"System\",\n"
                                        "  \"diagnostics\": false\n"
                                        "}"));
}

TEST(SettingsStore, SaveRoundTripsAndAnnouncesEveryTimeEvenWhenEqual) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("desktop.json"));
    SettingsStore store(path);
    QSignalSpy changed(&store, &SettingsStore::Changed);
    DesktopSettings s;
    // The quotes need escaping in JSON and the accented letter needs proper encoding, so both test
    // the round trip.
    s.TenantId = QStringLiteral("t \"quoted\" \u00e9");
    s.Theme = ThemeChoice::Dark;
    store.Save(s);
    store.Save(s);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(store.Current(), s);
    // A second store reads the file afresh, which proves the values reached the disk and not just
    // the first store's memory.
    EXPECT_EQ(SettingsStore(path).Current(), s);
}

TEST(SettingsStore, AFailedSaveChangesNeitherTheFileNorCurrentNorListeners) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("desktop.json"));
    SettingsStore store(path);
    QSignalSpy changed(&store, &SettingsStore::Changed);
    // This must come after the store is built, because a folder at that path makes the constructor
    // throw.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/blocker")));  // a folder in the file's place
    EXPECT_THROW(store.Save(DarkSettings()), IoError);
    EXPECT_EQ(store.Current(), DesktopSettings{});
    EXPECT_EQ(changed.count(), 0);
    // A failed save must also remove any temporary file it wrote next to the target.
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.tmp")}, QDir::Files).isEmpty());
}

TEST(SettingsStore, ASaveWhoseFlushOrCloseFailsKeepsTheOldFileAndCurrentAndSaysWhy) {
    using TestSupport::FailingFileCalls;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("desktop.json"));
    SettingsStore store(path);
    // Puts known bytes on disk to compare with later. The spy is attached after this save, so its
    // count starts at zero.
    store.Save(DesktopSettings{});
    const QByteArray before = ReadAll(path);
    QSignalSpy changed(&store, &SettingsStore::Changed);
    // Two calls with two error codes give four failing saves, and all four must leave the same old
    // file and settings.
    for (const auto call : {FailingFileCalls::Call::Sync, FailingFileCalls::Call::Close}) {
        for (const int error : {EIO, ENOSPC}) {
            FailingFileCalls fault(dir.path(), call, error);
            QString message;
            try {
                store.Save(DarkSettings());
            } catch (const IoError& e) {
                message = e.Message();
            }
            const char* what = TestSupport::NameOf(call);
            // The message must end with the system's own text for the error and a full stop. If
            // Save did not throw, the message stays empty and this fails too.
            EXPECT_TRUE(message.endsWith(QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char('.')))
                << what << ": " << message.toStdString();
            EXPECT_EQ(store.Current(), DesktopSettings{}) << what;
            EXPECT_EQ(ReadAll(path), before) << what;
        }
    }
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.tmp")}, QDir::Files).isEmpty());
}

TEST(SettingsStore, CurrentCanBeReadFromWorkersWhileTheUiThreadSaves) {
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("desktop.json")));
    // The two values set different fields, so a mixed read, such as the tenant of one with the
    // rules file of the other, equals neither and counts as torn.
    DesktopSettings a;
    a.TenantId = QStringLiteral("tenant-a-with-a-long-enough-name-to-allocate");
    DesktopSettings b;
    b.RulesFile = QStringLiteral("/rules/b.json");
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!done) {
                const DesktopSettings seen = store.Current();
                // The defaults are allowed because a reader may run before the first save.
                if (!(seen == a || seen == b || seen == DesktopSettings{})) ++torn;
            }
        });
    }
    // Even rounds save b and odd ones a, so every save changes the value, starting with b and
    // ending with a.
    for (int i = 0; i < 30; ++i) store.Save(i % 2 ? a : b);
    // The readers loop until this is set, so it has to come before the joins, which would
    // otherwise wait forever.
    done = true;
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(torn, 0);
}

}  // namespace
