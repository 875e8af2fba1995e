/*
 * Keeps one dark flag in step with the desktop portal's setting over D-Bus. The constructor
 * subscribes to changes and then sends one asynchronous read; the reply and later matching signals
 * both pass through IsDarkValue into SetDark, which emits DarkChanged only when the flag flips.
 * Until an answer arrives, or when none does, the flag stays false.
 */
#include "desktop-shell/SystemColorScheme.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace Tarvelin::Desktop {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

}  // namespace

SystemColorScheme::SystemColorScheme(QDBusConnection connection, QObject* parent)
    : QObject(parent), connection_(std::move(connection)) {
    // Without a bus nothing is subscribed or asked, and dark_ keeps its initial false.
    if (!connection_.isConnected()) return;
    // Makes QtDBus set up its own types before the first signal is matched against the slot.
    QDBusMetaType::typeToSignature(QMetaType::fromType<QDBusVariant>());
    // Subscribed before the read is sent, so a change made while the read is under way is not
    // missed.
    connection_.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                        SLOT(OnSettingChanged(QString, QString, QDBusVariant)));
    // Read answers the value wrapped in one more variant than it says; both forms are taken.
    QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    read << kGroup << kKey;
    // The call gives up after 2000 ms; an error reply fails the type check below and leaves dark_
    // as it was.
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            SetDark(IsDarkValue(reply.arguments().constFirst()));
    });
}

bool SystemColorScheme::IsDarkValue(const QVariant& value) {
    QVariant v = value;
    // A value wrapped twice around 1 takes two passes. The limit of four bounds the unwrapping;
    // anything wrapped deeper fails the number conversion and counts as not dark.
    for (int depth = 0; depth < 4 && v.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        v = v.value<QDBusVariant>().variant();
    // QtDBus can hand over a value still in marshalled form; only a variant inside it is read, and
    // its content goes through the same check again.
    if (v.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const QDBusArgument argument = v.value<QDBusArgument>();
        if (argument.currentType() == QDBusArgument::VariantType) {
            QDBusVariant inner;
            argument >> inner;
            return IsDarkValue(inner.variant());
        }
        return false;
    }
    // Text that is no number leaves ok false, so an unreadable value counts as not dark, just as 0
    // and 2 do.
    bool ok = false;
    const uint scheme = v.toUInt(&ok);
    return ok && scheme == 1;
}

void SystemColorScheme::OnSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    if (group == kGroup && key == kKey) SetDark(IsDarkValue(value.variant()));
}

void SystemColorScheme::SetDark(bool dark) {
    if (dark_ == dark) return;
    dark_ = dark;
    emit DarkChanged();
}

}  // namespace Tarvelin::Desktop
