#pragma once

#include "sql/Schema/SchemaText.h"
#include "sql/Schema/SharedList.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace Tarvelin::Sql::Schema {

// One server configuration value.
struct ServerSetting {
    QString Name;   // "max server memory (MB)", ...
    QString Value;  // the value in use, up to 100 characters

    QString ToString() const;
    friend bool operator==(const ServerSetting&, const ServerSetting&) = default;
};

// The server a schema was read from.
struct ServerInfo {
    QString Name;
    QString ProductVersion;  // 16.0.4135.4, ...; empty when the server gave none
    std::optional<QString> ProductLevel;
    std::optional<QString> UpdateLevel;
    std::optional<QString> Edition;
    std::int32_t EngineEdition = 0;  // 0 when the server gave none
    std::optional<QString> Collation;
    SharedList<ServerSetting> Settings;  // by name; empty on Azure SQL Database

    // The product's name for people, from the engine edition, else the major version.
    QString Product() const;
    bool IsAzureSqlDatabase() const;                   // engine edition 5
    bool IsAzureSqlDatabaseOrManagedInstance() const;  // engine edition 5 or 8

    QString ToString() const;
    friend bool operator==(const ServerInfo&, const ServerInfo&) = default;
};

TARVELIN_SCHEMA_TYPE_NAME(ServerSetting)
TARVELIN_SCHEMA_TYPE_NAME(ServerInfo)

}  // namespace Tarvelin::Sql::Schema
