/*
 * Gives the workflow its SQL services and scramblers, and sees to it that SQL logins have a
 * password. A SQL service is built per request by the factory in the parts, with a credential
 * fetched beforehand when a target signs in through Entra. Passwords take a separate path:
 * EnsurePasswordsAsync prompts for the missing ones and puts them into the same cache that the
 * factory from SqlServices hands to each service. Whoever connects with a SQL login therefore
 * ensures the passwords first and asks for the service afterwards.
 */
#include "Tarvelin.Obscuron.Desktop/Services/ObscuronServices.h"

#include "base/Error.h"
#include "base/RecordText.h"
#include "base/Text.h"
#include "core/Identity/SecureStoreUnavailableException.h"
#include "desktop-shell/AccountViewModel.h"
#include "desktop-shell/SettingsStore.h"
#include "desktop-shell/Worker.h"
#include "sql/SqlService.h"

#include <QSet>

#include <algorithm>

namespace Tarvelin::Obscuron::Desktop::Services {
namespace {

using Sql::SqlSignIn;
using Sql::SqlTarget;

// Whether the failure is the secret store being out of reach, as SqlPasswords reports it.
bool StoreUnreachable(const InvalidOperationError& error) {
    // Rethrowing is how the type held by an exception_ptr is learned, and rethrowing a null one is
    // undefined, so an error without a cause is answered here.
    if (!error.Inner()) return false;
    try {
        std::rethrow_exception(error.Inner());
    } catch (const Core::Identity::SecureStoreUnavailableException&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

QString EnsuredPasswords::ToString() const {
    return RecordText(u"EnsuredPasswords").Field(u"Given", Given).Field(u"NotRemembered", NotRemembered).Done();
}

// The parts hold plain pointers to objects owned elsewhere, which must outlive this bundle. A
// missing required part throws here rather than at first use.
ObscuronServices::ObscuronServices(Parts parts) : parts_(std::move(parts)) {
    const auto require = [](bool present, const char* name) {
        if (!present) throw ArgumentNullError(QStringLiteral("The services bundle needs its ") + QLatin1String(name) + u'.');
    };
    // A credential source given explicitly wins over the account. This default must be filled in
    // before the checks below, which would otherwise refuse a bundle that has just an account.
    if (!parts_.Credential && parts_.Account) {
        parts_.Credential = [account = parts_.Account](std::stop_token stop) { return account->GetCredentialAsync(stop); };
    }
    require(static_cast<bool>(parts_.SqlFactory), "SQL service factory");
    require(static_cast<bool>(parts_.Credential), "credential source");
    require(parts_.Settings, "settings store");
    require(parts_.Store, "saved-scrambles store");
    require(parts_.Windows, "window service");
    require(parts_.Passwords, "password cache");
}

ObscuronServices::SqlServiceFactory ObscuronServices::SqlServices(Sql::SqlPasswords& passwords) {
    // The factory keeps a reference to the cache, so the cache must outlive the factory and its
    // copies.
    return [&passwords](std::shared_ptr<Core::Identity::TokenCredential> credential) -> std::shared_ptr<Sql::ISqlService> {
        return std::make_shared<Sql::SqlService>(std::move(credential), passwords);
    };
}

std::optional<QString> ObscuronServices::TenantId() const { return parts_.Settings->Current().TenantId; }

QCoro::Task<std::shared_ptr<Sql::ISqlService>> ObscuronServices::GetSqlServiceAsync(std::vector<SqlTarget> targets,
                                                                                    std::stop_token stop) {
    // One Entra target is enough: Windows plus Entra gives true, while an empty list gives false
    // and no credential is fetched.
    const bool needsEntra = std::any_of(targets.begin(), targets.end(),
                                        [](const SqlTarget& target) { return target.SignIn == SqlSignIn::Entra; });
    co_return co_await GetSqlServiceAsync(needsEntra, std::move(stop));
}

QCoro::Task<std::shared_ptr<Sql::ISqlService>> ObscuronServices::GetSqlServiceAsync(bool needsEntra,
                                                                                    std::stop_token stop) {
    // Stopped while it waited for a password, say: what it is for must not start now.
    ThrowIfCancelled(stop);
    // Without an Entra target the account is never asked, so Windows and SQL logins work while
    // signed out.
    if (!needsEntra) co_return parts_.SqlFactory(nullptr);
    // The account's gate may be held for minutes by a browser sign-in, so the wait is a worker's.
    auto fetch = [source = parts_.Credential, stop] { return source(stop); };
    std::shared_ptr<Core::Identity::TokenCredential> credential =
        co_await Tarvelin::Desktop::Worker::Run(std::move(fetch));
    co_return parts_.SqlFactory(std::move(credential));
}

QCoro::Task<std::shared_ptr<ObscuronService>> ObscuronServices::CreateScramblerAsync(SqlTarget target,
                                                                                     std::stop_token stop) {
    std::shared_ptr<Sql::ISqlService> sql = co_await GetSqlServiceAsync(target.SignIn == SqlSignIn::Entra, std::move(stop));
    co_return std::make_shared<ObscuronService>(std::move(sql));
}

QCoro::Task<EnsuredPasswords> ObscuronServices::EnsurePasswordsAsync(std::vector<SqlTarget> targets,
                                                                     std::optional<QString> problem) {
    // Server and user name of each SQL login, trimmed, the first of each kind in target order.
    std::vector<std::pair<QString, QString>> logins;
    QSet<QString> seen;
    for (const SqlTarget& target : targets) {
        if (target.SignIn != SqlSignIn::SqlLogin || !target.UserName || Text::IsNullOrWhiteSpace(*target.UserName)) continue;
        // A target without a server cannot connect at all; its own error says so later.
        if (Text::IsNullOrWhiteSpace(target.Server)) continue;
        const QString server = Text::Trim(target.Server);
        const QString userName = Text::Trim(*target.UserName);
        // Duplicates are found regardless of case and outer spaces: "SRV1" with "Sa" and "srv1 "
        // with "sa" both give "srv1|sa", so the user is asked once, with the first spelling.
        const QString key = Text::ToLowerInvariant(server) + u'|' + Text::ToLowerInvariant(userName);
        if (seen.contains(key)) continue;
        seen.insert(key);
        logins.emplace_back(server, userName);
    }

    EnsuredPasswords result;
    for (const auto& [server, userName] : logins) {
        if (parts_.Passwords->Get(server, userName)) continue;
        const std::optional<SqlPasswordAnswer> answer = co_await parts_.Windows->AskPasswordAsync(server, userName, problem);
        // Cancelling ends the whole run before Given is set. Passwords answered earlier in the
        // loop stay in the cache, and a message already noted still goes back.
        if (!answer) co_return result;
        const std::optional<QString> notRemembered = RememberPassword(server, userName, answer->Password, answer->Remember);
        // The first message is kept; later ones are dropped.
        if (notRemembered && !result.NotRemembered) result.NotRemembered = notRemembered;
    }
    result.Given = true;
    co_return result;
}

std::optional<QString> ObscuronServices::RememberPassword(const QString& server, const QString& userName,
                                                          const QString& password, bool remember) {
    try {
        parts_.Passwords->Set(server, userName, password, remember);
    } catch (const InvalidOperationError& error) {
        // An unreachable store becomes text for the caller, so the remaining logins are still
        // asked; other failures propagate.
        if (!StoreUnreachable(error)) throw;
        return error.Message();
    }
    return std::nullopt;
}

QString ObscuronServices::Describe(const SqlTarget& target) {
    QStringList parts;
    if (target.SignIn == SqlSignIn::Windows) parts << QStringLiteral("Windows sign-in");
    if (target.SignIn == SqlSignIn::SqlLogin) parts << QStringLiteral("SQL login ") + target.UserName.value_or(QString());
    if (target.TrustServerCertificate) parts << QStringLiteral("trusts its certificate");
    if (parts.isEmpty()) return target.Server;
    // For example "srv1, SQL login sa, trusts its certificate". Entra adds no words of its own.
    return target.Server + QStringLiteral(", ") + parts.join(QStringLiteral(", "));
}

}  // namespace Tarvelin::Obscuron::Desktop::Services
