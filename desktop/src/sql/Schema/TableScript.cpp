/*
 * Turns identifiers into bracketed SQL names, quoting schema and object separately so that the dot
 * between them stays a separator.
 */
#include "sql/Schema/TableScript.h"

namespace Tarvelin::Sql::Schema::TableScript {

QString Quote(QStringView name) {
    QString quoted;
    // Room for the name and its two brackets; doubled brackets may still make the text grow.
    quoted.reserve(name.size() + 2);
    quoted.append(u'[');
    for (QChar c : name) {
        quoted.append(c);
        // The second bracket keeps the name from ending early: a]b becomes [a]]b].
        if (c == u']') quoted.append(u']');
    }
    quoted.append(u']');
    return quoted;
}

QString QuoteName(QStringView schema, QStringView name) {
    return Quote(schema) + u'.' + Quote(name);
}

}  // namespace Tarvelin::Sql::Schema::TableScript
