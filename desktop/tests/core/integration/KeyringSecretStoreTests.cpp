// The secret store against a real Secret Service: each test process starts a private D-Bus
// session and a gnome-keyring unlocked with a throwaway password, so the tests need no desktop
// session and touch no keyring of the user running them.
#include "core/Identity/KeyringStorage.h"
#include "core/Identity/OsSecretStore.h"
#include "core/Identity/SecureStoreUnavailableException.h"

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

class PrivateKeyring {
public:
    // Empty when the session could not be started; the reason is in Problem().
    bool Start() {
        if (!home_.isValid()) return Fail(QStringLiteral("no temporary folder"));
        QDir(home_.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(home_.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        bus_.setProgram(QStringLiteral("dbus-daemon"));
        bus_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                           QStringLiteral("--print-address=1")});
        bus_.start();
        if (!bus_.waitForStarted(10000)) return Fail(QStringLiteral("dbus-daemon did not start"));
        QByteArray address;
        QDeadlineTimer deadline(10000);
        while (!address.contains('\n') && !deadline.hasExpired()) {
            bus_.waitForReadyRead(200);
            address += bus_.readAllStandardOutput();
        }
        address = address.trimmed();
        if (address.isEmpty()) return Fail(QStringLiteral("dbus-daemon printed no address"));
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.constData(), 1);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLocal8Bit(address));
        env.insert(QStringLiteral("HOME"), home_.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.filePath(QStringLiteral("run")));
        env.remove(QStringLiteral("DISPLAY"));
        keyring_.setProcessEnvironment(env);
        keyring_.setProgram(QStringLiteral("gnome-keyring-daemon"));
        keyring_.setArguments({QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                               QStringLiteral("--components=secrets")});
        keyring_.start();
        if (!keyring_.waitForStarted(10000)) return Fail(QStringLiteral("gnome-keyring-daemon did not start"));
        // The daemon unlocks with what it reads from stdin up to its end. Without an event loop
        // the bytes must be pushed out before the channel closes.
        keyring_.write("throwaway-test-password");
        keyring_.waitForBytesWritten(5000);
        keyring_.closeWriteChannel();

        // Ready once the daemon owns the Secret Service name on the private bus.
        deadline.setRemainingTime(20000);
        while (!deadline.hasExpired()) {
            QProcess ask;
            ask.setProcessEnvironment(env);
            ask.start(QStringLiteral("dbus-send"),
                      {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                       QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                       QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                       QStringLiteral("string:org.freedesktop.secrets")});
            ask.waitForFinished(5000);
            const QByteArray answer = ask.readAllStandardOutput() + ask.readAllStandardError();
            if (answer.contains("boolean true")) return true;
            lastAnswer_ = QString::fromLocal8Bit(answer);
            if (keyring_.state() == QProcess::NotRunning)
                return Fail(QStringLiteral("gnome-keyring-daemon ended: ") +
                            QString::fromLocal8Bit(keyring_.readAllStandardError()));
            QThread::msleep(100);
        }
        return Fail(QStringLiteral("the Secret Service did not appear on the private bus: ") + lastAnswer_ +
                    QString::fromLocal8Bit(keyring_.readAllStandardError()));
    }

    void Stop() {
        for (QProcess* p : {&keyring_, &bus_}) {
            if (p->state() != QProcess::NotRunning) {
                // A polite stop first, so that the bus removes its socket file.
                p->terminate();
                if (!p->waitForFinished(3000)) {
                    p->kill();
                    p->waitForFinished(3000);
                }
            }
        }
    }

    ~PrivateKeyring() { Stop(); }

    QString Problem() const { return problem_; }
    QProcessEnvironment Environment() const { return keyring_.processEnvironment(); }

private:
    bool Fail(const QString& why) {
        problem_ = why;
        return false;
    }

    QTemporaryDir home_;
    QProcess bus_;
    QProcess keyring_;
    QString problem_;
    QString lastAnswer_;
};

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
