/*
 * Turns the diagnostics log on or off to match the settings, once at the start and again on each
 * change of the store, then has the fatal-signal texts rebuilt, since they name the log file.
 */
#include "desktop-shell/DiagnosticsSwitch.h"

#include "core/Diagnostics/DiagnosticLog.h"
#include "desktop-shell/FatalSignals.h"
#include "desktop-shell/SettingsStore.h"

#include <cstdlib>

namespace Tarvelin::Desktop {

using Core::Diagnostics::DiagnosticLog;

void DiagnosticsSwitch::Apply(bool on, const std::optional<QString>& folder) {
    if (on) {
        DiagnosticLog::TurnOn(folder);
    } else {
        const char* asked = std::getenv("TARVELIN_DIAGNOSTICS");
        if (DiagnosticLog::IsOn() && !(asked && DiagnosticLog::IsAskedFor(QString::fromLocal8Bit(asked))))
            DiagnosticLog::TurnOff();
    }
    // A fatal signal's report names the log as it is now.
    FatalSignals::Refresh();
}

void DiagnosticsSwitch::Follow(SettingsStore& store, const std::optional<QString>& folder) {
    Apply(store.Current().Diagnostics, folder);
    // The store is also the context object, so the connection ends with it and the captured
    // reference is not used afterwards.
    QObject::connect(&store, &SettingsStore::Changed, &store,
                     [&store, folder] { Apply(store.Current().Diagnostics, folder); });
}

}  // namespace Tarvelin::Desktop
