/*
 * Builds the record text of a preview and of its rows. Lists go in as an element type and a size,
 * so no cell value, key or note is passed to the text; the table name is.
 */
#include "scrambler/ScramblePreview.h"

#include "base/RecordText.h"

namespace Tarvelin::Obscuron {

using Tarvelin::RecordText;

QString ScramblePreviewRow::ToString() const {
    return RecordText(u"ScramblePreviewRow")
        .Items(u"Key", u"String", Key.size())
        .Items(u"Before", u"String", Before.size())
        .Items(u"After", u"String", After.size())
        .Done();
}

QString ScramblePreview::ToString() const {
    return RecordText(u"ScramblePreview")
        .Field(u"Table", Table)
        .Items(u"Key", u"String", Key.size())
        .Items(u"Columns", u"String", Columns.size())
        .Items(u"Rows", u"ScramblePreviewRow", Rows.size())
        .Items(u"Notes", u"String", Notes.size())
        .Done();
}

}  // namespace Tarvelin::Obscuron
