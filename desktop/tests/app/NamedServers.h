#pragma once

#include "sql/ISqlService.h"
#include "tds/TdsErrors.h"

#include <QString>

#include <stdexcept>
#include <vector>

namespace Tarvelin::Obscuron::Desktop::Testing {

// Servers known by name only, for the picker's tests: one server lists its databases (named
// "Database 1" on), every other name is not found, with the message the SQL client gives (it
// repeats the name). Nothing leaves the process.
class NamedServers : public Sql::ISqlService {
public:
    NamedServers(QString known, int databases) : known_(std::move(known)), databases_(databases) {}

    std::vector<Sql::SqlDatabaseInfo> GetAzureDatabasesAsync(const std::optional<QString>&, std::stop_token) override {
        return {};
    }
    std::vector<QString> GetServerDatabasesAsync(const Sql::SqlTarget& target, std::stop_token) override {
        Reach(target);
        std::vector<QString> names;
        for (int i = 1; i <= databases_; ++i) names.push_back(QStringLiteral("Database %1").arg(i));
        return names;
    }
    Sql::SqlConnectionReport TestAsync(const Sql::SqlTarget& target, std::stop_token) override {
        Reach(target);
        return {};
    }
    std::unique_ptr<Tds::Connection> OpenAsync(const Sql::SqlTarget& target, std::stop_token) override {
        Reach(target);
        throw std::logic_error("not used by the picker");
    }
    Sql::Schema::DatabaseSchema ReadSchemaAsync(const Sql::SqlTarget& target, std::stop_token) override {
        Reach(target);
        throw std::logic_error("not used by the picker");
    }

private:
    void Reach(const Sql::SqlTarget& target) const {
        if (target.Server != known_)
            throw Tds::ConnectionError(
                QStringLiteral("The server %1 was not found: Name or service not known.").arg(target.Server));
    }

    QString known_;
    int databases_;
};

}  // namespace Tarvelin::Obscuron::Desktop::Testing
