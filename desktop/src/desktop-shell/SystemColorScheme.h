#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QVariant>

namespace Tarvelin::Desktop {

// The desktop's light or dark preference, read from the freedesktop portal's
// org.freedesktop.appearance color-scheme over D-Bus and followed live. Light when there is no
// portal (or no bus); Qt 6.4 has no colour-scheme hint of its own.
class SystemColorScheme : public QObject {
    Q_OBJECT

public:
    // Starts reading at once (asynchronously) and listens for changes on the connection.
    explicit SystemColorScheme(QDBusConnection connection = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // The portal asks for dark (color-scheme 1); false for no preference, light, or no answer yet.
    bool IsDark() const { return dark_; }

    // The dark preference in a portal value: 1 (prefer dark), also inside nested variants.
    static bool IsDarkValue(const QVariant& value);

signals:
    void DarkChanged();

private slots:
    void OnSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void SetDark(bool dark);

    QDBusConnection connection_;
    bool dark_ = false;
};

}  // namespace Tarvelin::Desktop
