#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>

#include <memory>

class QQmlEngine;

namespace Tarvelin::Assistant {
class AssistantService;
class IAssistantProvider;
}  // namespace Tarvelin::Assistant
namespace Tarvelin::Desktop {
class AccountViewModel;
class DialogService;
class SettingsStore;
}  // namespace Tarvelin::Desktop

namespace Tarvelin::Obscuron::Desktop::Services {
class ObscuronServices;
class ScrambleStore;
}  // namespace Tarvelin::Obscuron::Desktop::Services

namespace Tarvelin::Obscuron::Desktop::ViewModels {
class MainViewModel;
}

namespace Tarvelin::Obscuron::Desktop::Views {
class ObscuronWindows;
}

namespace Tarvelin::Obscuron::Desktop {

// The composition root: builds every long-lived object of the application once, in a fixed
// order, wires them together, shows the main window and posts the first piece of work. Holds no
// rule of its own. Everything it builds lives as long as the App. UI thread only.
class App {
public:
    static QString ApplicationName() { return QStringLiteral("Tarvelin SQL Obscuron"); }

    // With no engine the App makes one of its own (and hands it to the window maker); tests give
    // theirs. A provider client, when given, answers the assistant's questions in place of the
    // one the settings name; tests give one that trusts their own certificate authority.
    explicit App(QQmlEngine* engine = nullptr, std::shared_ptr<Assistant::IAssistantProvider> assistantProvider = nullptr);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // The composition root, run once when the toolkit is ready. Without a GUI application it
    // builds nothing, shows nothing and gives false. Catches nothing: a failure in any step ends
    // the start-up (and, uncaught, the program, whose crash handling saves it for the next start).
    bool OnFrameworkInitializationCompleted();

    // What the composition root built; null before it ran.
    QQuickWindow* MainWindow() const { return mainWindow_; }
    Tarvelin::Desktop::SettingsStore* Settings() const { return settings_.get(); }
    Tarvelin::Desktop::AccountViewModel* Account() const { return account_.get(); }
    Services::ScrambleStore* Store() const { return store_.get(); }
    Services::ObscuronServices* Services() const { return services_.get(); }
    Views::ObscuronWindows* Windows() const { return windows_.get(); }
    ViewModels::MainViewModel* Main() const { return main_.get(); }

private:
    QQmlEngine* engine_ = nullptr;
    std::unique_ptr<QQmlEngine> ownEngine_;
    std::shared_ptr<Assistant::IAssistantProvider> assistantProvider_;
    std::unique_ptr<Tarvelin::Desktop::SettingsStore> settings_;
    std::unique_ptr<Tarvelin::Desktop::AccountViewModel> account_;
    std::unique_ptr<Services::ScrambleStore> store_;
    std::unique_ptr<Tarvelin::Desktop::DialogService> dialogs_;
    std::unique_ptr<Views::ObscuronWindows> windows_;
    std::unique_ptr<Assistant::AssistantService> assistant_;
    std::unique_ptr<Services::ObscuronServices> services_;
    std::unique_ptr<ViewModels::MainViewModel> main_;
    QPointer<QQuickWindow> mainWindow_;
};

}  // namespace Tarvelin::Obscuron::Desktop
