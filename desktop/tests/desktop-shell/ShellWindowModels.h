#pragma once

#include "desktop-shell/AccountViewModel.h"
#include "desktop-shell/SettingsStore.h"
#include "desktop-shell/SettingsViewModel.h"

#include "base/Error.h"

#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace Tarvelin::Desktop::Testing {

// A sign-in service with nobody signed in and no browser: for windows that need an account.
class NoSignIn : public Core::Identity::ISignInService {
public:
    std::shared_ptr<Core::Identity::TokenCredential> GetCredentialAsync(bool, std::stop_token) override {
        throw Core::Identity::SignInRequiredException();
    }
    // Held open while `holding` is set, as a browser sign-in waits for the user.
    Core::Identity::SignInAccount SignInAsync(std::stop_token stop) override {
        ++browserSignIns;
        while (holding && !stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (stop.stop_requested()) throw OperationCancelledError(QStringLiteral("The sign-in was cancelled."));
        return account.value_or(Core::Identity::SignInAccount{});
    }
    std::optional<Core::Identity::SignInAccount> GetAccountAsync(std::stop_token) override { return account; }
    bool SignOut() override {
        account.reset();
        return true;
    }

    std::optional<Core::Identity::SignInAccount> account;
    std::atomic<bool> holding = false;
    std::atomic<int> browserSignIns = 0;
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
