/*
 * Checks how the theme switcher settles on light or dark from the requested theme, the desktop
 * portal and the saved settings. The portal tests start a private bus; the first puts a fake
 * portal on one connection and a SystemColorScheme on another, so reads and change signals really
 * cross D-Bus. Those answers arrive through the event loop, which is why the tests wait for them
 * instead of checking at once. ThemeSwitcher::Instance is shared by the tests, so the portal tests
 * request Default first and detach their SystemColorScheme before it is destroyed.
 */
#include "desktop-shell/SettingsStore.h"
#include "desktop-shell/SystemColorScheme.h"
#include "desktop-shell/ThemeSwitcher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

using namespace Tarvelin::Desktop;

// A dbus-daemon of our own, so the test never touches the user's session bus.
class PrivateBus {
public:
    // Starts the daemon and collects the address it prints. If it does not start, the address
    // stays empty and IsUp returns false.
    PrivateBus() {
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        // Without forking, the daemon stays the direct child of this QProcess, so the destructor's
        // kill reaches it. The 1 is the file descriptor for the address, standard output.
        daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                              QStringLiteral("--print-address=1")});
        daemon_.start();
        if (!daemon_.waitForStarted(10000)) return;
        QDeadlineTimer deadline(10000);
        // A read may bring only part of the line, so the pieces are joined until the line break
        // shows that the address is complete, for ten seconds at most.
        while (!address_.contains('\n') && !deadline.hasExpired()) {
            daemon_.waitForReadyRead(200);
            address_ += daemon_.readAllStandardOutput();
        }
        address_ = address_.trimmed();
    }
    ~PrivateBus() {
        // Qt keeps connections by name for the whole process. A name left registered would give a
        // later bus the old, dead connection when it asks for the same name.
        for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    bool IsUp() const { return !address_.isEmpty(); }
    QDBusConnection Connect(const QString& name) {
        names_ << name;
        return QDBusConnection::connectToBus(QString::fromLocal8Bit(address_), name);
    }

private:
    QProcess daemon_;
    QByteArray address_;
    QStringList names_;
};

// The portal's Settings interface with one value, answered the way the portal does (the value
// wrapped in one more variant).
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    explicit FakePortal(QDBusConnection connection, uint scheme) : connection_(std::move(connection)), scheme_(scheme) {}

    // Stores the value before sending, so a Read that follows the signal gives the same answer.
    void Switch(uint scheme) {
        scheme_ = scheme;
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        // The signal wraps the value in one variant, while Read wraps it in two.
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(scheme));
        connection_.send(signal);
    }

public slots:
    // Reached over the bus because the object is registered with all its slots exported. With
    // scheme 1 the reply is a variant holding a variant holding 1; an unknown group or key gets an
    // empty string.
    QDBusVariant Read(const QString& group, const QString& key) {
        if (group == QStringLiteral("org.freedesktop.appearance") && key == QStringLiteral("color-scheme"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme_)));
        return QDBusVariant(QVariant(QString()));
    }

private:
    QDBusConnection connection_;
    uint scheme_;
};

// Runs the event loop between checks, so bus replies and signals can arrive; gives up with false
// after three seconds.
bool WaitUntil(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 3000);
}

TEST(ThemeSwitcher, SystemFollowsAFakePortalOnAPrivateBusLive) {
    PrivateBus bus;
    ASSERT_TRUE(bus.IsUp());
    QDBusConnection service = bus.Connect(QStringLiteral("portal"));
    ASSERT_TRUE(service.isConnected());
    FakePortal portal(service, 1);
    // The object is in place before the service name is claimed, and both before the client
    // exists, so the client's first read finds someone to answer it.
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    ThemeSwitcher& theme = ThemeSwitcher::Instance();
    theme.SetRequested(ThemeVariant::Default);
    SystemColorScheme system(bus.Connect(QStringLiteral("client")));
    theme.SetSystem(&system);
    EXPECT_TRUE(WaitUntil([&] { return theme.IsDark(); })) << "the portal's first answer is dark";

    portal.Switch(2);  // prefer light
    EXPECT_TRUE(WaitUntil([&] { return !theme.IsDark(); }));
    portal.Switch(1);
    EXPECT_TRUE(WaitUntil([&] { return theme.IsDark(); }));

    theme.SetRequested(ThemeVariant::Light);  // a chosen theme wins over the system
    // No wait here: a requested theme takes effect within the call.
    EXPECT_FALSE(theme.IsDark());
    theme.SetRequested(ThemeVariant::Default);
    // The portal still stands at 1, so going back to Default gives dark again without a new
    // signal.
    EXPECT_TRUE(theme.IsDark());
    // The switcher outlives this test, and system is a local, so it must be detached before it is
    // destroyed.
    theme.SetSystem(nullptr);
}

TEST(ThemeSwitcher, WithoutAPortalSystemIsLight) {
    PrivateBus bus;
    ASSERT_TRUE(bus.IsUp());
    SystemColorScheme system(bus.Connect(QStringLiteral("lonely")));
    ThemeSwitcher& theme = ThemeSwitcher::Instance();
    theme.SetRequested(ThemeVariant::Default);
    theme.SetSystem(&system);
    // Nothing will happen that could be waited for, so a fixed pause gives a wrong answer the
    // chance to show up.
    QTest::qWait(300);  // the unanswered read has its time
    EXPECT_FALSE(theme.IsDark());
    theme.SetSystem(nullptr);
}

TEST(ThemeSwitcher, VariantsOfEveryChoiceAndSavingDarkSwitchesAtOnce) {
    EXPECT_EQ(ThemeSwitcher::ToVariant(ThemeChoice::Light), ThemeVariant::Light);
    EXPECT_EQ(ThemeSwitcher::ToVariant(ThemeChoice::Dark), ThemeVariant::Dark);
    EXPECT_EQ(ThemeSwitcher::ToVariant(ThemeChoice::System), ThemeVariant::Default);
    // A number that matches none of the choices falls back to following the system.
    EXPECT_EQ(ThemeSwitcher::ToVariant(static_cast<ThemeChoice>(7)), ThemeVariant::Default);

    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("desktop.json")));
    ThemeSwitcher::Follow(store);
    ThemeSwitcher& theme = ThemeSwitcher::Instance();
    // The folder is new and holds no settings file, so following the store gives the default.
    EXPECT_EQ(theme.Requested(), ThemeVariant::Default);
    DesktopSettings dark;
    dark.Theme = ThemeChoice::Dark;
    store.Save(dark);
    EXPECT_TRUE(theme.IsDark());
    EXPECT_EQ(theme.Requested(), ThemeVariant::Dark);
    // Shows that the switcher also follows a change back, and leaves the shared instance on
    // Default.
    store.Save(DesktopSettings{});
    EXPECT_EQ(theme.Requested(), ThemeVariant::Default);
}

}  // namespace

#include "ThemeSwitcherTests.moc"
