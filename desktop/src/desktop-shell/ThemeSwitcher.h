#pragma once

#include "desktop-shell/DesktopSettings.h"

#include <QObject>
#include <QPointer>

namespace Tarvelin::Desktop {

class SettingsStore;
class SystemColorScheme;

// The theme variant the application asks for; Default follows the operating system.
enum class ThemeVariant { Default,
                          Light,
                          Dark };

// The application's theme: the requested variant, and whether windows draw dark now. Every
// window binds to it (QML: Theme.dark), so a change reaches every open window at once.
class ThemeSwitcher : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool dark READ IsDark NOTIFY DarkChanged)

public:
    // The one theme of the application.
    static ThemeSwitcher& Instance();

    // Light and Dark as they are; System and numbers that are no member give Default.
    static ThemeVariant ToVariant(ThemeChoice theme);

    // Applies the store's theme now and after every settings change; System follows the portal
    // on the session bus.
    static void Follow(SettingsStore& store);

    ThemeVariant Requested() const { return requested_; }
    void SetRequested(ThemeVariant variant);

    // Where Default looks; none means light.
    void SetSystem(SystemColorScheme* system);

    bool IsDark() const { return dark_; }

signals:
    void DarkChanged();

private:
    ThemeSwitcher() = default;
    void Update();

    ThemeVariant requested_ = ThemeVariant::Default;
    QPointer<SystemColorScheme> system_;
    QMetaObject::Connection systemConnection_;
    bool dark_ = false;
};

}  // namespace Tarvelin::Desktop
