// The secret store against a real Secret Service: each test process starts a private D-Bus
// session and a gnome-keyring unlocked with a throwaway password, so the tests need no desktop
// session and touch no keyring of the user running them.
#include "core/Identity/KeyringStorage.h"
#include "core/Identity/OsSecretStore.h"
#include "core/Identity/SecureStoreUnavailableException.h"

#include "common/PrivateKeyring.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdlib>
#include <memory>

namespace {

using namespace Tarvelin::Core::Identity;
using Tarvelin::Testing::PrivateKeyring;

class KeyringSecretStore : public testing::Test {
protected:
    static void SetUpTestSuite() {
        keyring = new PrivateKeyring();
        started = keyring->Start();
    }
    static void TearDownTestSuite() {
        delete keyring;
        keyring = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(started) << keyring->Problem().toStdString();
        // Start each test from an empty item.
        KeyringStorage(OsSecretStore::DefaultSettings(std::nullopt)).Clear();
    }

    // What secret-tool, a client we did not write, finds under our attributes.
    static QString SecretToolSearch() {
        QProcess tool;
        tool.setProcessEnvironment(keyring->Environment());
        tool.start(QStringLiteral("secret-tool"), {QStringLiteral("search"), QStringLiteral("--all"),
                                                   QStringLiteral("--unlock"), QStringLiteral("Product"),
                                                   QStringLiteral("Tarvelin"), QStringLiteral("Kind"),
                                                   QStringLiteral("Saved secrets")});
        tool.waitForFinished(10000);
        return QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
    }

    static inline PrivateKeyring* keyring = nullptr;
    static inline bool started = false;
};

TEST_F(KeyringSecretStore, SetReadBackAndRemove) {
    OsSecretStore store;
    EXPECT_EQ(store.Get(QStringLiteral("sql-login|db01|sa")), std::nullopt);
    EXPECT_FALSE(store.Remove(QStringLiteral("sql-login|db01|sa")));

    const QString password = QString::fromUtf16(u"p\u00E4ss;word \"<x>\"");
    store.Set(QStringLiteral("sql-login|db01|sa"), password);
    store.Set(QStringLiteral("assistant-key:openai"), QStringLiteral("sk-test"));
    EXPECT_EQ(store.Get(QStringLiteral("sql-login|db01|sa")), password);

    // Another store object (as the assistant's is) sees the same secrets.
    OsSecretStore other;
    EXPECT_EQ(other.Get(QStringLiteral("assistant-key:openai")), QStringLiteral("sk-test"));
    EXPECT_EQ(KeyringStorage(OsSecretStore::DefaultSettings(std::nullopt)).Read(),
              QByteArray(R"({"sql-login|db01|sa":"p\u00E4ss;word \u0022\u003Cx\u003E\u0022","assistant-key:openai":"sk-test"})"));

    // One keyring item, in our schema, with our label and attributes.
    const QString found = SecretToolSearch();
    EXPECT_TRUE(found.contains(QStringLiteral("label = Tarvelin saved secrets"))) << found.toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral("attribute.Product = Tarvelin"))) << found.toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral("attribute.Kind = Saved secrets"))) << found.toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral("schema = ") +
                               OsSecretStore::DefaultSettings(std::nullopt).KeyringSchema))
        << found.toStdString();
    EXPECT_EQ(found.count(QStringLiteral("label = ")), 1);

    EXPECT_TRUE(store.Remove(QStringLiteral("sql-login|db01|sa")));
    EXPECT_EQ(other.Get(QStringLiteral("sql-login|db01|sa")), std::nullopt);
    EXPECT_TRUE(other.Remove(QStringLiteral("assistant-key:openai")));
    // The last removal clears the item instead of storing an empty object.
    EXPECT_TRUE(KeyringStorage(OsSecretStore::DefaultSettings(std::nullopt)).Read().isEmpty());
    EXPECT_FALSE(SecretToolSearch().contains(QStringLiteral("label = ")));
}

TEST_F(KeyringSecretStore, FolderDoesNotSplitTheKeyringItem) {
    OsSecretStore a(QStringLiteral("/tmp/one"));
    OsSecretStore b(QStringLiteral("/tmp/two"));
    a.Set(QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(b.Get(QStringLiteral("k")), QStringLiteral("v"));
    EXPECT_TRUE(b.Remove(QStringLiteral("k")));
}

TEST_F(KeyringSecretStore, UnreadableItemIsLeftAsItIs) {
    KeyringStorage raw(OsSecretStore::DefaultSettings(std::nullopt));
    raw.Write(QByteArray("{not json"));
    OsSecretStore store;
    EXPECT_EQ(store.Get(QStringLiteral("k")), std::nullopt);
    EXPECT_FALSE(store.Remove(QStringLiteral("k")));
    EXPECT_THROW(store.Set(QStringLiteral("k"), QStringLiteral("v")), SecureStoreUnavailableException);
    EXPECT_EQ(raw.Read(), QByteArray("{not json"));
    raw.Clear();
}

// No Secret Service to reach: run in a fresh process so that no session bus is cached yet.
// nullptr stands for no bus address at all (and no display to start a bus for).
class KeyringUnreachable : public testing::TestWithParam<const char*> {};

TEST_P(KeyringUnreachable, ReadsGiveNoneRemovalsFalseWritesThrow) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    const char* address = GetParam();
    EXPECT_EXIT(
        {
            if (address) ::setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
            else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
            ::setenv("XDG_RUNTIME_DIR", "/nonexistent/tarvelin-test-runtime", 1);
            ::unsetenv("DISPLAY");
            OsSecretStore store;
            bool threw = false;
            try {
                store.Set(QStringLiteral("k"), QStringLiteral("v"));
            } catch (const SecureStoreUnavailableException& e) {
                threw = e.Inner() != nullptr;
            }
            const bool ok = !store.Get(QStringLiteral("k")) && !store.Remove(QStringLiteral("k")) && threw;
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Addresses, KeyringUnreachable,
                         testing::Values("unix:path=/nonexistent/tarvelin-test-bus", nullptr));

// A session bus without a Secret Service on it behaves the same.
TEST(KeyringWithoutSecretService, ReadsGiveNoneRemovalsFalseWritesThrow) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            QProcess bus;
            bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                      QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
            QByteArray address;
            QDeadlineTimer deadline(10000);
            while (!address.contains('\n') && !deadline.hasExpired()) {
                bus.waitForReadyRead(200);
                address += bus.readAllStandardOutput();
            }
            ::setenv("DBUS_SESSION_BUS_ADDRESS", address.trimmed().constData(), 1);
            OsSecretStore store;
            bool threw = false;
            try {
                store.Set(QStringLiteral("k"), QStringLiteral("v"));
            } catch (const SecureStoreUnavailableException&) {
                threw = true;
            }
            const bool ok = !address.isEmpty() && !store.Get(QStringLiteral("k")) &&
                            !store.Remove(QStringLiteral("k")) && threw;
            bus.terminate();
            if (!bus.waitForFinished(3000)) bus.kill();
            bus.waitForFinished(3000);
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
