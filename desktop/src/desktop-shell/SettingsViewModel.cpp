/*
 * Holds an editable copy of the settings and writes it to the store on request. The constructor
 * copies the store's current values into the fields, the setters change only those fields, and
 * Save builds a fresh DesktopSettings from them, which ends in an error text or the saved signal.
 * Browsing runs as a coroutine whose answer goes through ChooseRulesFile to the same setter the
 * rulesFile property uses.
 */
#include "desktop-shell/SettingsViewModel.h"

#include "base/Error.h"
#include "base/Text.h"
#include "desktop-shell/Command.h"
#include "desktop-shell/Guard.h"
#include "desktop-shell/LogsFolder.h"
#include "desktop-shell/SettingsStore.h"

#include <QFileInfo>
#include <QPointer>

#include <array>

namespace Tarvelin::Desktop {
namespace {

// The themes in the order the list shows them.
constexpr std::array<ThemeChoice, 3> ListedThemes{ThemeChoice::Light, ThemeChoice::Dark, ThemeChoice::System};

int IndexOf(ThemeChoice theme) {
    for (std::size_t i = 0; i < ListedThemes.size(); ++i) {
        if (ListedThemes[i] == theme) return static_cast<int>(i);
    }
    // Reached for a stored number such as 7, which is not in the list.
    return -1;
}

}  // namespace

SettingsViewModel::SettingsViewModel(SettingsStore& store, QObject* parent)
    : ViewModelBase(parent),
      store_(store),
      save_(new Command([this] { Save(); }, {}, this)),
      openLogs_(new Command([] { LogsFolder::Open(); }, {}, this)) {
    // The fields are set directly, so filling them raises no change signals. An absent text
    // becomes an empty one, and Save leaves an empty one out again.
    const DesktopSettings current = store_.Current();
    tenantId_ = current.TenantId.value_or(QString());
    rulesFile_ = current.RulesFile.value_or(QString());
    useAzureCli_ = current.UseAzureCli;
    themeIndex_ = IndexOf(current.Theme);
    diagnostics_ = current.Diagnostics;
}

void SettingsViewModel::SetTenantId(const QString& value) {
    SetProperty(tenantId_, value, &SettingsViewModel::tenantIdChanged);
}

void SettingsViewModel::SetRulesFile(const QString& value) {
    SetProperty(rulesFile_, value, &SettingsViewModel::rulesFileChanged);
}

void SettingsViewModel::SetUseAzureCli(bool value) {
    SetProperty(useAzureCli_, value, &SettingsViewModel::useAzureCliChanged);
}

void SettingsViewModel::SetThemeIndex(int value) {
    SetProperty(themeIndex_, value, &SettingsViewModel::themeIndexChanged);
}

void SettingsViewModel::SetDiagnostics(bool value) {
    SetProperty(diagnostics_, value, &SettingsViewModel::diagnosticsChanged);
}

void SettingsViewModel::SetError(std::optional<QString> error) {
    SetProperty(error_, std::move(error), &SettingsViewModel::errorChanged);
}

QStringList SettingsViewModel::ThemeNames() {
    QStringList names;
    for (ThemeChoice theme : ListedThemes) names << *ThemeName(theme);
    return names;
}

// Name lookup before :: skips functions, so this reaches the class LogsFolder and not the method
// of the same name.
QString SettingsViewModel::LogsFolder() { return LogsFolder::Path(); }

void SettingsViewModel::Save() {
    const QString rules = Text::Trim(rulesFile_);
    // An empty path is allowed and means no rules file; a folder fails the check like a missing
    // path.
    if (!rules.isEmpty() && !QFileInfo(rules).isFile()) {
        SetError(QStringLiteral("Rules file not found: ") + rules);
        return;
    }
    DesktopSettings settings;
    const QString tenant = Text::Trim(tenantId_);
    if (!tenant.isEmpty()) settings.TenantId = tenant;
    if (!rules.isEmpty()) settings.RulesFile = rules;
    settings.UseAzureCli = useAzureCli_;
    // Only 0 to 2 index the list. Both -1 and 3 give System, so saving replaces a stored theme
    // outside the list.
    settings.Theme = themeIndex_ >= 0 && themeIndex_ < static_cast<int>(ListedThemes.size())
                         ? ListedThemes[static_cast<std::size_t>(themeIndex_)]
                         : ThemeChoice::System;
    settings.Diagnostics = diagnostics_;
    try {
        store_.Save(settings);
    } catch (const IoError& e) {
        SetError(QStringLiteral("Could not save the settings: ") + e.Message());
        return;
    }
    emit saved();
}

void SettingsViewModel::ChooseRulesFile(const QUrl& file) {
    if (file.isLocalFile()) SetRulesFile(file.toLocalFile());
}

FileRequest SettingsViewModel::RulesFileRequest() {
    return {.Title = QStringLiteral("Choose a tarvelin.json rules file"), .NameFilters = {QStringLiteral("Rules file (*.json)")}};
}

QCoro::Task<> SettingsViewModel::BrowseRulesFileAsync(QWindow* owner) {
    // Taken before the wait, because afterwards this may dangle and only the pointer can tell.
    const QPointer<SettingsViewModel> self(this);
    const std::optional<QString> path = co_await FilePicker::Current().ChooseAsync(RulesFileRequest(), owner);
    // The window, and this with it, may have closed while the picker was open.
    if (self && path) ChooseRulesFile(QUrl::fromLocalFile(*path));
}

// Nobody awaits the task, so Detach passes an escaped failure to Guard::Report; it would otherwise
// be lost with the dropped task.
void SettingsViewModel::browseRulesFile(QWindow* owner) { Guard::Detach(BrowseRulesFileAsync(owner)); }

}  // namespace Tarvelin::Desktop
