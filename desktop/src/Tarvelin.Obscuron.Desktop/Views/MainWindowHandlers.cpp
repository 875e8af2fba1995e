/*
 * Opens the about and settings windows on calls from QML. Both handlers do their synchronous work
 * inside Guard::Run and pass a small coroutine to Guard::Detach, which carries on after the
 * handler has returned.
 */
#include "Tarvelin.Obscuron.Desktop/Views/MainWindowHandlers.h"

#include "desktop-shell/AboutModel.h"
#include "desktop-shell/Guard.h"
#include "desktop-shell/SettingsStore.h"
#include "desktop-shell/Views/SettingsDialog.h"
#include "desktop-shell/Views/Windows.h"

#include <QQuickWindow>

namespace Tarvelin::Obscuron::Desktop::Views {
namespace {

using Tarvelin::Desktop::Guard;
using Tarvelin::Desktop::Windows;

// A plain function, because its parameters are copied into the coroutine frame; a coroutine
// lambda's captures would die with the lambda when the handler returns.
QCoro::Task<> ShowAsync(QQuickWindow* window, QWindow* owner) { co_await Windows::ShowModalAsync(window, owner); }

QCoro::Task<> ShowSettingsAsync(Tarvelin::Desktop::SettingsStore* store, QWindow* owner) {
    co_await Tarvelin::Desktop::SettingsDialog::ShowAsync(*store, owner);
}

}  // namespace

MainWindowHandlers::MainWindowHandlers(QObject* parent) : QObject(parent) {}

QString MainWindowHandlers::AboutNote() {
    return QStringLiteral(
        "Tarvelin signs in as you: your Tarvelin account for Azure SQL, or your Windows account for SQL Server on "
        "your network. A SQL login's password is kept only in the system's secure store, and only if you ask.");
}

void MainWindowHandlers::showAbout(QQuickWindow* owner) {
    Guard::Run([owner] {
        auto* model = new Tarvelin::Desktop::AboutModel(QStringLiteral("Tarvelin SQL Obscuron"), AboutNote());
        QQuickWindow* window = nullptr;
        // Nothing owns the model until the window exists, so if Create throws it is deleted here
        // before the error goes on to Guard::Run.
        try {
            window = Windows::Create(QStringLiteral("Tarvelin.Desktop"), QStringLiteral("AboutWindow"),
                                     {{QStringLiteral("model"), QVariant::fromValue(model)}});
        } catch (...) {
            delete model;
            throw;
        }
        // From here the window owns the model, and deleting the window deletes both.
        model->setParent(window);
        Guard::Detach(ShowAsync(window, owner));
    });
}

void MainWindowHandlers::showSettings(QQuickWindow* owner, QObject* settings) {
    Guard::Run([owner, settings] {
        // The cast gives null for a null pointer and for an object of another type, so both open
        // nothing.
        if (auto* store = qobject_cast<Tarvelin::Desktop::SettingsStore*>(settings))
            Guard::Detach(ShowSettingsAsync(store, owner));
    });
}

}  // namespace Tarvelin::Obscuron::Desktop::Views
