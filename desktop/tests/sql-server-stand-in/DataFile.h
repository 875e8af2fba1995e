#pragma once

#include "sql-server-stand-in/StandInServer.h"

#include <QByteArray>

namespace Tarvelin::StandIn {

// Loads logins, databases, tables and rows from JSON into a stand-in:
// { "logins": [ { "name": "app", "password": "...", "database": "Shop" } ],
//   "databases": [ { "name": "Shop", "online": true, "tables": [ { "schema": "dbo", "name": "Person",
//       "columns": [ { "name": "Id", "type": "int", "nullable": false, "identity": true } ],
//       "keys": [ { "name": "PK_Person", "kind": "primary", "columns": ["Id"] } ],
//       "triggers": [ "AuditPerson" ], "rows": [ [1, "Ann"] ] } ] } ] }
// Key kinds: "primary", "unique" (constraint), "index" (unique index). Throws std::invalid_argument.
void LoadData(StandInServer& server, const QByteArray& json);

}  // namespace Tarvelin::StandIn
