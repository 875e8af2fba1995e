#include "Tarvelin.Obscuron.Desktop/App/App.h"

#include "Tarvelin.Obscuron.Desktop/Services/ObscuronServices.h"
#include "Tarvelin.Obscuron.Desktop/Services/ScrambleStore.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/MainViewModel.h"
#include "Tarvelin.Obscuron.Desktop/Views/ObscuronWindows.h"
#include "Tarvelin.Obscuron.Desktop/Views/Placement.h"
#include "assistant/AssistantSecrets.h"
#include "assistant/AssistantService.h"
#include "assistant/AssistantSettingsStore.h"
#include "core/Identity/OsSecretStore.h"
#include "core/Identity/SignInService.h"
#include "core/TarvelinPaths.h"
#include "desktop-shell/AccountViewModel.h"
#include "desktop-shell/DiagnosticsSwitch.h"
#include "desktop-shell/SettingsStore.h"
#include "desktop-shell/ThemeSwitcher.h"
#include "desktop-shell/Views/CrashHandler.h"
#include "desktop-shell/Views/DesktopPlatform.h"
#include "desktop-shell/Views/DialogService.h"
#include "desktop-shell/Views/MenuKeys.h"
#include "desktop-shell/Views/Windows.h"
#include "sql/SqlPasswords.h"

#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

namespace Tarvelin::Obscuron::Desktop {
namespace {

using Tarvelin::Desktop::Windows;

QString AppFile(const QString& name) { return QDir(Core::TarvelinPaths::AppDataFolder()).filePath(name); }

}  // namespace

App::App(QQmlEngine* engine, std::shared_ptr<Assistant::IAssistantProvider> assistantProvider)
    : engine_(engine), assistantProvider_(std::move(assistantProvider)) {}

App::~App() {
    if (mainWindow_) {
        Windows::SetMainWindow(nullptr);
        delete mainWindow_.data();
    }
    // The main view model before the services it was built over.
    main_.reset();
}

bool App::OnFrameworkInitializationCompleted() {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application) return false;
    if (!engine_) {
        ownEngine_ = std::make_unique<QQmlEngine>();
        Tarvelin::Desktop::DesktopPlatform::PrepareEngine(*ownEngine_);
        engine_ = ownEngine_.get();
    }
    Windows::SetEngine(engine_);

    // Crash handling first, so even a settings file that cannot be read is reported.
    Tarvelin::Desktop::CrashHandler::Attach(ApplicationName());
    settings_ = std::make_unique<Tarvelin::Desktop::SettingsStore>(AppFile(QStringLiteral("desktop.json")));
    Tarvelin::Desktop::ThemeSwitcher::Follow(*settings_);
    Tarvelin::Desktop::DiagnosticsSwitch::Follow(*settings_);

    // The browser never opens by itself: only the account menu's Sign in opens it.
    auto signIn = std::make_shared<Core::Identity::SignInService>(AppFile(QStringLiteral("account.json")), false);
    account_ = std::make_unique<Tarvelin::Desktop::AccountViewModel>(signIn, *settings_);
    store_ = std::make_unique<Services::ScrambleStore>(AppFile(QStringLiteral("obscuron-desktop.json")));

    Sql::SqlPasswords& passwords = Sql::SqlPasswords::Shared();
    Services::ObscuronServices::SqlServiceFactory sqlFactory = Services::ObscuronServices::SqlServices(passwords);

    // Each service keeps its own copy of the owner rule: the most recently opened window still
    // open, else the main window, else none.
    dialogs_ = std::make_unique<Tarvelin::Desktop::DialogService>(&Windows::Owner);
    windows_ = std::make_unique<Views::ObscuronWindows>(&Windows::Owner);

    // A secret store of its own over the same keyring the SQL passwords use.
    assistant_ = std::make_unique<Assistant::AssistantService>(
        Assistant::AssistantSettingsStore(AppFile(QStringLiteral("assistant.json"))),
        Assistant::AssistantSecrets(std::make_shared<Core::Identity::OsSecretStore>()), assistantProvider_);

    services_ = std::make_unique<Services::ObscuronServices>(Services::ObscuronServices::Parts{
        .SqlFactory = std::move(sqlFactory),
        .Account = account_.get(),
        .Assistant = assistant_.get(),
        .Settings = settings_.get(),
        .Store = store_.get(),
        .Dialogs = dialogs_.get(),
        .Windows = windows_.get(),
        .Passwords = &passwords,
    });

    // Loads the list of saved scrambles and builds the assistant's view model.
    main_ = std::make_unique<ViewModels::MainViewModel>(*services_);

    mainWindow_ = Windows::Create(QStringLiteral("Tarvelin.Obscuron.Desktop"), QStringLiteral("MainWindow"),
                                  {{QStringLiteral("model"), QVariant::fromValue<QObject*>(main_.get())},
                                   {QStringLiteral("account"), QVariant::fromValue(account_.get())},
                                   {QStringLiteral("settings"), QVariant::fromValue<QObject*>(settings_.get())}});
    Tarvelin::Desktop::MenuKeys::Attach(mainWindow_);
    Windows::SetMainWindow(mainWindow_);
    // Centred, and no larger than the screen's working area (with the frame) on small screens.
    Views::Placement::PlaceFirst(mainWindow_);
    mainWindow_->show();

    // The account refresh, after the composition root has returned and the main window is set
    // up; its failure shows as the account's error text, never as a failure of the start-up.
    QTimer::singleShot(0, application, [main = QPointer<ViewModels::MainViewModel>(main_.get())] {
        if (main) main->start();
    });
    return true;
}

}  // namespace Tarvelin::Obscuron::Desktop
