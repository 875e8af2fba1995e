#pragma once

#include <QStringList>

namespace Tarvelin::Sql::Testing {

// The dump of the schema read from EveryKindOfObject, checked by hand against the model.
QStringList GoldenSchemaDump(const QString& server);

}  // namespace Tarvelin::Sql::Testing
