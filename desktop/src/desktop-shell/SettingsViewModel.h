#pragma once

#include "desktop-shell/FilePicker.h"
#include "desktop-shell/ViewModelBase.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

namespace Tarvelin::Desktop {

class Command;
class SettingsStore;

// The settings window's edits of the five shared settings. Filled from the store's current
// settings when made; nothing reaches the store until Save, which checks the rules file, trims,
// saves (so theme, log and account follow at once) and raises saved. UI thread only.
class SettingsViewModel : public ViewModelBase {
    Q_OBJECT
    Q_PROPERTY(QString tenantId READ TenantId WRITE SetTenantId NOTIFY tenantIdChanged)
    Q_PROPERTY(QString rulesFile READ RulesFile WRITE SetRulesFile NOTIFY rulesFileChanged)
    Q_PROPERTY(bool useAzureCli READ UseAzureCli WRITE SetUseAzureCli NOTIFY useAzureCliChanged)
    Q_PROPERTY(int themeIndex READ ThemeIndex WRITE SetThemeIndex NOTIFY themeIndexChanged)
    Q_PROPERTY(bool diagnostics READ Diagnostics WRITE SetDiagnostics NOTIFY diagnosticsChanged)
    Q_PROPERTY(QString error READ ErrorLine NOTIFY errorChanged)
    Q_PROPERTY(QStringList themeNames READ ThemeNames CONSTANT)
    Q_PROPERTY(QString logsFolder READ LogsFolder CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::Command* saveCommand READ SaveCommand CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::Command* openLogsFolderCommand READ OpenLogsFolderCommand CONSTANT)

public:
    // The store must outlive the view model.
    explicit SettingsViewModel(SettingsStore& store, QObject* parent = nullptr);

    const QString& TenantId() const { return tenantId_; }
    void SetTenantId(const QString& value);
    const QString& RulesFile() const { return rulesFile_; }
    void SetRulesFile(const QString& value);
    bool UseAzureCli() const { return useAzureCli_; }
    void SetUseAzureCli(bool value);
    // The position in ThemeNames; -1 when the stored theme is none of them.
    int ThemeIndex() const { return themeIndex_; }
    void SetThemeIndex(int value);
    bool Diagnostics() const { return diagnostics_; }
    void SetDiagnostics(bool value);
    const std::optional<QString>& Error() const { return error_; }

    // "Light", "Dark", "System", in that order.
    static QStringList ThemeNames();
    // The application folder's "logs".
    static QString LogsFolder();

    // Checks, makes and saves the settings; see the class comment. A rules path that names no
    // file, or a write that fails, sets Error and saves nothing. Other failures propagate.
    void Save();

    // The rules-file picker's answer: a local file fills RulesFile; anything else changes nothing.
    Q_INVOKABLE void ChooseRulesFile(const QUrl& file);

    // What the rules-file picker asks for: a .json file to open.
    static FileRequest RulesFileRequest();

    // Asks the file picker (FilePicker) for a rules file, shown over the owner; the chosen file
    // fills RulesFile, a cancel changes nothing. The window's Browse starts it.
    QCoro::Task<> BrowseRulesFileAsync(QWindow* owner);
    Q_INVOKABLE void browseRulesFile(QWindow* owner);

    Command* SaveCommand() const { return save_; }
    Command* OpenLogsFolderCommand() const { return openLogs_; }

signals:
    void tenantIdChanged();
    void rulesFileChanged();
    void useAzureCliChanged();
    void themeIndexChanged();
    void diagnosticsChanged();
    void errorChanged();
    // After a successful save; the window closes.
    void saved();

private:
    void SetError(std::optional<QString> error);
    QString ErrorLine() const { return error_.value_or(QString()); }

    SettingsStore& store_;
    QString tenantId_;
    QString rulesFile_;
    bool useAzureCli_ = false;
    int themeIndex_ = -1;
    bool diagnostics_ = false;
    std::optional<QString> error_;
    Command* save_;
    Command* openLogs_;
};

}  // namespace Tarvelin::Desktop
