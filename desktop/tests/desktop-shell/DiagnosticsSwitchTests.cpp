/*
 * Checks how saved settings and an environment variable together switch the process-wide
 * diagnostic log. One test ties a settings store to the switch with Follow and then only saves;
 * the other calls Apply directly. Both read the outcome from the static DiagnosticLog and end by
 * expecting it off.
 */
#include "desktop-shell/DiagnosticsSwitch.h"

#include "core/Diagnostics/DiagnosticLog.h"
#include "desktop-shell/SettingsStore.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>

namespace {

using namespace Tarvelin::Desktop;
using Tarvelin::Core::Diagnostics::DiagnosticLog;

DesktopSettings WithDiagnostics(bool on) {
    DesktopSettings s;
    s.Diagnostics = on;
    return s;
}

TEST(DiagnosticsSwitch, FollowsTheSettingAndKeepsOneLogAcrossSaves) {
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("desktop.json")));
    const QString logs = dir.filePath(QStringLiteral("logs"));
    DiagnosticsSwitch::Follow(store, logs);
    EXPECT_FALSE(DiagnosticLog::IsOn());

    store.Save(WithDiagnostics(true));
    ASSERT_TRUE(DiagnosticLog::IsOn());
    const std::optional<QString> first = DiagnosticLog::FilePath();
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->startsWith(logs));
    // An equal save is announced too, so the switch runs again and must not start a second file.
    store.Save(WithDiagnostics(true));
    EXPECT_EQ(DiagnosticLog::FilePath(), first) << "the same log goes on";

    store.Save(WithDiagnostics(false));
    EXPECT_FALSE(DiagnosticLog::IsOn());
}

TEST(DiagnosticsSwitch, TheEnvironmentKeepsTheLogOnWhenTheSettingTurnsOff) {
    QTemporaryDir dir;
    ::setenv("TARVELIN_DIAGNOSTICS", " Yes ", 1);
    DiagnosticsSwitch::Apply(true, dir.path());
    // The padded, mixed-case value must count as on and outweigh the false passed here.
    DiagnosticsSwitch::Apply(false, dir.path());
    EXPECT_TRUE(DiagnosticLog::IsOn());
    ::unsetenv("TARVELIN_DIAGNOSTICS");
    DiagnosticsSwitch::Apply(false, dir.path());
    EXPECT_FALSE(DiagnosticLog::IsOn());
}

}  // namespace
