#pragma once

#include "sql-server-stand-in/CatalogModel.h"

namespace Tarvelin::Sql::Testing {

// A database holding every kind of object the schema reader reads.
StandIn::CatalogModel EveryKindOfObject();

}  // namespace Tarvelin::Sql::Testing
