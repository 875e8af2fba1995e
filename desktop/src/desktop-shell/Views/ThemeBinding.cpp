/*
 * Passes ThemeSwitcher's dark state and its change signal on to QML, keeping no copy of its own.
 */
#include "ThemeBinding.h"

#include "desktop-shell/ThemeSwitcher.h"

namespace Tarvelin::Desktop {

ThemeBinding::ThemeBinding(QObject* parent) : QObject(parent) {
    connect(&ThemeSwitcher::Instance(), &ThemeSwitcher::DarkChanged, this, &ThemeBinding::darkChanged);
}

bool ThemeBinding::dark() const { return ThemeSwitcher::Instance().IsDark(); }

}  // namespace Tarvelin::Desktop
