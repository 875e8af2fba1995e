#pragma once

#include "sql-server-stand-in/StandInServer.h"

#include <gtest/gtest.h>

#include <memory>

namespace Tarvelin::StandIn::Testing {

inline const TestCertificates& Certificates() { return TestCertificates::Shared(); }

// A started stand-in with login app / "S3cret!pw" (default database Shop) and dbo.Person.
class StandInFixture : public ::testing::Test {
protected:
    static constexpr const char* User = "app";
    static constexpr const char* Password = "S3cret!pw";

    void SetUp() override { StartServer(Certificates().Trusted); }
    // A test that skipped before SetUp started the server has none to stop.
    void TearDown() override {
        if (server) server->Stop();
    }

    void StartServer(const TestCertificate& certificate, bool forceEncryption = true) {
        // The assignment below destroys the old server only after the new one is built, so the old
        // one is stopped here first.
        if (server) server->Stop();
        StandInOptions options;
        options.Certificate = certificate;
        options.ForceEncryption = forceEncryption;
        options.Logins = {{QString::fromLatin1(User), QString::fromLatin1(Password), QStringLiteral("Shop")}};
        server = std::make_unique<StandInServer>(options);
        auto& db = server->Database();
        // Database and rows are in place before Start, so a client cannot connect to a half-filled
        // server.
        db.CreateDatabase(QStringLiteral("Shop"));
        TableDef person;
        person.Name = QStringLiteral("Person");
        person.Columns = {{QStringLiteral("Id"), SqlType::Of(SqlTypeKind::Int), false, true},
                          {QStringLiteral("Email"), *SqlType::Parse(QStringLiteral("nvarchar(40)")), true},
                          {QStringLiteral("Score"), *SqlType::Parse(QStringLiteral("decimal(10,2)")), true}};
        person.Keys = {{QStringLiteral("PK_Person"), KeyKind::PrimaryKey, {QStringLiteral("Id")}},
                       {QStringLiteral("UQ_Person_Email"), KeyKind::UniqueConstraint, {QStringLiteral("Email")}}};
        person.Triggers = {{QStringLiteral("AuditPerson"), true}};
        db.CreateTable(QStringLiteral("Shop"), person);
        // Bob's Score is an empty CellValue, which gives tests a null beside Ann's 12.5.
        db.InsertRows(QStringLiteral("Shop"), QStringLiteral("dbo"), QStringLiteral("Person"),
                      {{std::int32_t(1), QStringLiteral("ann@example.test"), *Decimal::Parse(u"12.5")},
                       {std::int32_t(2), QStringLiteral("bob@example.test"), CellValue{}}});
        server->Start();
    }

    std::unique_ptr<StandInServer> server;
};

}  // namespace Tarvelin::StandIn::Testing
