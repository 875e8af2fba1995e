#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace Tarvelin::Desktop {

// The colour theme; stored as a 32-bit number, so a file may hold a number that is no member.
enum class ThemeChoice : std::int32_t { System = 0,
                                        Light = 1,
                                        Dark = 2 };

// "System", "Light" or "Dark"; none for a number that is no member.
std::optional<QString> ThemeName(ThemeChoice theme);

// The five settings every window shares (desktop.json). Changed settings are a new value.
struct DesktopSettings {
    std::optional<QString> TenantId;   // none: the signed-in account's home tenant
    std::optional<QString> RulesFile;  // full path of a rules file
    bool UseAzureCli = false;          // sign in through the Azure CLI's account
    ThemeChoice Theme = ThemeChoice::System;
    bool Diagnostics = false;  // write the diagnostics log

    bool operator==(const DesktopSettings&) const = default;
    QString ToString() const;
};

}  // namespace Tarvelin::Desktop
