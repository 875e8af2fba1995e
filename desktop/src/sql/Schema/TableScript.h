#pragma once

#include <QString>
#include <QStringView>

// Identifier quoting for every SQL text the program builds; no other quoting is used.
namespace Tarvelin::Sql::Schema::TableScript {

// "[" + name with every "]" doubled + "]". Nothing else needs escaping inside brackets.
QString Quote(QStringView name);

// Quote(schema) + "." + Quote(name).
QString QuoteName(QStringView schema, QStringView name);

}  // namespace Tarvelin::Sql::Schema::TableScript
