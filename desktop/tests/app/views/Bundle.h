#pragma once

#include "Tarvelin.Obscuron.Desktop/Services/ObscuronServices.h"
#include "Tarvelin.Obscuron.Desktop/Services/ScrambleStore.h"
#include "Tarvelin.Obscuron.Desktop/Views/ObscuronWindows.h"
#include "desktop-shell/SettingsStore.h"
#include "sql/FakeSecretStore.h"
#include "sql/SqlPasswords.h"

#include <QTemporaryDir>
#include <QWindow>

#include <functional>
#include <memory>

namespace Tarvelin::Obscuron::Desktop::Testing {

// A services bundle with the real window service over the given owner, files in a temporary
// folder, passwords in memory, and SQL services from the given factory (default: none made).
struct Bundle {
    explicit Bundle(
        std::function<QWindow*()> owner,
        Services::ObscuronServices::SqlServiceFactory factory = [](auto) { return nullptr; })
        : passwords(std::make_shared<Sql::Testing::FakeSecretStore>()),
          settings(dir.filePath(QStringLiteral("desktop.json"))),
          store(dir.filePath(QStringLiteral("obscuron-desktop.json"))),
          windows(std::move(owner)),
          services(Services::ObscuronServices::Parts{
              .SqlFactory = std::move(factory),
              .Credential = [](std::stop_token) { return nullptr; },
              .Settings = &settings,
              .Store = &store,
              .Windows = &windows,
              .Passwords = &passwords,
          }) {}

    QTemporaryDir dir;
    Sql::SqlPasswords passwords;
    Tarvelin::Desktop::SettingsStore settings;
    Services::ScrambleStore store;
    Views::ObscuronWindows windows;
    Services::ObscuronServices services;
};

}  // namespace Tarvelin::Obscuron::Desktop::Testing
