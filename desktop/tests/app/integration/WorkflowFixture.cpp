#include "WorkflowFixture.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleChoicesViewModel.h"
#include "sql/SqlService.h"

namespace Tarvelin::Obscuron::Desktop::Testing {

const QString WorkflowFixture::User = QStringLiteral("app");
const QString WorkflowFixture::Password = QStringLiteral("S3cret!pw");

QCoro::Task<std::optional<Services::SqlPasswordAnswer>> FakeWindows::AskPasswordAsync(QString server, QString userName,
                                                                                      std::optional<QString> problem) {
    asked.push_back({server, userName, problem});
    if (answers.empty()) co_return std::nullopt;
    std::optional<Services::SqlPasswordAnswer> answer = answers.front();
    answers.pop_front();
    co_return answer;
}

QCoro::Task<> FakeWindows::ShowScrambleAsync(ViewModels::ScrambleChoicesViewModel& model) {
    ++scrambleWindows;
    if (onScramble) onScramble(model);
    co_return;
}

void WorkflowFixture::SetUp() {
    ASSERT_TRUE(dir.isValid());
    previousLocale = QLocale();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    StandIn::StandInOptions options;
    options.Certificate = StandIn::TestCertificates::Shared().Trusted;
    options.Logins = {{User, Password, QStringLiteral("master")}};
    server = std::make_unique<StandIn::StandInServer>(options);
    for (const char* name : {"Shop", "Crm", "Archive"}) server->Database().CreateDatabase(QString::fromLatin1(name));
    server->Database().CreateDatabase(QStringLiteral("Offline"), false);
    server->Start();

    passwords = std::make_unique<Sql::SqlPasswords>(secrets);
    settings = std::make_unique<Tarvelin::Desktop::SettingsStore>(dir.filePath(QStringLiteral("desktop.json")));
    store = std::make_unique<Services::ScrambleStore>(dir.filePath(QStringLiteral("obscuron-desktop.json")));
    services = std::make_unique<Services::ObscuronServices>(Services::ObscuronServices::Parts{
        .SqlFactory = Services::ObscuronServices::SqlServices(*passwords),
        .Credential = [](std::stop_token) -> std::shared_ptr<Core::Identity::TokenCredential> { return nullptr; },
        .Settings = settings.get(),
        .Store = store.get(),
        .Dialogs = &dialogs,
        .Windows = &windows,
        .Passwords = passwords.get(),
    });
}

void WorkflowFixture::TearDown() {
    if (server) server->Stop();
    QLocale::setDefault(previousLocale);
}

QString WorkflowFixture::Server() const { return QStringLiteral("127.0.0.1,") + QString::number(server->Port()); }

Sql::SqlTarget WorkflowFixture::Target(const QString& database) const {
    return Sql::SqlTarget{Server(), database, Sql::SqlSignIn::SqlLogin, true, User};
}

void WorkflowFixture::CachePassword() { passwords->Set(Server(), User, Password, false); }

bool WorkflowFixture::WaitFor(const std::function<bool()>& condition, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

}  // namespace Tarvelin::Obscuron::Desktop::Testing
