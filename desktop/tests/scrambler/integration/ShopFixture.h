#pragma once

#include "scrambler/ScrambleOptions.h"
#include "sql-server-stand-in/StandInServer.h"
#include "sql/SqlPasswords.h"
#include "sql/SqlService.h"
#include "sql/SqlTarget.h"
#include "sql/FakeSecretStore.h"
#include "tds/Connection.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <memory>
#include <vector>

namespace Tarvelin::Obscuron::Testing {

using StandIn::Row;

// Certificates are slow to make; one set serves the whole program.
const StandIn::TestCertificates& Certificates();

// A stand-in holding the Shop database: people with an identity key, a unique e-mail column and
// a trigger; addresses with a two-column key; orders that repeat the people's e-mail addresses;
// a log without a key. Signs in as app over TLS through the real SQL service.
class ShopFixture : public ::testing::Test {
protected:
    static constexpr int People = 30;

    void SetUp() override;
    void TearDown() override;

    // Creates a table in Shop and fills it.
    void AddTable(const StandIn::TableDef& def, const std::vector<Row>& rows);
    std::vector<Row> Rows(const QString& table) const;  // dbo.<table>, in the order stored
    Sql::SqlTarget Target() const;
    std::unique_ptr<Tds::Connection> Open();

    // The choices that scramble every personal column of the four tables.
    static ScrambleOptions ShopOptions(std::optional<std::int32_t> seed = 12345, bool fireTriggers = false);
    static ScrambleOptions::TableMap ShopTables();

    std::unique_ptr<StandIn::StandInServer> server;
    std::shared_ptr<Sql::Testing::FakeSecretStore> store = std::make_shared<Sql::Testing::FakeSecretStore>();
    std::unique_ptr<Sql::SqlPasswords> passwords;
    std::shared_ptr<Sql::SqlService> sql;
    QLocale previousLocale;
};

ColumnScramble Rule(ScrambleRule rule);
ColumnScramble Fake(const QString& generator);

}  // namespace Tarvelin::Obscuron::Testing
