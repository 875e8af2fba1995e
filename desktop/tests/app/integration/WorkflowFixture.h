#pragma once

#include "AwaitTask.h"

#include "Tarvelin.Obscuron.Desktop/Services/IObscuronWindows.h"
#include "Tarvelin.Obscuron.Desktop/Services/ObscuronServices.h"
#include "Tarvelin.Obscuron.Desktop/Services/ScrambleStore.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleViewModel.h"
#include "desktop-shell/IDialogService.h"
#include "desktop-shell/SettingsStore.h"
#include "sql-server-stand-in/StandInServer.h"
#include "sql/FakeSecretStore.h"
#include "sql/SqlPasswords.h"
#include "sql/SqlTarget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QTemporaryDir>
#include <QThread>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace Tarvelin::Obscuron::Desktop::Testing {

// The window service as a test drives it: password answers and confirmations queued in advance,
// every request recorded.
class FakeWindows : public Services::IObscuronWindows {
public:
    struct Asked {
        QString Server;
        QString UserName;
        std::optional<QString> Problem;
    };

    QCoro::Task<> ShowPickDatabaseAsync(ViewModels::PickDatabaseViewModel&) override { co_return; }
    QCoro::Task<std::optional<Services::SqlPasswordAnswer>> AskPasswordAsync(QString server, QString userName,
                                                                             std::optional<QString> problem) override;
    // Runs onScramble with the model (a test ticks and types there, as the user would), then
    // closes the window.
    QCoro::Task<> ShowScrambleAsync(ViewModels::ScrambleChoicesViewModel& model) override;
    QCoro::Task<std::optional<QString>> PickProjectAsync() override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> PickSaveProjectAsync(QString) override { co_return std::nullopt; }

    std::deque<std::optional<Services::SqlPasswordAnswer>> answers;  // none: the user cancels
    // When set, the password window stays open until this ends.
    std::function<QCoro::Task<>()> answering;
    std::vector<Asked> asked;
    std::function<void(ViewModels::ScrambleChoicesViewModel&)> onScramble;
    int scrambleWindows = 0;
};

// Yes/no questions answered from a queue (empty: no).
class FakeDialogs : public Tarvelin::Desktop::IDialogService {
public:
    QCoro::Task<bool> ConfirmAsync(QString question, QString detail) override {
        questions.push_back({question, detail});
        if (answers.empty()) co_return false;
        const bool answer = answers.front();
        answers.pop_front();
        co_return answer;
    }

    std::deque<bool> answers;
    std::vector<std::pair<QString, QString>> questions;
};

// A stand-in holding a few databases, reached as the application reaches it: through the
// services bundle and the real SQL service, with the SQL login app. No password is cached at
// the start.
class WorkflowFixture : public ::testing::Test {
protected:
    static const QString User;
    static const QString Password;

    void SetUp() override;
    void TearDown() override;

    // "127.0.0.1,<port>".
    QString Server() const;
    // The database on the stand-in with the SQL login, trusting the test certificate.
    Sql::SqlTarget Target(const QString& database = QStringLiteral("Shop")) const;
    // A services bundle over the fixture's stores, fakes and password cache that opens its SQL
    // services through `factory`.
    std::unique_ptr<Services::ObscuronServices> ServicesWith(Services::ObscuronServices::SqlServiceFactory factory);
    // Caches the right password for the stand-in's login.
    void CachePassword();
    // Fills Shop: Customer (Id, Name, Email) and Person (Id, FirstName, Email, Phone), both
    // personal, and Orders (Id, Total), which is not.
    void FillShop(int people = 20);
    std::vector<StandIn::Row> Rows(const QString& table) const;  // dbo.<table> of Shop
    // Fills Crm with `tables` tables that look personal, dbo.CustomerContact0001 on (Id, Email,
    // Phone), each with `rows` rows; gives their names in order.
    std::vector<QString> FillMany(int tables, int rows = 2);

    // Runs the event loop until the condition holds; false after the time-out.
    static bool WaitFor(const std::function<bool()>& condition, int milliseconds = 10000);
    // Runs the event loop until the plan of the options in effect is on show; false after the
    // time-out.
    static bool Settled(const ViewModels::ScrambleViewModel& model);

    QTemporaryDir dir;
    std::unique_ptr<StandIn::StandInServer> server;
    std::shared_ptr<Sql::Testing::FakeSecretStore> secrets = std::make_shared<Sql::Testing::FakeSecretStore>();
    std::unique_ptr<Sql::SqlPasswords> passwords;
    std::unique_ptr<Tarvelin::Desktop::SettingsStore> settings;
    std::unique_ptr<Services::ScrambleStore> store;
    FakeWindows windows;
    FakeDialogs dialogs;
    std::unique_ptr<Services::ObscuronServices> services;
    QLocale previousLocale;
};

}  // namespace Tarvelin::Obscuron::Desktop::Testing
