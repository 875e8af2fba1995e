#pragma once

#include "desktop-shell/AccountViewModel.h"
#include "desktop-shell/SettingsStore.h"
#include "desktop-shell/SettingsViewModel.h"

#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace Tarvelin::Desktop::Testing {

// A sign-in service with nobody signed in and no browser: for windows that need an account.
class NoSignIn : public Core::Identity::ISignInService {
public:
    std::shared_ptr<Core::Identity::TokenCredential> GetCredentialAsync(bool, std::stop_token) override {
        throw Core::Identity::SignInRequiredException();
    }
    Core::Identity::SignInAccount SignInAsync(std::stop_token) override { return account.value_or(Core::Identity::SignInAccount{}); }
    std::optional<Core::Identity::SignInAccount> GetAccountAsync(std::stop_token) override { return account; }
    bool SignOut() override {
        account.reset();
        return true;
    }

    std::optional<Core::Identity::SignInAccount> account;
};

// The account and settings view models over a settings file in a folder of their own.
struct ShellWindowModels {
    ShellWindowModels()
        : store(std::make_unique<SettingsStore>(folder.filePath(QStringLiteral("desktop.json")))),
          signIn(std::make_shared<NoSignIn>()),
          account(std::make_unique<AccountViewModel>(signIn, *store)),
          settings(std::make_unique<SettingsViewModel>(*store)) {}

    QTemporaryDir folder;
    std::unique_ptr<SettingsStore> store;
    std::shared_ptr<NoSignIn> signIn;
    std::unique_ptr<AccountViewModel> account;
    std::unique_ptr<SettingsViewModel> settings;
};

}  // namespace Tarvelin::Desktop::Testing
