/*
 * Gives the settings a readable text form, in which a theme without a name appears as its number.
 */
#include "desktop-shell/DesktopSettings.h"

#include "base/RecordText.h"

namespace Tarvelin::Desktop {

std::optional<QString> ThemeName(ThemeChoice theme) {
    switch (theme) {
        case ThemeChoice::System: return QStringLiteral("System");
        case ThemeChoice::Light: return QStringLiteral("Light");
        case ThemeChoice::Dark: return QStringLiteral("Dark");
    }
    // Reached by a number outside the enum, such as 7 read from a file, which ToString() then
    // prints as "7".
    return std::nullopt;
}

QString DesktopSettings::ToString() const {
    return RecordText(u"DesktopSettings")
        .Field(u"TenantId", TenantId)
        .Field(u"RulesFile", RulesFile)
        .Field(u"UseAzureCli", UseAzureCli)
        .Field(u"Theme", ThemeName(Theme).value_or(QString::number(static_cast<int>(Theme))))
        .Field(u"Diagnostics", Diagnostics)
        .Done();
}

}  // namespace Tarvelin::Desktop
