/*
 * Works out whether windows draw dark from two inputs, the requested variant and the system's
 * preference. Follow feeds both in from the settings store and the portal; each change ends in
 * Update, which emits DarkChanged only when the result differs.
 */
#include "desktop-shell/ThemeSwitcher.h"

#include "desktop-shell/SettingsStore.h"
#include "desktop-shell/SystemColorScheme.h"

namespace Tarvelin::Desktop {

ThemeSwitcher& ThemeSwitcher::Instance() {
    static ThemeSwitcher* const instance = new ThemeSwitcher;  // lives as long as the process
    return *instance;
}

ThemeVariant ThemeSwitcher::ToVariant(ThemeChoice theme) {
    switch (theme) {
        case ThemeChoice::Light: return ThemeVariant::Light;
        case ThemeChoice::Dark: return ThemeVariant::Dark;
        default: return ThemeVariant::Default;
    }
}

void ThemeSwitcher::Follow(SettingsStore& store) {
    ThemeSwitcher& theme = Instance();
    if (!theme.system_) theme.SetSystem(new SystemColorScheme(QDBusConnection::sessionBus(), &theme));
    theme.SetRequested(ToVariant(store.Current().Theme));
    // The store is the sender, so the connection ends with it and the captured reference is not
    // used afterwards.
    QObject::connect(&store, &SettingsStore::Changed, &theme,
                     [&theme, &store] { theme.SetRequested(ToVariant(store.Current().Theme)); });
}

void ThemeSwitcher::SetRequested(ThemeVariant variant) {
    requested_ = variant;
    Update();
}

void ThemeSwitcher::SetSystem(SystemColorScheme* system) {
    // A replaced source must stop calling Update; on the first call the connection is empty and
    // this does nothing.
    disconnect(systemConnection_);
    system_ = system;
    if (system) systemConnection_ = connect(system, &SystemColorScheme::DarkChanged, this, &ThemeSwitcher::Update);
    Update();
}

void ThemeSwitcher::Update() {
    // Light on a dark desktop gives false; Default gives true there, and false once system_ is
    // null.
    const bool dark = requested_ == ThemeVariant::Dark ||
                      (requested_ == ThemeVariant::Default && system_ && system_->IsDark());
    if (dark == dark_) return;
    dark_ = dark;
    emit DarkChanged();
}

}  // namespace Tarvelin::Desktop
