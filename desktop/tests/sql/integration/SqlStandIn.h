#pragma once

#include "sql/FakeSecretStore.h"
#include "sql-server-stand-in/CatalogModel.h"
#include "sql-server-stand-in/StandInServer.h"
#include "sql-server-stand-in/tests/integration/StandInFixture.h"
#include "sql/Schema/DatabaseSchema.h"
#include "sql/SqlPasswords.h"
#include "sql/SqlService.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace Tarvelin::Sql::Testing {

// A stand-in with database Shop (and master), the SQL login app and a service whose password
// memory knows app's password.
class SqlStandIn : public ::testing::Test {
protected:
    static constexpr const char* User = "app";
    static constexpr const char* Password = "S3cret!pw";

    void SetUp() override {
        StandIn::StandInOptions options;
        options.Certificate = StandIn::Testing::Certificates().Trusted;
        options.Logins = {{QString::fromLatin1(User), QString::fromLatin1(Password), QStringLiteral("Shop")}};
        server = std::make_unique<StandIn::StandInServer>(options);
        server->Database().CreateDatabase(QStringLiteral("Shop"));
        server->Start();
        // Comes after Start, because the key includes Server(), which needs the port the server is
        // listening on.
        passwords.Set(Server(), QString::fromLatin1(User), QString::fromLatin1(Password), true);
    }
    void TearDown() override { server->Stop(); }

    QString Server() const { return QStringLiteral("127.0.0.1,%1").arg(server->Port()); }
    SqlTarget Target(SqlSignIn signIn = SqlSignIn::SqlLogin, const QString& database = QStringLiteral("Shop")) const {
        SqlTarget target{Server(), database, signIn, true, std::nullopt};
        // The other sign-in modes keep an empty user name.
        if (signIn == SqlSignIn::SqlLogin) target.UserName = QString::fromLatin1(User);
        return target;
    }
    void UseModel(const StandIn::CatalogModel& model, const QString& database = QStringLiteral("Shop")) {
        StandIn::SetCatalogModel(server->Database(), database, std::make_shared<StandIn::CatalogModel>(model));
    }
    // Starts from default properties on each call, so a second call drops what the first one
    // changed.
    void SetProperties(const std::function<void(StandIn::ServerProperties&)>& change) {
        StandIn::ServerProperties properties;
        change(properties);
        server->SetProperties(properties);
    }

    std::shared_ptr<FakeSecretStore> store = std::make_shared<FakeSecretStore>();
    // Declaration order matters in these three: the memory is built on the store, and the service
    // on the memory.
    SqlPasswords passwords{store};
    SqlService service{nullptr, passwords};
    std::unique_ptr<StandIn::StandInServer> server;
};

// Every record of the schema in its text form, nested lists expanded, one line each.
QStringList Dump(const Schema::DatabaseSchema& schema);

}  // namespace Tarvelin::Sql::Testing
