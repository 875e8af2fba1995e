#pragma once

// A private D-Bus session with a gnome-keyring unlocked by a throwaway password, so tests of the
// real Secret Service need no desktop session and touch no keyring of the user running them.
// Start() points this process's DBUS_SESSION_BUS_ADDRESS at the private bus: call it before
// anything in the process opens the session bus.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <cstdlib>

namespace Tarvelin::Testing {

class PrivateKeyring {
public:
    // False when the session could not be started; the reason is in Problem().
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
    // The environment of the private session, for tools run against it (secret-tool).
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

}  // namespace Tarvelin::Testing
