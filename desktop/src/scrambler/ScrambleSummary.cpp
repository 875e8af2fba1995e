/*
 * Adds up the row counts of the scrambled tables each time it is asked, and writes that sum into
 * the outcome's text beside the backup.
 */
#include "scrambler/ScrambleSummary.h"

#include "base/RecordText.h"

namespace Tarvelin::Obscuron {

std::int64_t ScrambleSummary::Rows() const {
    std::int64_t rows = 0;
    for (const ScrambledTable& table : Tables) rows += table.Rows;
    return rows;
}

QString ScrambleSummary::ToString() const {
    return RecordText(u"ScrambleSummary")
        .Items(u"Tables", u"ScrambledTable", Tables.size())
        .Field(u"Backup", Backup)
        .Field(u"Rows", Rows())
        .Done();
}

}  // namespace Tarvelin::Obscuron
