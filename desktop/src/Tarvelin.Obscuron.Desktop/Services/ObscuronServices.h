#pragma once

#include "Tarvelin.Obscuron.Desktop/Services/IObscuronWindows.h"
#include "Tarvelin.Obscuron.Desktop/Services/ScrambleStore.h"
#include "core/Identity/TokenCredential.h"
#include "scrambler/ObscuronService.h"
#include "sql/ISqlService.h"
#include "sql/SqlPasswords.h"
#include "sql/SqlTarget.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace Tarvelin::Assistant {
class AssistantService;
}
namespace Tarvelin::Desktop {
class AccountViewModel;
class IDialogService;
class SettingsStore;
}  // namespace Tarvelin::Desktop

namespace Tarvelin::Obscuron::Desktop::Services {

// What EnsurePasswordsAsync found.
struct EnsuredPasswords {
    bool Given = false;  // every SQL login has a password; false when the user cancelled a prompt
    // Why a password the user asked to remember could not be remembered (it is still used for the
    // rest of the run); for the caller to show.
    std::optional<QString> NotRemembered;

    QString ToString() const;
    friend bool operator==(const EnsuredPasswords&, const EnsuredPasswords&) = default;
};

// The long-lived services the workflow's view models share, set once by the composition root,
// and the few operations several of them need. Lives on the UI thread; the services it hands out
// (SQL service, engine service) are for the workers.
class ObscuronServices {
public:
    // Makes a new SQL service around an Entra credential or none. Called on the UI thread; the
    // service is then used on workers.
    using SqlServiceFactory =
        std::function<std::shared_ptr<Sql::ISqlService>(std::shared_ptr<Core::Identity::TokenCredential>)>;
    // The signed-in account's Entra credential (the account view model's GetCredentialAsync):
    // blocking, run on a worker; failures such as SignInRequiredException reach the caller.
    using CredentialSource = std::function<std::shared_ptr<Core::Identity::TokenCredential>(std::stop_token)>;

    struct Parts {
        SqlServiceFactory SqlFactory;
        // None: the account's GetCredentialAsync. Given: used instead (tests, or another source).
        CredentialSource Credential;
        // The signed-in user and the Entra credential; the main view model shows it.
        Tarvelin::Desktop::AccountViewModel* Account = nullptr;
        Assistant::AssistantService* Assistant = nullptr;  // carried to the main view model only
        Tarvelin::Desktop::SettingsStore* Settings = nullptr;
        ScrambleStore* Store = nullptr;
        Tarvelin::Desktop::IDialogService* Dialogs = nullptr;
        IObscuronWindows* Windows = nullptr;
        Sql::SqlPasswords* Passwords = nullptr;
    };

    // Every part but Assistant, Dialogs and Account is required (ArgumentNullError), the credential
    // source given or taken from Account; they must outlive the bundle.
    explicit ObscuronServices(Parts parts);

    // The one place a SqlService is made: over the given password cache (SqlPasswords::Shared in
    // the application), with the credential the bundle hands it.
    static SqlServiceFactory SqlServices(Sql::SqlPasswords& passwords);

    const SqlServiceFactory& SqlFactory() const { return parts_.SqlFactory; }
    Tarvelin::Desktop::AccountViewModel* Account() const { return parts_.Account; }
    Assistant::AssistantService* Assistant() const { return parts_.Assistant; }
    Tarvelin::Desktop::SettingsStore& Settings() const { return *parts_.Settings; }
    ScrambleStore& Store() const { return *parts_.Store; }
    Tarvelin::Desktop::IDialogService* Dialogs() const { return parts_.Dialogs; }
    IObscuronWindows& Windows() const { return *parts_.Windows; }
    Sql::SqlPasswords& Passwords() const { return *parts_.Passwords; }

    // The tenant id of the current desktop settings, read afresh at each call.
    std::optional<QString> TenantId() const;

    // A new SQL service, with the account's credential when some target signs in with Entra.
    QCoro::Task<std::shared_ptr<Sql::ISqlService>> GetSqlServiceAsync(std::vector<Sql::SqlTarget> targets,
                                                                      std::stop_token stop);
    // A new SQL service. With needsEntra the credential is fetched on a worker (the wait never
    // blocks the UI thread) and handed to the factory; without it no credential is asked for, so
    // no sign-in is needed. Failures of the credential or the factory reach the caller unchanged.
    // A stop already requested throws OperationCancelledError: a stopped call connects nowhere.
    QCoro::Task<std::shared_ptr<Sql::ISqlService>> GetSqlServiceAsync(bool needsEntra, std::stop_token stop);
    // A new engine service over a new SQL service for the target; one per read, preview and scramble.
    QCoro::Task<std::shared_ptr<ObscuronService>> CreateScramblerAsync(Sql::SqlTarget target, std::stop_token stop);

    // Asks, in the targets' order, for the password of every SQL login that has none, cached or
    // stored; one prompt per server and user name (trimmed, any case). Stops at the first
    // cancelled prompt; passwords given before it stay cached. Runs on the UI thread; failures of
    // a prompt or of storing a password propagate.
    QCoro::Task<EnsuredPasswords> EnsurePasswordsAsync(std::vector<Sql::SqlTarget> targets,
                                                       std::optional<QString> problem);

    // Caches the password, and remembers it in the secret store or removes it from there. When
    // the store cannot be reached the password stays cached and the sentence saying so is
    // returned; none on success. Other failures propagate.
    std::optional<QString> RememberPassword(const QString& server, const QString& userName, const QString& password,
                                            bool remember);

    // One line naming a target: the server, then ", Windows sign-in" or ", SQL login <user>", then
    // ", trusts its certificate" where they apply.
    static QString Describe(const Sql::SqlTarget& target);

private:
    Parts parts_;
};

}  // namespace Tarvelin::Obscuron::Desktop::Services
