#pragma once

#include <QString>

#include <optional>

namespace Tarvelin::Desktop {

class SettingsStore;

// Keeps the diagnostics log in line with the Diagnostics setting.
class DiagnosticsSwitch {
public:
    // On: the log is turned on in the folder (an open log stays as it is). Off: the log is turned
    // off, unless TARVELIN_DIAGNOSTICS asks for it.
    static void Apply(bool on, const std::optional<QString>& folder = std::nullopt);

    // Applies the store's setting now and after every settings change.
    static void Follow(SettingsStore& store, const std::optional<QString>& folder = std::nullopt);
};

}  // namespace Tarvelin::Desktop
