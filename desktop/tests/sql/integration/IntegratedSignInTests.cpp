// Windows (integrated) sign-in end to end: a real MIT Kerberos KDC on loopback, the user's ticket
// in a cache of the test's own, and the stand-in accepting through GSSAPI with the keytab of
// the service principal MSSQLSvc/host:port.
#include "SqlStandIn.h"

#include "sql-server-stand-in/TestKdc.h"
#include "tds/Command.h"
#include "tds/TdsErrors.h"

#include <cstdlib>

namespace Tarvelin::Sql::Testing {
namespace {

class IntegratedSignIn : public SqlStandIn {
protected:
    void SetUp() override {
        if (!StandIn::TestKdc::Available()) GTEST_SKIP() << "the MIT Kerberos KDC is not installed (scripts/setup)";
        SqlStandIn::SetUp();
        kdc = std::make_unique<StandIn::TestKdc>();
        kdc->Start();
        kdc->AddUser(QStringLiteral("alice"), QStringLiteral("alice-pw"));
        kdc->AddUser(QStringLiteral("mallory"), QStringLiteral("mallory-pw"));
        spn = QStringLiteral("MSSQLSvc/127.0.0.1:%1").arg(server->Port());
        keytab = kdc->AddService(spn);
        realm = QStringLiteral("@") + QString::fromLatin1(StandIn::TestKdc::Realm);
        server->SetIntegrated({keytab, {{QStringLiteral("alice") + realm, QStringLiteral("TARVELIN\\alice")}}});
        kdc->Use();
    }
    void TearDown() override {
        ::unsetenv("KRB5_CONFIG");
        ::unsetenv("KRB5CCNAME");
        kdc.reset();
        SqlStandIn::TearDown();
    }

    QString LoginName(Tds::Connection& connection) {
        Tds::Command command(connection, QStringLiteral("SELECT SUSER_SNAME()"));
        return std::get<QString>(command.ExecuteScalar());
    }

    std::unique_ptr<StandIn::TestKdc> kdc;
    QString spn;
    QString keytab;
    QString realm;
};

TEST_F(IntegratedSignIn, TheUsersTicketSignsInAsTheMappedLogin) {
    kdc->SignIn(QStringLiteral("alice"), QStringLiteral("alice-pw"));
    auto connection = service.OpenAsync(Target(SqlSignIn::Windows), {});
    ASSERT_TRUE(connection->IsOpen());
    EXPECT_EQ(connection->Database(), QStringLiteral("Shop"));
    EXPECT_EQ(LoginName(*connection), QStringLiteral("TARVELIN\\alice"));
}

TEST_F(IntegratedSignIn, APrincipalWithoutALoginIsRefusedAsSqlServerRefusesIt) {
    kdc->SignIn(QStringLiteral("mallory"), QStringLiteral("mallory-pw"));
    try {
        service.OpenAsync(Target(SqlSignIn::Windows), {});
        FAIL() << "signed in without a login";
    } catch (const Tds::SqlError& e) {
        EXPECT_EQ(e.Number(), 18456);
        EXPECT_EQ(e.Message(), QStringLiteral("Login failed for user 'mallory") + realm + QStringLiteral("'."));
    }
}

TEST_F(IntegratedSignIn, ATicketTheServiceCannotReadGivesTheUntrustedDomainError) {
    kdc->SignIn(QStringLiteral("alice"), QStringLiteral("alice-pw"));
    service.OpenAsync(Target(SqlSignIn::Windows), {});  // the service ticket is now in the cache
    // The service's keys change after the user's ticket for it was issued: the server holds only
    // the new ones and cannot read the ticket.
    server->SetIntegrated({kdc->RekeyService(spn), {{QStringLiteral("alice") + realm, QStringLiteral("TARVELIN\\alice")}}});
    try {
        service.OpenAsync(Target(SqlSignIn::Windows), {});
        FAIL() << "signed in with a ticket the service cannot read";
    } catch (const Tds::SqlError& e) {
        EXPECT_EQ(e.Number(), 18452);
        EXPECT_EQ(e.Message(), QStringLiteral("Login failed. The login is from an untrusted domain and cannot be used with "
                                              "Integrated authentication."));
    }
}

TEST_F(IntegratedSignIn, WithoutATicketNothingIsSentAndTheReasonIsGiven) {
    kdc->SignOut();
    try {
        service.OpenAsync(Target(SqlSignIn::Windows), {});
        FAIL() << "signed in without a ticket";
    } catch (const Tds::ConnectionError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Integrated sign-in failed: "))) << e.Message().toStdString();
    }
    EXPECT_EQ(server->LoginCount(), 0);
}

}  // namespace
}  // namespace Tarvelin::Sql::Testing
