#pragma once

#include "sql-server-stand-in/Engine.h"

#include <optional>

namespace Tarvelin::StandIn {

// The schema reader's two batches are answered from the in-memory model rather than run:
// the server query (server properties and sys.configurations) and the catalog batch
// (24 result sets over the sys catalog views). nullopt: the text is neither.
bool IsCatalogQuery(const QString& sql);
std::optional<std::vector<Output>> AnswerCatalogQueries(const QString& sql, Catalog& catalog, SessionData& session,
                                                        const ServerProperties& properties);

}  // namespace Tarvelin::StandIn
