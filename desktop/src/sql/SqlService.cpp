/*
 * Turns a SqlTarget into what opening a connection needs: the settings and, for a SQL login, a
 * separate credential filled from the password memory. Describe words the same target for log
 * lines.
 */
#include "sql/SqlService.h"

#include "base/Error.h"
#include "base/Text.h"
#include "sql/SqlArguments.h"
#include "sql/SqlPasswordRequiredException.h"

namespace Tarvelin::Sql {

SqlConnectionString SqlService::BuildConnectionString(const SqlTarget& target) {
    Detail::RequireText(target.Server, "Target.Server");
    Detail::RequireText(target.Database, "Target.Database");
    SqlConnectionString settings;
    settings.DataSource = Text::Trim(target.Server);
    settings.InitialCatalog = Text::Trim(target.Database);
    settings.Encrypt = true;
    settings.TrustServerCertificate = target.TrustServerCertificate;
    settings.IntegratedSecurity = target.SignIn == SqlSignIn::Windows;
    settings.ApplicationName = QStringLiteral("Tarvelin");
    settings.ConnectTimeout = 60;
    return settings;
}

SqlLoginCredential SqlService::CreateLoginCredential(const SqlTarget& target, SqlPasswords& passwords) {
    if (!target.UserName || Text::IsNullOrWhiteSpace(*target.UserName)) {
        throw ArgumentError(Detail::WithParameter(QStringLiteral("A SQL login needs a user name."), "Target"));
    }
    // The texts go in untrimmed because SqlPasswords::Key normalizes them itself; the credential
    // and the exception carry trimmed copies.
    std::optional<QString> password = passwords.Get(target.Server, *target.UserName);
    if (!password) {
        // The false says that no password is known; OpenAsync passes true when the server refused
        // one.
        throw SqlPasswordRequiredException(Text::Trim(target.Server), Text::Trim(*target.UserName), false);
    }
    return SqlLoginCredential(Text::Trim(*target.UserName), std::move(*password));
}

QString SqlService::Describe(const SqlTarget& target) {
    QString words;
    switch (target.SignIn) {
        case SqlSignIn::SqlLogin: words = QStringLiteral("a SQL login"); break;
        case SqlSignIn::Windows: words = QStringLiteral("Windows sign-in"); break;
        // Covers Entra and also a number outside the enum, so words is never left empty.
        default: words = QStringLiteral("Entra"); break;
    }
    QString text = target.Database + QStringLiteral(" on ") + target.Server + QStringLiteral(" with ") + words;
    if (target.TrustServerCertificate) text += QStringLiteral(", trusting its certificate");
    return text;
}

}  // namespace Tarvelin::Sql
